// The printer list: adding, status and selection.
#include "printer-list.h"

#include <algorithm>
#include <cstring>

namespace setup {

std::string printerField(const char* text) {
    if (text == nullptr) {
        return {};
    }
    // The scan stops after 511 bytes, so a field that fills its space without a terminator is
    // still cut cleanly.
    return std::string(text, ::strnlen(text, kPrinterFieldMax));
}

void PrinterList::clear() {
    m_printers.clear();
    m_selected = -1;
    m_sortedColumn = -1;
}

bool PrinterList::add(DiscoveredPrinter printer) {
    // Refusing a listed address keeps addresses unique, which sort() needs to match each key back
    // to its one record.
    if (count() >= kMaxPrinters || find(printer.address) >= 0) {
        return false;
    }
    m_printers.push_back(std::move(printer));
    return true;
}

int PrinterList::find(const std::string& address) const {
    for (int i = 0; i < count(); ++i) {
        if (at(i).address == address) {
            return i;
        }
    }
    return -1;
}

bool PrinterList::setStatus(const std::string& address, int status) {
    if (address.empty()) {
        return false;
    }
    int index = find(address);
    // An unchanged status returns false, so the caller redraws only for real changes.
    if (index < 0 || at(index).status == status) {
        return false;
    }
    at(index).status = status;
    return true;
}

DiscoveredPrinter* PrinterList::selected() {
    return m_selected >= 0 && m_selected < count() ? &at(m_selected) : nullptr;
}

const DiscoveredPrinter* PrinterList::selected() const {
    return m_selected >= 0 && m_selected < count() ? &at(m_selected) : nullptr;
}

void PrinterList::selectShownRow(int row) {
    // With 3 printers, row 0 gives index 2 and row 2 gives index 0; row 3 gives -1.
    m_selected = row >= 0 && row < count() ? count() - 1 - row : -1;
}

} // namespace setup
