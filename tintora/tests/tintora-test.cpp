// Shared test support.
#include "tintora-test.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "langload/langload.h"
#include "testsupport/peer-process.h"
#include "tools/ini.h"
#include "tools/semaphore.h"

namespace tintora_test {

namespace {

// Tools' lock table is on for the whole test program, as the program turns it on first.
class ToolsOn : public ::testing::Environment {
public:
    void SetUp() override { SemaphoreControlBegin(); }
    void TearDown() override { SemaphoreControlEnd(); }
};
// Registering from a static initialiser puts the environment in place before the tests run.
// GoogleTest owns the object and deletes it.
const auto* const g_toolsOn = ::testing::AddGlobalTestEnvironment(new ToolsOn);

// These are the ids boxTexts can recognise. A box with a text not listed here is reported as 0, so
// a test for a new text needs its id added.
const UINT kKnownTexts[] = {85,   164,  165,  166,  167,  169,  170,  1012, 1023, 1024, 1025, 1028,
                            1029, 3002, 3011, 3014, 3015, 3019, 3020, 3027, 3028, 3032, 3033};

} // namespace

// A failed query also overwrites the program state, with an empty revision. The counter is atomic
// because the dialog makes this call from a thread of its own.
bool FakeDevice::readRevision(const std::string&) {
    ++revisionReads;
    tintora::programState().revision = revisionOk ? revision : tintora::Revision{};
    return revisionOk;
}

// A refused read is counted but keeps no handler. With answerAtOnce the handler has already run
// when this returns; otherwise it waits in pending for finishColourRead.
bool FakeDevice::startColourRead(const std::string&, tintora::ColourReadHandler handler) {
    ++colourReads;
    if (!colourReadStarts) {
        return false;
    }
    pending = std::move(handler);
    if (answerAtOnce) {
        finishColourRead();
    }
    return true;
}

void FakeDevice::finishColourRead() {
    if (pending) {
        // The handler is moved out and pending cleared before the call, so a handler that starts
        // another read does not have its new entry wiped. A second call without a new read does
        // nothing.
        tintora::ColourReadHandler handler = std::move(pending);
        pending = nullptr;
        handler(colour);
    }
}

bool FakeDevice::setColour(const std::string&, const std::string& hue,
                           const std::string& saturation) {
    // The values are recorded even when the call is set to fail, so tests can tell a failed
    // attempt from none.
    coloursSet.emplace_back(hue, saturation);
    return setColourOk;
}

bool FakeDevice::readDensityParams(const std::string&, SCANNER_DENSITY_PARAMS& out) {
    ++densityReads;
    // On failure the caller's structure is left untouched.
    if (densityOk) {
        out = density;
    }
    return densityOk;
}

bool FakeDevice::sendDensityTable(const std::string&, const void* table, int32_t size,
                                  std::string& reply) {
    const auto* bytes = static_cast<const uint8_t*>(table);
    // The table is copied, since the caller's buffer need not outlive the call. The reply is
    // filled in on failure too.
    tablesSent.emplace_back(bytes, bytes + size);
    reply = sendReply;
    return sendOk;
}

SCANNER_DENSITY_PARAMS measuredDensities() {
    // The seven points rise steadily, and each colour gets the same row.
    static const char* const kPoints[7] = {"0.12", "0.27", "0.49", "0.74", "0.98", "1.22", "1.43"};
    SCANNER_DENSITY_PARAMS p = {};
    for (auto& colour : p.Value) {
        for (int i = 0; i < 7; ++i) {
            std::strcpy(colour[i], kPoints[i]);
        }
    }
    return p;
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// This sets up what a successful start would leave behind. The members are built before this body
// runs, so the suite folder exists when the modules are loaded.
TintoraTest::TintoraTest() {
    tintora::ProgramState& state = tintora::programState();
    state.model = "Arvel MFP 4200";
    state.target = "Arvel";
    state.address = "IP_127.0.0.1";
    state.revision = {"2.10", "3.05"};
    state.stringModule = VQLoadLanguageDLL("BrisoltStrRes%s.dll");
    state.dialogModule = VQLoadLanguageDLL("BrisoltDlgRes%s.dll");
}

// The program state is shared by all tests of the process, so everything set by the constructor is
// undone here. The body runs before the members go, so the modules are freed while their folder
// still exists.
TintoraTest::~TintoraTest() {
    tintora::ProgramState& state = tintora::programState();
    state.shared.close();
    for (HMODULE* module : {&state.stringModule, &state.dialogModule}) {
        if (*module) {
            VQFreeLanguageDLL(*module);
            *module = nullptr;
        }
    }
    state.model.clear();
    state.target.reset();
    state.address.clear();
    state.revision = {};
}

std::vector<UINT> TintoraTest::boxTexts() const {
    std::vector<UINT> ids;
    for (const auto& box : ui.messageBoxes()) {
        UINT found = 0;
        for (UINT id : kKnownTexts) {
            // An empty box text stays 0 and is never matched. The search does not stop at a hit,
            // so of two ids with the same text the later one in the table is reported.
            if (!box.text.empty() && box.text == tintora::loadText(id)) {
                found = id;
            }
        }
        ids.push_back(found);
    }
    return ids;
}

bool TintoraTest::shown(UINT textId) const {
    for (UINT id : boxTexts()) {
        if (id == textId) {
            return true;
        }
    }
    return false;
}

// The old line is removed and the new one put directly under the section header. An empty string
// writes "key=", whereas nullopt leaves no line at all.
void TintoraTest::setTintoraKey(const std::string& section, const std::string& key,
                                const std::optional<std::string>& value) {
    std::string text = testsupport::readFile(suiteFile("Tintora.ini"));
    std::string header = "[" + section + "]\r\n";
    size_t at = text.find(header);
    if (at == std::string::npos) {
        text += header;
        at = text.size() - header.size();
    }
    size_t start = at + header.size();
    size_t end = text.find("\r\n[", start);
    // The 2 keeps the line break before the next header in this section's body, so that header
    // still starts a line.
    end = end == std::string::npos ? text.size() : end + 2;
    std::string body = text.substr(start, end - start);
    std::string line = key + "=";
    // The key must stand at the start of a line, either after a line break or at the very start of
    // the body, so a longer key with the same ending is not taken for it.
    size_t keyAt = body.find("\r\n" + line) != std::string::npos ? body.find("\r\n" + line) + 2
                   : body.compare(0, line.size(), line) == 0     ? 0
                                                                 : std::string::npos;
    if (keyAt != std::string::npos) {
        size_t lineEnd = body.find("\r\n", keyAt);
        // The line goes together with its line break; a last line without one is erased up to the
        // end.
        body.erase(keyAt, lineEnd == std::string::npos ? std::string::npos : lineEnd + 2 - keyAt);
    }
    if (value) {
        body.insert(0, line + *value + "\r\n");
    }
    text = text.substr(0, start) + body + text.substr(end);
    suite.writeFile("Tintora.ini", text);
}

} // namespace tintora_test
