// Sorting the printer list by a column with the suite's key sort.
#include <algorithm>

#include "engine/sort-keys.h"
#include "printer-list.h"

namespace setup {

namespace {

// Bytes of the column text a sort key holds, its terminator included.
constexpr size_t kSortTextSize = 64;

struct SortKey {
    std::string text;
    std::string address;
};

} // namespace

void PrinterList::sort(int column, const ColumnText& text) {
    if (column < 0 || count() < 2) {
        return;
    }
    const std::string selectedAddress = selected() ? selected()->address : std::string();
    if (column == m_sortedColumn) {
        std::reverse(m_printers.begin(), m_printers.end());
    } else {
        std::vector<SortKey> keys;
        keys.reserve(m_printers.size());
        for (const DiscoveredPrinter& printer : m_printers) {
            std::string cell = text(printer, column);
            if (cell.size() > kSortTextSize - 1) {
                cell.resize(kSortTextSize - 1);
            }
            keys.push_back({std::move(cell), printer.address});
        }
        engine::sortKeys(keys.data(), 0, count() - 1, true, [](const SortKey& a, const SortKey& b) {
            return engine::compareKeyNoCase(b.text, a.text);
        });
        // The records follow their keys (addresses are unique in the list).
        std::vector<DiscoveredPrinter> sorted;
        sorted.reserve(m_printers.size());
        for (const SortKey& key : keys) {
            sorted.push_back(at(find(key.address)));
        }
        m_printers = std::move(sorted);
    }
    m_sortedColumn = column;
    if (!selectedAddress.empty()) {
        m_selected = find(selectedAddress);
    }
}

} // namespace setup
