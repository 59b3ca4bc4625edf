// The engine's main window part: the caption, the status line, the main list's definition,
// rows, column settings and events, and the end of a page. A Framework owns one
// (Framework::mainWindow()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/protocol.h"
#include "engine/records.h"
#include "engine/replies.h"
#include <array>

namespace engine {

class Framework;

// The arrays blocks of lists the shell has released, each with every text and record it held
// cleared (zero-filled whole again, as a fresh block is), kept for the next list of the same
// size: a list refreshed on each sort or import then neither has its released block scrubbed
// whole nor takes a fresh one. At most two blocks and kMaxBytes are kept; the rest are freed.
class SpareListBlocks {
public:
    static constexpr size_t kMaxBlocks = 2;
    static constexpr size_t kMaxBytes = 32 * 1024 * 1024;

    SpareListBlocks() = default;
    SpareListBlocks(const SpareListBlocks&) = delete;
    SpareListBlocks& operator=(const SpareListBlocks&) = delete;
    ~SpareListBlocks();

    // A kept block of exactly size bytes, zero-filled; nullptr when none is kept.
    char* take(size_t size);
    // Keeps a zero-filled tracked block (freeing the oldest kept one when full); false when the
    // block is not kept (the caller frees it).
    bool keep(char* block, size_t size);
    // Frees every kept block.
    void clear();

private:
    struct Kept {
        char* block = nullptr;
        size_t size = 0;
    };
    // Frees the blocks given (outside the lock).
    static void freeAll(std::array<Kept, kMaxBlocks>& blocks);

    std::mutex m_mutex;
    std::array<Kept, kMaxBlocks> m_kept{};
};

class MainWindow {
public:
    explicit MainWindow(Framework& fw) : m_fw(fw) {}
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    struct ColumnSettings {
        int style = ENGINE_LVS_REPORT;
        struct Column {
            bool shown = false;
            int position = 0;
            int width = 0;
            int columnIndex = 0;
        };
        std::array<Column, 3> columns;
    };

    bool postCaption(Replies* replies);
    bool postStatusText(int stringId, Replies* replies);
    // A status text as it stands, and the item-count text (status text -1) with what the device
    // holds beyond the list.
    bool postStatusLine(const std::string& text, Replies* replies);
    std::string statusLine();
    bool postEndDialog(Replies* replies, int result);
    bool postListDefinition(Replies* replies);
    bool postListRefresh(Replies* replies);
    // A zeroed list definition with columnCount columns (512-byte titles, default fonts) and
    // rowCount rows of columnCount cells each (512-byte texts, default fonts): the definition's
    // block and one block of all its arrays and texts, the layout freeListDefinition frees
    // (request 11 frees it so); nullptr when out of memory. For engines whose main list is not
    // an item store.
    ENGINE_LIST_DEFINITION* allocListDefinition(int columnCount, int rowCount);
    void freeListDefinition(ENGINE_LIST_DEFINITION* definition);
    // Frees the blocks of released lists kept for the next ones (the engine ends).
    void freeSpareBlocks() { m_spareBlocks.clear(); }
    ColumnSettings loadListColumnSettings() const;
    // The column settings the shown list was built with (what a click on the list refers to).
    const ColumnSettings& shownColumnSettings() const { return m_columnSettings; }
    bool isColumnSettingUnchanged() const;
    // Sets the width of the column at a view position (in memory and in the host file).
    bool setColumnWidthAt(int width, int position);
    bool standardBuildListDefinition(ENGINE_LIST_DEFINITION* definition);
    int onListClick(int row, Replies* replies, int kind);
    int onListDoubleClick(int row, Replies* replies);
    int onListColumnClick(int column, Replies* replies);
    int onListColumnsChanged(const int* widths, int count, Replies* replies);
    void clearMainListRows();
    std::string listCellText(int store, int row, int column, int* image);
    bool changeCurrentGroup(int store, int shellRow, Replies* replies);
    int activateGroupRow(int kind, int shellRow, Replies* replies);

private:
    friend class Framework;
    friend class ControlKind;
    friend class MenuBar;
    friend class DeviceOperations;
    friend class Pages;
    friend class Commands;

    void buildMainListControl(Control& control);
    std::string itemText(int store, int index, int field, int* image);

    Framework& m_fw;
    ColumnSettings m_columnSettings;
    // The column settings as last read, with the identity of the file they were read from: a
    // list build reads them again only when the file has changed.
    mutable std::string m_keptColumnsFile; // empty: none kept
    mutable ColumnSettings m_keptColumns;
    SpareListBlocks m_spareBlocks;
};

} // namespace engine
