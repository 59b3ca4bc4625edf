// Printer queues of the menu-setting program: the installed queues, a queue's driver and port,
// the driver's capability file and the test whether a queue belongs to a supported model; the
// list the printer choice offers; and whole files sent to the printer by button items.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spooler/spooler.h"
#include "velmora/model/errors.h"
#include "velmora/model/program.h"

namespace velmora::model {

class PrinterQueues {
public:
    explicit PrinterQueues(const ProgramContext& context) : m_context(context) {}
    virtual ~PrinterQueues() = default;

    // Asks the spooler for every queue; false when there are none (or the spooler is away).
    bool loadPrinterList();
    // Loads the list and appends the local queues (no server, a port that does not begin with a
    // backslash) in the spooler's order.
    void enumLocalPrinters(std::vector<std::string>& names);
    int getLocalCount() const { return m_localCount; }

    // From the list loaded last; empty for an unknown queue.
    std::string getDriverName(std::string_view printer) const;
    std::string getPortName(std::string_view printer) const;
    // Always empty: the program never asks the driver's own folder for its network library.
    std::string getDriverFolder(std::string_view printer) const;
    // The driver's capability file: the first file of the driver's folder whose name ends in
    // ".cap" (any case) and whose [Capability] section lists the driver; empty when none.
    std::string getCapabilityFileName(std::string_view printer);
    std::string getCapabilityValue(std::string_view printer, std::string_view key);
    int isSupportedPrinter(std::string_view printer);

    // Replaces the queue list (tests, and callers that already hold one).
    void setPrinterList(std::vector<platform::spooler::PrinterQueue> queues) {
        m_queues = std::move(queues);
    }

protected:
    const ProgramContext& m_context;

private:
    const platform::spooler::PrinterQueue* find(std::string_view printer) const;

    std::string m_printerName;
    int m_localCount = 0;
    std::vector<platform::spooler::PrinterQueue> m_queues;
};

// The printer choice without its window: the supported local queues in order, and which one is
// preselected.
struct PrinterChoice {
    std::vector<std::string> printers; // supported queues in the spooler's order
    size_t preselected = 0;            // index of the entry shown first
};
// Fills the choice; raises IDS_MSG_NOTPRINTER when no queue is supported. The stored name
// (registry PrinterName) preselects the entry equal to it without regard to case, else the first.
PrinterChoice fillPrinterList(PrinterQueues& printers, std::string_view storedName);

// A file of the program's folder read whole.
class ProgramFolderFile {
public:
    explicit ProgramFolderFile(std::string_view fileName);
    virtual ~ProgramFolderFile() = default;
    // False when the name is not a bare file name or the file cannot be read.
    bool open();
    // The bytes read (0 when the file cannot be opened; the buffer is then unchanged).
    size_t readFile(std::string& buffer);
    const std::string& getPath() const { return m_path; }

private:
    std::string m_path;
    std::optional<std::string> m_data;
};

} // namespace velmora::model
