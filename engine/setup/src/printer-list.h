// The setup engine's printer list: the printers discovery found, in the order of discovery or of
// the last sort, with the selection, the status the polling thread reported and the shared-
// information handle of each printer's port. The list belongs to the user-interface thread;
// other threads only hand it events (see discovery.h, status-poller.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "memshare/memshare.h"

namespace setup {

// The list holds at most this many printers; a further hit is dropped.
inline constexpr int kMaxPrinters = 256;
// Longest text of a printer field (the fields are 512-byte texts).
inline constexpr size_t kPrinterFieldMax = 511;

// The local printer queue that serves a printer's address, and the shared-information handle of
// its port (null until opened after a discovery).
struct PrinterShare {
    std::string portName;    // port of the local queue; empty when none serves the address
    std::string printerName; // name of that queue
    MEMSHARE_HANDLE* handle = nullptr;
};

struct DiscoveredPrinter {
    uint32_t type = 0;     // type word of the discovery record
    uint32_t subtype = 0;  // subtype word of the discovery record
    int32_t makerFlag = 0; // maker flag of the discovery record
    std::string address;   // port name or IPv4 address: the key of the record
    std::string model;     // model name, the key of the model in Brisolt.ini [Target]
    std::string manufacturer;
    std::string extra; // extra text of a network hit (the MAC address column)
    std::string description;
    int status = 0; // 0 not available, 1 ready
    PrinterShare share;
};

// A text cut to a printer field.
std::string printerField(const char* text);

class PrinterList {
public:
    int count() const { return static_cast<int>(m_printers.size()); }
    bool empty() const { return m_printers.empty(); }
    DiscoveredPrinter& at(int index) { return m_printers[static_cast<size_t>(index)]; }
    const DiscoveredPrinter& at(int index) const { return m_printers[static_cast<size_t>(index)]; }
    std::vector<DiscoveredPrinter>& printers() { return m_printers; }
    const std::vector<DiscoveredPrinter>& printers() const { return m_printers; }

    // Empties the list: no printer, no selection, no sort.
    void clear();

    // Appends a printer; false (and nothing added) when its address is listed already
    // (case-sensitive) or the list is full. The new index is count() - 1.
    bool add(DiscoveredPrinter printer);

    // The index of the first printer with the address (case-sensitive), or -1.
    int find(const std::string& address) const;

    // Stores the status of the first printer with the address; true when the stored value
    // changed. False for an empty address or no such printer.
    bool setStatus(const std::string& address, int status);

    int selectedIndex() const { return m_selected; }
    DiscoveredPrinter* selected();
    const DiscoveredPrinter* selected() const;
    // Selects the printer a shown row stands for: the shell shows the rows last first, so row r
    // is printer count - 1 - r; -1 or a row out of range selects nothing.
    void selectShownRow(int row);

    int sortedColumn() const { return m_sortedColumn; }
    // Sorts by a column: nothing for -1 or fewer than two printers; the same column as the last
    // sort reverses the order; another column sorts ascending by the first 64 characters of the
    // column text, case-blind, with the suite's key sort. The selected printer stays selected.
    using ColumnText = std::function<std::string(const DiscoveredPrinter&, int column)>;
    void sort(int column, const ColumnText& text);

private:
    std::vector<DiscoveredPrinter> m_printers;
    int m_selected = -1;
    int m_sortedColumn = -1;
};

} // namespace setup
