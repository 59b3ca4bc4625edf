// The fuzz entry point: the readers' promises, for the fixed-seed test and for libFuzzer.
#include "fuzz-target.h"

#include "menu-fixture.h"
#include "platform/os/codepage.h"
#include "testsupport/fuzz-driver.h"
#include "velmora/device/pjl.h"
#include "velmora/model/ini.h"

namespace velmora_fuzz {
namespace {

using namespace velmora;

model::test::MenuFixture& fixture() {
    static model::test::MenuFixture f;
    static const bool answered = [] {
        // The answers of the seeds' commands, beside the sample device's.
        f.printer.parsed["@PJL INFO L"] = "ON,OFF";
        f.printer.parsed["@PJL INFO X"] = "5";
        return true;
    }();
    (void)answered;
    return f;
}

int g_rows = 0;

constexpr int kMostItems = 4096;

std::string checkReply(std::string_view reply) {
    namespace pjl = device::pjl;
    const std::string key = pjl::replyKey(reply.substr(0, reply.find('\r')));
    pjl::isCompleteReply(reply, key);
    for (const pjl::ReplyEntry& entry : pjl::replyEntries(reply, key)) {
        if (entry.text.size() > reply.size()) {
            return "an entry longer than its reply";
        }
        for (int mode : {-1, 0, 1}) {
            std::string name, value;
            pjl::parseVariableReply(entry.text, name, value, mode);
        }
    }
    std::vector<std::string> commands;
    for (size_t pos = 0; pos < reply.size() && commands.size() < 8;) {
        const size_t end = reply.find("\r\n", pos);
        commands.emplace_back(reply.substr(pos, end == std::string_view::npos ? end : end - pos));
        pos = end == std::string_view::npos ? reply.size() : end + 2;
    }
    const std::vector<std::string> answers = pjl::commandAnswers(reply, commands);
    if (answers.size() != commands.size()) {
        return "answers of other commands than asked";
    }
    for (const std::string& answer : answers) {
        if (answer.size() > reply.size()) {
            return "an answer longer than its reply";
        }
    }
    return "";
}

} // namespace

int rowsOfLastMenu() {
    return g_rows;
}

std::string check(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    model::test::MenuFixture& f = fixture();
    if (platform::os::isValidUtf8(bytes)) {
        f.useMenu(bytes, bytes);
    } else {
        f.useMenu("", "");
        f.suite.writeFile("TestDef.ini", bytes);
        f.suite.writeFile("TestStr.ini", bytes);
    }
    g_rows = 0;
    try {
        // The table has a row for every item the definition file counts, allocated at once: a
        // count of millions runs out of memory, which the program reports (the sanitizers' own
        // allocator ends the run instead). Definition files count a few hundred items.
        model::DefinitionFile definitions(f.context);
        definitions.openDefinitionFile();
        if (definitions.getItemNum() > kMostItems) {
            return checkReply(bytes);
        }
        f.load();
        const model::ItemTable& table = f.model->table();
        for (int i = 0; i < table.getCount(); ++i) {
            g_rows += f.model->inTree(i) ? 1 : 0;
        }
    } catch (const std::exception&) {
        // A file the program refuses (no definition file, no string file) ends the load.
    }
    return checkReply(bytes);
}

} // namespace velmora_fuzz

SUITE_FUZZ_ENTRY_POINT(velmora_fuzz::check)
