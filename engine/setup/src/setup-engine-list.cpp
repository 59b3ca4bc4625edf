// The printer list as the shell shows it: the list definition, a row added by discovery, clicks
// and column sorts.
#include <cstring>

#include "lang/ids.h"
#include "setup-engine.h"
#include "tools/memory.h"

namespace setup {

namespace {

constexpr UINT kRowMask = ENGINE_LVIF_TEXT | ENGINE_LVIF_IMAGE | ENGINE_LVIF_STATE;
// Row images: a printer that answered, one that did not.
constexpr int kImageReady = 0;
constexpr int kImageNotAvailable = 1;

// The text up to its end (a reader stops at the first NUL; nothing past it is written, so the
// block is zero past the text) and at most what the block holds.
void putText(char* block, const std::string& text) {
    std::memset(block, 0, ENGINE_TEXT_SIZE);
    // At most ENGINE_TEXT_SIZE - 1 bytes are copied over the zeroed block, so its last byte stays
    // NUL and a longer text is cut there.
    std::memcpy(block, text.data(), ::strnlen(text.c_str(), ENGINE_TEXT_SIZE - 1));
}

} // namespace

// Gives the text for both the cells and the sort key, so the two agree. The icon style adds the
// address to the model: model A at address B reads "A (B)". An index outside 0 to 2 gives an empty
// text.
std::string SetupEngine::columnText(const DiscoveredPrinter& printer, int column, int style) const {
    switch (column) {
    case 0:
        return style == ENGINE_LVS_ICON ? printer.model + " (" + printer.address + ")"
                                        : printer.model;
    case 1:
        return printer.address;
    case 2:
        return printer.extra;
    default:
        return {};
    }
}

bool SetupEngine::buildListDefinition(Framework&, ENGINE_LIST_DEFINITION* definition) {
    return fillListDefinition(definition, -1);
}

// Row -1 builds the whole list and asks for the columns to be redefined; another row builds a
// definition of that one row and leaves the columns alone. The caller's definition is written only
// at the end, so a false result leaves it as it was.
bool SetupEngine::fillListDefinition(ENGINE_LIST_DEFINITION* definition, int row) {
    Framework& fw = *m_fw;
    engine::Control* list = fw.pageTables().control(0);
    if (definition == nullptr || list == nullptr) {
        return false;
    }
    m_columns = fw.mainWindow().loadListColumnSettings();
    // The framework keeps the same column settings for its column-change test.
    fw.mainWindow().onListColumnsChanged(nullptr, 0, nullptr);
    std::vector<int> shown; // column indexes in position order
    // One pass per position turns the settings into display order: column 2 at position 0 and
    // column 0 at position 1 give {2, 0}. A shown column with a position outside 0 to 2 is left
    // out.
    for (int position = 0; position < 3; ++position) {
        for (const auto& column : m_columns.columns) {
            if (column.shown && column.position == position) {
                shown.push_back(column.columnIndex);
            }
        }
    }
    // With no printers, row -1 still passes (-1 is below 0) and gives a definition with columns
    // and no rows, while row 0 is refused.
    if (shown.empty() || row >= m_printers.count()) {
        return false;
    }
    const int style = fw.settings().listModifyStyle();
    const int first = row == -1 ? 0 : row;
    const int rowCount = row == -1 ? m_printers.count() : 1;
    const int columnCount = static_cast<int>(shown.size());
    ENGINE_LIST_DEFINITION* built = fw.mainWindow().allocListDefinition(columnCount, rowCount);
    if (built == nullptr) {
        return false;
    }
    built->redefineColumns = row == -1 ? 1 : 0;
    for (int c = 0; c < columnCount; ++c) {
        ENGINE_LIST_COLUMN& column = built->columns[c];
        // From here c is the place on screen and index the column's own number: subItem takes the
        // place, width and title are looked up by the number.
        const int index = shown[static_cast<size_t>(c)];
        column.mask = ENGINE_LVCF_FMT | ENGINE_LVCF_WIDTH | ENGINE_LVCF_TEXT | ENGINE_LVCF_SUBITEM;
        column.format = ENGINE_LVCFMT_LEFT;
        column.subItem = c;
        column.width = m_columns.columns[static_cast<size_t>(index)].width;
        if (index < static_cast<int>(list->columns.size())) {
            putText(column.title, fw.languageModules().string(
                                      list->columns[static_cast<size_t>(index)].title.stringId));
        }
    }
    for (int r = 0; r < rowCount; ++r) {
        const int index = first + r;
        const DiscoveredPrinter& printer = m_printers.at(index);
        ENGINE_LIST_ROW& out = *built->rows[r];
        out.mask = kRowMask;
        out.state = ENGINE_LVIS_STATEIMAGE_1;
        out.selected = index == m_printers.selectedIndex() ? 1 : 0;
        for (int c = 0; c < columnCount; ++c) {
            const int column = shown[static_cast<size_t>(c)];
            std::string text = columnText(printer, column, style);
            if (auto display = fw.pages().valueToDisplayText(text)) {
                text = *display;
            }
            putText(out.cells[c].text, text);
            // The image follows the model column, so it is set only when that column is shown;
            // status 0 means that the printer did not answer.
            if (column == 0) {
                out.image = printer.status == 0 ? kImageNotAvailable : kImageReady;
            }
        }
    }
    // A negative style stands for no usable setting and falls back to the report view. Single
    // selection is added to each style because the printer list keeps one selected index.
    built->style = (style < 0 ? ENGINE_LVS_REPORT : style) | ENGINE_LVS_SINGLESEL;
    built->extendedStyle = ENGINE_LVS_EX_HEADERDRAGDROP | ENGINE_LVS_EX_FULLROWSELECT;
    if (GlobalAreaEntry(definition)) {
        *definition = *built;
        GlobalAreaLeave(definition);
    } else {
        *definition = *built;
    }
    // The copy above took over the row pointers, which now belong to definition. Clearing built
    // first leaves no second reference to them when its own block is freed.
    std::memset(built, 0, sizeof *built);
    GlobalFreeExEx(built);
    return true;
}

bool SetupEngine::postListRowAdded(int index) {
    Framework& fw = *m_fw;
    return fw.deliverNow([&](Replies* local) {
        // The block is zeroed so that freeListDefinition finds no stray pointers if the fill
        // fails. Once the message is appended the definition goes with it; until then it is freed
        // here.
        auto* definition = static_cast<ENGINE_LIST_DEFINITION*>(
            GlobalAllocEx(GMEM_ZEROINIT, sizeof(ENGINE_LIST_DEFINITION)));
        if (definition == nullptr) {
            return false;
        }
        if (!fillListDefinition(definition, index) ||
            !fw.appendMessage(local, ENGINE_MSG_LIST_REFRESH, definition)) {
            fw.mainWindow().freeListDefinition(definition);
            return false;
        }
        return true;
    });
}

int SetupEngine::onListClick(int row, int kind, Replies* replies) {
    // The selection changes first, because the menu rules posted next read m_printers.selected().
    m_printers.selectShownRow(row);
    m_fw->menuBar().postMenuState(replies);
    if (kind == ENGINE_EVENT_LIST_RCLICK && m_printers.selected() != nullptr) {
        m_fw->menuBar().postPopupMenu(replies);
    }
    return 1;
}

int SetupEngine::onListColumnClick(int position, Replies* replies) {
    // The status thread never touches the list, so the sort needs no lock against it.
    m_columns = m_fw->mainWindow().loadListColumnSettings();
    // The click gives a place on screen, but the sort needs the column's own index. If no shown
    // column has that place, -1 remains, for which columnText gives empty texts.
    int column = -1;
    for (const auto& c : m_columns.columns) {
        if (c.shown && c.position == position) {
            column = c.columnIndex;
        }
    }
    // The report style keeps the address out of the model's sort key even while icons are shown.
    // The rows change places, so the whole list is posted again afterwards.
    m_printers.sort(column, [this](const DiscoveredPrinter& printer, int index) {
        return columnText(printer, index, ENGINE_LVS_REPORT);
    });
    m_fw->mainWindow().postListRefresh(replies);
    return 1;
}

} // namespace setup
