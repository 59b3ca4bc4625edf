// Printer queues, capability files, the printer choice and whole files for button items.
#include "velmora/model/printers.h"

#include <strings.h>

#include <algorithm>
#include <filesystem>

#include "platform/os/atomic-file.h"
#include "platform/os/runtime.h"
#include "velmora/model/ini.h"
#include "velmora/model/text.h"

namespace velmora::model {

namespace fs = std::filesystem;
namespace spooler = platform::spooler;

// A failed query and an empty answer both clear m_queues and return false, so find() has no
// entries from an earlier load to return afterwards.
bool PrinterQueues::loadPrinterList() {
    std::optional<std::vector<spooler::PrinterQueue>> queues = spooler::printerQueues();
    if (!queues || queues->empty()) {
        m_queues.clear();
        return false;
    }
    m_queues = std::move(*queues);
    return true;
}

// Appends to names without clearing it, while m_localCount restarts at zero and so counts just the
// queues added by this call.
void PrinterQueues::enumLocalPrinters(std::vector<std::string>& names) {
    m_localCount = 0;
    if (!loadPrinterList()) {
        return;
    }
    for (const spooler::PrinterQueue& queue : m_queues) {
        // A shared queue is skipped, and so is one whose port begins with a backslash, such as
        // \\server\queue; an unshared queue on LPT1: or with an empty port stays.
        if (!queue.shareName.empty() || (!queue.portName.empty() && queue.portName[0] == '\\')) {
            continue;
        }
        names.push_back(queue.name);
        ++m_localCount;
    }
}

// Matches the exact name, case included, in the list from the last loadPrinterList(). The pointer
// leads into m_queues, so it must not be kept across a reload.
const spooler::PrinterQueue* PrinterQueues::find(std::string_view printer) const {
    for (const spooler::PrinterQueue& queue : m_queues) {
        if (queue.name == printer) {
            return &queue;
        }
    }
    return nullptr;
}

std::string PrinterQueues::getDriverName(std::string_view printer) const {
    const spooler::PrinterQueue* queue = find(printer);
    return queue ? queue->driverName : std::string();
}

std::string PrinterQueues::getPortName(std::string_view printer) const {
    const spooler::PrinterQueue* queue = find(printer);
    return queue ? queue->portName : std::string();
}

std::string PrinterQueues::getDriverFolder(std::string_view) const {
    return {};
}

// Searches the driver's own folder for a .cap file whose [Capability] section lists the driver's
// name as a key. The result is empty when no file does, but m_printerName has changed even then.
std::string PrinterQueues::getCapabilityFileName(std::string_view printer) {
    m_printerName = std::string(printer);
    const std::optional<spooler::DriverInfo> driver = spooler::driverInfo(printer);
    if (!driver || driver->driverPath.empty()) {
        return {};
    }
    const fs::path folder = fs::path(driver->driverPath).parent_path();
    std::vector<fs::path> files;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // The size test must come first: subtracting 4 from a shorter name would point before its
        // start.
        if (name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".cap") == 0 &&
            entry.is_regular_file(ec)) {
            files.push_back(entry.path());
        }
    }
    // Directory order is unspecified, so sorting keeps the choice stable when several files list
    // the same driver.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        IniFile capability;
        capability.setFullPath(file.string());
        if (indexOf(capability.getKeyList("Capability"), driver->name) >= 0) {
            return file.string();
        }
    }
    return {};
}

// The lookup takes two steps: the driver's entry in [Capability] names a section, and key is read
// from that section. The driver's name comes from m_queues, so without a loaded queue list the
// result is empty.
std::string PrinterQueues::getCapabilityValue(std::string_view printer, std::string_view key) {
    IniFile capability;
    capability.setFullPath(getCapabilityFileName(printer));
    const std::string driver = getDriverName(printer);
    if (capability.getPath().empty() || driver.empty() ||
        indexOf(capability.getKeyList("Capability"), driver) < 0) {
        return {};
    }
    const std::string section = capability.getString("Capability", driver);
    return section.empty() ? std::string() : capability.getString(section, key);
}

// A configured printer model decides alone, by comparison with the capability file's support code;
// the model list is consulted only when no printer model is set.
int PrinterQueues::isSupportedPrinter(std::string_view printer) {
    ModelFile init(m_context);
    const std::string model = init.getPrinterModel();
    if (!model.empty()) {
        return equalsNoCase(getCapabilityValue(printer, "StatusMonitorSupportCode"), model) ? 1 : 0;
    }
    return indexOf(init.getModelList(), getDriverName(printer)) >= 0 ? 1 : 0;
}

PrinterChoice fillPrinterList(PrinterQueues& printers, std::string_view storedName) {
    std::vector<std::string> local;
    printers.enumLocalPrinters(local);
    PrinterChoice choice;
    for (const std::string& name : local) {
        if (printers.isSupportedPrinter(name) == 1) {
            choice.printers.push_back(name);
        }
    }
    // Throwing here means that a returned choice holds at least one printer.
    if (choice.printers.empty()) {
        throw ProgramError("IDS_MSG_NOTPRINTER");
    }
    for (size_t i = 0; i < choice.printers.size(); ++i) {
        // The first match without regard to case wins; with no match, preselected keeps its
        // initial value.
        if (strcasecmp(choice.printers[i].c_str(), std::string(storedName).c_str()) == 0) {
            choice.preselected = i;
            break;
        }
    }
    return choice;
}

ProgramFolderFile::ProgramFolderFile(std::string_view fileName) {
    if (platform::os::isBareFileName(fileName)) {
        m_path = (platform::os::suiteFolder() / std::string(fileName)).string();
    }
}

bool ProgramFolderFile::open() {
    if (m_path.empty()) {
        return false;
    }
    m_data = platform::os::readWholeFile(m_path);
    return m_data.has_value();
}

// Zero means either a failed read, which leaves buffer untouched, or an empty file, which empties
// it.
size_t ProgramFolderFile::readFile(std::string& buffer) {
    if (!open()) {
        return 0;
    }
    buffer = *m_data;
    return buffer.size();
}

} // namespace velmora::model
