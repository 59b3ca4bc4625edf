// The fuzz entry point of the device-list file, for the fixed-seed test and for libFuzzer.
#include <fstream>
#include <vector>

#include "device-list-file.h"
#include "engine/framework.h"
#include "fuzz-targets.h"
#include "launcher.h"
#include "testsupport/fuzz-driver.h"
#include "tools/semaphore.h"

namespace setup_fuzz {
namespace {

// The device manager's side: an engine that only reads its command line's device-list file.
class ListReader final : public engine::EngineHooks {
public:
    engine::EngineBuild build() const override { return {}; }
    bool buildMenus(engine::Framework&, engine::MenuBuilder&) override { return true; }
};

struct Reader {
    Reader() {
        SemaphoreControlBegin();
        fw.setCommandLine(std::string("Arvel MFP 4200,127.0.0.9,MainProc_Jessent.dll,") +
                          setup::kDeviceListFileName);
    }
    ListReader hooks;
    engine::Framework fw{hooks};
};

Reader& reader() {
    static Reader r;
    return r;
}

struct Line {
    std::string model;
    std::string address;
};

// The lines of a text before its first empty one, as the file's format has them.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t pos = 0; pos < text.size();) {
        const size_t end = text.find_first_of("\r\n", pos);
        const std::string line = text.substr(pos, end == std::string::npos ? end : end - pos);
        if (line.empty()) {
            break;
        }
        lines.push_back(line);
        if (end == std::string::npos) {
            break;
        }
        pos = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

// The file as the device manager reads it: the count and each line's text. A file longer than
// the setup engine writes one is no device-list file: it lists nothing.
std::string checkRead(Reader& r, const std::string& text, std::vector<Line>* read) {
    const std::vector<std::string> lines =
        text.size() > 16384 ? std::vector<std::string>() : linesOf(text);
    if (r.fw.countDiscoveredPrinters() != static_cast<int>(lines.size())) {
        return "a file whose printers are not counted line by line";
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t equals = lines[i].find('=');
        const std::string shown = r.fw.discoveredPrinterText(static_cast<int>(i) + 1);
        if (equals == std::string::npos) {
            if (!shown.empty()) {
                return "a line without \"=\" shown as a printer";
            }
            continue;
        }
        Line line{lines[i].substr(0, equals), lines[i].substr(equals + 1)};
        const std::string whole = line.model + "(" + line.address + ")";
        // The shown text is a 512-byte text: a longer one is cut.
        if (shown != whole.substr(0, shown.size()) ||
            (shown.size() < whole.size() && shown.size() < 500)) {
            return "a printer shown with other text than its line's";
        }
        read->push_back(line);
    }
    if (!r.fw.discoveredPrinterText(static_cast<int>(lines.size()) + 1).empty() ||
        !r.fw.discoveredPrinterText(0).empty()) {
        return "a printer shown past the file's lines";
    }
    return "";
}

} // namespace

std::unique_ptr<testsupport::TempSuite> makeSuite() {
    return std::make_unique<testsupport::TempSuite>();
}

std::string checkDeviceList(const uint8_t* data, size_t size) {
    Reader& r = reader();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path path = setup::deviceListFilePath();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    std::vector<Line> read;
    if (std::string broken = checkRead(r, text, &read); !broken.empty()) {
        return "read: " + broken;
    }

    // The printers read, listed by the setup engine beside a chosen one and written again.
    setup::PrinterList list;
    setup::DiscoveredPrinter chosen;
    chosen.model = "Arvel MFP 4200";
    chosen.address = "10.0.0.250";
    list.add(chosen);
    std::vector<Line> kept;
    size_t length = 0;
    for (const Line& line : read) {
        setup::DiscoveredPrinter printer;
        printer.model = line.model;
        printer.address = line.address;
        if (!list.add(printer)) {
            continue; // an address listed already, or a full list
        }
        if (!setup::isCommandLineField(line.model) || !setup::isCommandLineAddress(line.address)) {
            continue;
        }
        Line written{line.model.substr(0, 259), line.address.substr(0, 259)};
        const size_t lineLength = written.model.size() + written.address.size() + 3;
        if (length + lineLength <= setup::kDeviceListTextMax) {
            length += lineLength;
            kept.push_back(written);
        }
    }
    if (!setup::writeDeviceListFile(list, 0)) {
        return "write: the file was not written";
    }
    std::ifstream in(path, std::ios::binary);
    const std::string again((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Line> reread;
    if (std::string broken = checkRead(r, again, &reread); !broken.empty()) {
        return "read again: " + broken;
    }
    if (reread.size() != kept.size()) {
        return "write: a file without the printers the writer keeps";
    }
    for (size_t i = 0; i < kept.size(); ++i) {
        if (reread[i].model != kept[i].model || reread[i].address != kept[i].address) {
            return "write: a printer read back with other text than written";
        }
    }
    return "";
}

} // namespace setup_fuzz

SUITE_FUZZ_ENTRY_POINT_IN_SUITE(setup_fuzz::checkDeviceList, setup_fuzz::makeSuite)
