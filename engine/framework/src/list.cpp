// The main list: its column settings in the host file, the list definition built from the
// working store, and the list's clicks, double clicks, column clicks and column layout.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define LIST_POISON(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define LIST_UNPOISON(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define LIST_POISON(block, size) ((void)(block), (void)(size))
#define LIST_UNPOISON(block, size) ((void)(block), (void)(size))
#endif

#include "blocks.h"
#include "engine/framework.h"
#include "lang/ids.h"

namespace engine {

using detail::allocBlock;
using detail::freeBlock;

// ---- Definition blocks --------------------------------------------------------------------------

namespace {

// Where each part of a definition's arrays lies in its one block of arrays.
struct ListBlockLayout {
    size_t columns = 0, titles = 0, pointers = 0, rows = 0, cells = 0, texts = 0, size = 0;
};

// The layout of columnCount columns and rowCount rows of columnCount cells: the records first,
// each array aligned for its type, then the 512-byte titles and cell texts. nullopt when the
// block would be larger than a tracked block can be.
std::optional<ListBlockLayout> listBlockLayout(size_t columnCount, size_t rowCount) {
    constexpr size_t kMaxBlock = 0xFFFFFFFFu;
    constexpr size_t kMaxCount = kMaxBlock / ENGINE_TEXT_SIZE;
    if (columnCount > kMaxCount || rowCount > kMaxCount ||
        (rowCount > 0 && columnCount > kMaxCount / rowCount)) {
        return std::nullopt;
    }
    const size_t cellCount = rowCount * columnCount;
    ListBlockLayout layout;
    auto place = [&](size_t& at, size_t count, size_t size, size_t align) {
        layout.size = (layout.size + align - 1) / align * align;
        at = layout.size;
        layout.size += count * size;
    };
    place(layout.columns, columnCount, sizeof(ENGINE_LIST_COLUMN), alignof(ENGINE_LIST_COLUMN));
    place(layout.pointers, rowCount, sizeof(ENGINE_LIST_ROW*), alignof(ENGINE_LIST_ROW*));
    place(layout.rows, rowCount, sizeof(ENGINE_LIST_ROW), alignof(ENGINE_LIST_ROW));
    place(layout.cells, cellCount, sizeof(ENGINE_TEXT_ITEM), alignof(ENGINE_TEXT_ITEM));
    place(layout.titles, columnCount, ENGINE_TEXT_SIZE, 1);
    place(layout.texts, cellCount, ENGINE_TEXT_SIZE, 1);
    if (layout.size > kMaxBlock) {
        return std::nullopt;
    }
    return layout;
}

// Fills a zeroed definition with its arrays, all in one zero-filled tracked block that starts
// with the columns: every column's title, the row pointers, the rows, their cells and the cells'
// texts. The block is a spare one of the size when one is kept, else a fresh one. A definition
// without columns has no rows and no block. false when out of memory.
bool allocListArrays(ENGINE_LIST_DEFINITION& definition, int columnCount, int rowCount,
                     SpareListBlocks& spares) {
    if (columnCount <= 0) {
        return true;
    }
    const auto columns = static_cast<size_t>(columnCount);
    const size_t rows = rowCount > 0 ? static_cast<size_t>(rowCount) : 0;
    const std::optional<ListBlockLayout> layout = listBlockLayout(columns, rows);
    if (!layout) {
        return false;
    }
    // A spare block is zero-filled but for its cells, each written whole below.
    char* block = spares.take(layout->size);
    if (!block) {
        block = allocBlock<char>(layout->size);
    }
    if (!block) {
        return false;
    }
    definition.columns = reinterpret_cast<ENGINE_LIST_COLUMN*>(block + layout->columns);
    definition.columnCount = columnCount;
    char* titles = block + layout->titles;
    for (size_t c = 0; c < columns; ++c) {
        definition.columns[c].title = titles + c * ENGINE_TEXT_SIZE;
        definition.columns[c].font = kDefaultFont;
    }
    if (rows == 0) {
        return true;
    }
    auto** pointers = reinterpret_cast<ENGINE_LIST_ROW**>(block + layout->pointers);
    auto* records = reinterpret_cast<ENGINE_LIST_ROW*>(block + layout->rows);
    auto* cells = reinterpret_cast<ENGINE_TEXT_ITEM*>(block + layout->cells);
    char* texts = block + layout->texts;
    definition.rows = pointers;
    definition.rowCount = rowCount;
    for (size_t r = 0; r < rows; ++r) {
        pointers[r] = &records[r];
        records[r].cells = &cells[r * columns];
    }
    for (size_t c = 0; c < rows * columns; ++c) {
        cells[c].text = texts + c * ENGINE_TEXT_SIZE;
        cells[c].font = kDefaultFont;
    }
    return true;
}

// The layout of the arrays block of a definition that allocListArrays filled, when its arrays
// still lie where it put them; nullopt otherwise.
std::optional<ListBlockLayout> filledLayout(const ENGINE_LIST_DEFINITION& definition) {
    if (!definition.columns || definition.columnCount <= 0 || definition.rowCount < 0) {
        return std::nullopt;
    }
    const auto columns = static_cast<size_t>(definition.columnCount);
    const auto rows = static_cast<size_t>(definition.rowCount);
    std::optional<ListBlockLayout> layout = listBlockLayout(columns, rows);
    const char* block = reinterpret_cast<const char*>(definition.columns);
    if (!layout || definition.columns[0].title != block + layout->titles ||
        (rows > 0 && reinterpret_cast<const char*>(definition.rows) != block + layout->pointers)) {
        return std::nullopt;
    }
    return layout;
}

// Zero-fills an arrays block again for allocListArrays: its columns, row pointers and rows whole,
// and each title and cell text up to its end. Every text is written as a whole text into its
// zero-filled block (the writers stop at the text's end), so the bytes past each end are still
// zero. The cells (each a text pointer and a font, no other byte) are left as they are:
// allocListArrays writes every cell whole.
static_assert(sizeof(ENGINE_TEXT_ITEM) == sizeof(char*) + sizeof(ENGINE_FONT),
              "a cell is its text pointer and its font");
void clearListBlock(char* block, const ListBlockLayout& layout) {
    constexpr size_t kShort = 64;
    static_assert(ENGINE_TEXT_SIZE >= kShort, "a text block holds a short text");
    std::memset(block, 0, layout.cells);
    for (size_t at = layout.titles; at < layout.size; at += ENGINE_TEXT_SIZE) {
        char* text = block + at;
        // Most texts end within their first 64 bytes, which are then cleared whole.
        std::memset(text, 0, text[kShort - 1] == 0 ? kShort : ::strnlen(text, ENGINE_TEXT_SIZE));
    }
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
    // The checked builds see that no writer left bytes past a text's end.
    for (size_t at = 0; at < layout.size; ++at) {
        if (block[at] != 0 && (at < layout.cells || at >= layout.titles)) {
            std::fprintf(stderr, "list block: byte %zu of %zu is not zero after clearing\n", at,
                         layout.size);
            std::abort();
        }
    }
#endif
}

// Frees the arrays of a definition that allocListArrays filled (its block starts with the
// columns), or keeps the block cleared among the spares, and leaves the definition zeroed.
void freeListArrays(ENGINE_LIST_DEFINITION& definition, SpareListBlocks& spares) {
    char* block = reinterpret_cast<char*>(definition.columns);
    const std::optional<ListBlockLayout> layout = filledLayout(definition);
    bool kept = false;
    if (layout) {
        clearListBlock(block, *layout);
        kept = spares.keep(block, layout->size);
    }
    if (!kept) {
        freeBlock(block);
    }
    std::memset(&definition, 0, sizeof definition);
}

} // namespace

// ---- Spare blocks -------------------------------------------------------------------------------

SpareListBlocks::~SpareListBlocks() {
    clear();
}

void SpareListBlocks::freeAll(std::array<Kept, kMaxBlocks>& blocks) {
    for (Kept& gone : blocks) {
        if (gone.block) {
            LIST_UNPOISON(gone.block, gone.size);
            freeBlock(gone.block);
        }
    }
}

void SpareListBlocks::clear() {
    std::array<Kept, kMaxBlocks> out{};
    {
        std::lock_guard lock(m_mutex);
        out = std::exchange(m_kept, {});
    }
    freeAll(out);
}

char* SpareListBlocks::take(size_t size) {
    std::lock_guard lock(m_mutex);
    for (Kept& kept : m_kept) {
        if (kept.block && kept.size == size) {
            char* block = std::exchange(kept.block, nullptr);
            kept.size = 0;
            LIST_UNPOISON(block, size);
            return block;
        }
    }
    return nullptr;
}

bool SpareListBlocks::keep(char* block, size_t size) {
    if (!block || size > kMaxBytes) {
        return false;
    }
    // The newest first: the oldest goes when every place is taken, and any older one whose bytes
    // would not fit beside the new block.
    std::array<Kept, kMaxBlocks> out{};
    {
        std::lock_guard lock(m_mutex);
        out.back() = m_kept.back();
        std::move_backward(m_kept.begin(), m_kept.end() - 1, m_kept.end());
        m_kept.front() = Kept{block, size};
        size_t bytes = size;
        for (size_t i = 1; i < m_kept.size(); ++i) {
            if (bytes + m_kept[i].size > kMaxBytes) {
                out[i - 1] = std::exchange(m_kept[i], Kept{});
            }
            bytes += m_kept[i].size;
        }
        LIST_POISON(block, size);
    }
    freeAll(out);
    return true;
}

// One definition in two blocks: the definition, and one block of its arrays (allocListArrays).
ENGINE_LIST_DEFINITION* MainWindow::allocListDefinition(int columnCount, int rowCount) {
    auto* definition = allocBlock<ENGINE_LIST_DEFINITION>();
    if (!definition) {
        return nullptr;
    }
    if (!allocListArrays(*definition, columnCount, rowCount, m_spareBlocks)) {
        freeBlock(definition);
        return nullptr;
    }
    return definition;
}

void MainWindow::freeListDefinition(ENGINE_LIST_DEFINITION* definition) {
    if (!definition) {
        return;
    }
    freeListArrays(*definition, m_spareBlocks);
    freeBlock(definition);
}

// ---- Column settings ----------------------------------------------------------------------------

MainWindow::ColumnSettings MainWindow::loadListColumnSettings() const {
    std::optional<std::string> identity =
        m_fw.m_settings.readFileIdentity(m_fw.m_settings.hostIni());
    if (identity && !m_keptColumnsFile.empty() && m_keptColumnsFile == *identity) {
        return m_keptColumns;
    }
    ColumnSettings settings;
    settings.style = ENGINE_LVS_REPORT;
    for (int i = 0; i < 3; ++i) {
        ColumnSettings::Column& column = settings.columns[static_cast<size_t>(i)];
        column.columnIndex = i;
        const std::string& key = m_fw.m_build.columnKeys[static_cast<size_t>(i)];
        if (auto value = m_fw.m_settings.columnValue(
                m_fw.m_settings.hostIni(), m_fw.m_build.columnSection.c_str(), key.c_str())) {
            column.shown = value->shown;
            column.position = value->position;
            column.width = value->width;
        }
    }
    m_keptColumnsFile = identity.value_or(std::string());
    m_keptColumns = settings;
    return settings;
}

bool MainWindow::isColumnSettingUnchanged() const {
    ColumnSettings stored = loadListColumnSettings();
    for (size_t i = 0; i < 3; ++i) {
        if (stored.columns[i].shown != m_columnSettings.columns[i].shown ||
            stored.columns[i].position != m_columnSettings.columns[i].position) {
            return false;
        }
    }
    return true;
}

bool MainWindow::setColumnWidthAt(int width, int position) {
    if (width == -1) {
        return false;
    }
    bool written = false;
    for (size_t i = 0; i < 3; ++i) {
        ColumnSettings::Column& column = m_columnSettings.columns[i];
        if (column.position != position) {
            continue;
        }
        column.width = width;
        written = m_fw.m_settings.setColumnWidth(m_fw.m_settings.hostIni(),
                                                 m_fw.m_build.columnSection.c_str(),
                                                 m_fw.m_build.columnKeys[i].c_str(), width) ||
                  written;
    }
    return written;
}

// ---- Building the main list ---------------------------------------------------------------------

bool MainWindow::standardBuildListDefinition(ENGINE_LIST_DEFINITION* definition) {
    Page& main = m_fw.m_pageTables.mainPage();
    Control* list = main.kind == ENGINE_PAGE_MAIN && !main.controls.empty()
                        ? m_fw.m_pageTables.control(main.controls[0])
                        : nullptr;
    if (!definition || !list || list->kind != ENGINE_CTRL_LISTVIEW) {
        return false;
    }
    m_columnSettings = loadListColumnSettings();
    // The shown columns in position order.
    std::vector<const ColumnSettings::Column*> shown;
    for (int position = 0; position < static_cast<int>(list->columns.size()); ++position) {
        for (const ColumnSettings::Column& column : m_columnSettings.columns) {
            if (column.shown && column.position == position) {
                shown.push_back(&column);
            }
        }
    }
    if (shown.empty()) {
        return false;
    }
    const int columnCount = static_cast<int>(shown.size());
    // The rows' items are found once for the whole list, not once for each cell.
    const std::vector<int> items = m_fw.m_stores.currentGroupRows(kStoreWorking);
    const bool atRoot = m_fw.m_stores.store(kStoreWorking).atRoot();
    const int rowCount = static_cast<int>(items.size()) + (atRoot ? 0 : 1);
    // Built beside the caller's definition and handed over whole.
    ENGINE_LIST_DEFINITION built = {};
    if (!allocListArrays(built, columnCount, rowCount, m_spareBlocks)) {
        return false;
    }
    built.redefineColumns = 1;
    for (int c = 0; c < columnCount; ++c) {
        const int index = shown[static_cast<size_t>(c)]->columnIndex;
        const ControlColumn* spec = index < static_cast<int>(list->columns.size())
                                        ? &list->columns[static_cast<size_t>(index)]
                                        : nullptr;
        ENGINE_LIST_COLUMN& column = built.columns[c];
        column.mask = spec ? spec->mask : 15;
        column.format = spec ? spec->format : ENGINE_LVCFMT_LEFT;
        column.subItem = c;
        column.width = shown[static_cast<size_t>(c)]->width;
        if (spec) {
            detail::putText(column.title,
                            spec->title.fixedText && !spec->title.fixedText->empty()
                                ? *spec->title.fixedText
                                : m_fw.m_languageModules.string(spec->title.stringId));
        }
    }
    const ControlRow templateRow = list->rows.empty() ? ControlRow{} : list->rows[0];
    const int selectedRowIndex = m_fw.m_stores.selectedRow(kStoreWorking);
    CellDisplayNames displayNames(m_fw.m_pages);
    std::string cellText; // the buffer of an engine's view that is not of its record
    // The columns whose field the engine may view: asked of the first row's item, then known.
    std::vector<char> viewed(static_cast<size_t>(columnCount), 1);
    // One row; viewing says whether any column may be viewed (the first row asks of each), so
    // that a list whose engine views none builds its cells as it did before the views.
    auto fillRow = [&](int r, auto viewing) {
        ENGINE_LIST_ROW& row = *built.rows[r];
        row.mask = templateRow.mask;
        row.subItem = templateRow.subItem;
        row.stateMask = templateRow.stateMask;
        row.state = templateRow.state;
        const bool backRow = !atRoot && r == rowCount - 1;
        // Inside a group with no item selected, the ".." row is the current row (as a click on
        // it leaves no item selected): the keys move on from the top of the group.
        row.selected = r == selectedRowIndex || (backRow && selectedRowIndex < 0) ? 1 : 0;
        for (int c = 0; c < columnCount; ++c) {
            const int index = shown[static_cast<size_t>(c)]->columnIndex;
            char* text = row.cells[c].text;
            if (backRow) {
                if (index == 0) {
                    detail::putText(text, m_fw.m_languageModules.string(lang::kStringParentRow));
                    row.image = ENGINE_IMAGE_GROUP;
                }
                continue;
            }
            int image = row.image;
            const int item = items[static_cast<size_t>(r)];
            // The engine's view of its record when it gives one, else the text it makes.
            // The ANSI code page is UTF-8: a display name goes in without a conversion.
            std::optional<std::string_view> view;
            if constexpr (decltype(viewing)::value) {
                if (viewed[static_cast<size_t>(c)]) {
                    view = m_fw.m_hooks.itemFieldView(m_fw, kStoreWorking, item, index, &image,
                                                      cellText);
                    viewed[static_cast<size_t>(c)] = view.has_value();
                }
            }
            if (view) {
                const std::string* display = displayNames.find(*view);
                detail::putFreshText(text, display ? std::string_view(*display) : *view);
            } else {
                const std::string cell = itemText(kStoreWorking, item, index, &image);
                const std::string* display = displayNames.find(cell);
                detail::putFreshText(text, display ? *display : cell);
            }
            if (index == 0) {
                row.image = image;
            }
        }
    };
    if (rowCount > 0) {
        fillRow(0, std::true_type{});
    }
    const bool anyViewed = std::find(viewed.begin(), viewed.end(), 1) != viewed.end();
    for (int r = 1; r < rowCount; ++r) {
        if (anyViewed) {
            fillRow(r, std::true_type{});
        } else {
            fillRow(r, std::false_type{});
        }
    }
    built.style =
        m_columnSettings.style | ((list->style & ENGINE_LVS_SINGLESEL) ? ENGINE_LVS_SINGLESEL : 0);
    built.extendedStyle = static_cast<DWORD>(list->extendedStyle);
    // Hand the blocks over to the caller's zeroed definition.
    detail::BlockLock lock(definition);
    *definition = built;
    return true;
}

// ---- List events --------------------------------------------------------------------------------

int MainWindow::onListClick(int row, Replies* replies, int kind) {
    if (kind == -1 || !replies) {
        return 0;
    }
    m_fw.m_stores.setSelectedRow(kStoreWorking, row);
    int result = m_fw.m_menuBar.postMenuState(replies) ? 1 : 0;
    if (kind == ENGINE_EVENT_LIST_RCLICK) {
        m_fw.m_menuBar.postPopupMenu(replies);
    }
    return result;
}

int MainWindow::onListDoubleClick(int row, Replies* replies) {
    if (!replies) {
        return 0;
    }
    activateGroupRow(ENGINE_EVENT_LIST_DBLCLK, row, replies);
    return m_fw.m_menuBar.postMenuState(replies) ? 1 : 0;
}

int MainWindow::onListColumnClick(int column, Replies* replies) {
    if (column == -1) {
        return 0;
    }
    // The columns as the list the user clicked was built with them (the list's build reads the
    // settings afresh).
    int index = -1;
    for (const ColumnSettings::Column& c : m_columnSettings.columns) {
        if (c.shown && c.position == column) {
            index = c.columnIndex;
        }
    }
    if (index >= 0 && index < 3) {
        m_fw.m_hooks.sortItemsByField(m_fw, m_fw.m_build.columnFields[static_cast<size_t>(index)],
                                      false);
        m_fw.m_stores.store(kStoreWorking).sortedColumn = index;
    }
    postListRefresh(replies);
    return 1;
}

int MainWindow::onListColumnsChanged(const int* widths, int count, Replies*) {
    m_columnSettings = loadListColumnSettings();
    for (int i = 0; widths && i < count && i < 64; ++i) {
        if (widths[i] != 0) {
            setColumnWidthAt(widths[i], i);
        }
    }
    return 1;
}

} // namespace engine
