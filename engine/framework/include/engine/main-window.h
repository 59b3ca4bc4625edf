// The engine's main window part: the caption, the status line, the main list's definition,
// rows, column settings and events, and the end of a page. A Framework owns one
// (Framework::mainWindow()).
#pragma once

#include <cstdint>
#include <functional>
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
    ColumnSettings loadListColumnSettings() const;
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
};

} // namespace engine
