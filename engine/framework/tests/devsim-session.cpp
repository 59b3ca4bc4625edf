// A list engine played by a test host against the device simulator.
#include "devsim-session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "devora/devora.h"
#include "platform/os/loader.h"
#include "platform/ui/services.h"
#include "testsupport/peer-process.h"

namespace enginetest {

// Installs the session's own scripted UI for the whole process, so the boxes the engine opens are
// recorded and answered from its queue.
DevsimSession::DevsimSession() {
    platform::ui::install(&ui);
}

DevsimSession::~DevsimSession() {
    // The engine is terminated while the scripted UI is still installed; only then is the UI taken
    // out, before the member it points to dies.
    stop();
    platform::ui::install(nullptr);
}

bool DevsimSession::start(const std::string& module, const testsupport::Json& state) {
    device = std::make_unique<testsupport::Devsim>(testsupport::DevsimOptions{state.dump()});
    return attach(module, device->address());
}

// Loads the engine, starts it with "model,address,module", drops the start-up messages and reads
// the list. It doesn't set device, which otherSession and commandsSent dereference.
bool DevsimSession::attach(const std::string& engine, const std::string& address) {
    module = engine;
    host = std::make_unique<EngineHost>(module);
    if (!host->loaded() || host->init("Arvel MFP 4200," + address + "," + module) != 1) {
        return false;
    }
    host->take();
    return read();
}

// Runs the steps in a separate process against the same module and simulator. Gives its output
// lines, or nullopt after printing them when it ends with a status other than 0.
std::optional<std::vector<std::string>>
DevsimSession::otherSession(const std::vector<std::string>& steps) {
    std::vector<std::string> argv = {ENGINE_SESSION_TOOL, module, device->address()};
    argv.insert(argv.end(), steps.begin(), steps.end());
    testsupport::ChildProcess child(argv);
    std::vector<std::string> lines;
    std::string line;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (child.running() && std::chrono::steady_clock::now() < end) {
        // The short wait lets the loop check the deadline even while the child prints nothing.
        if (child.readLineFor(line, std::chrono::milliseconds(200))) {
            lines.push_back(line);
        }
    }
    // Takes the lines still unread when the child ended between two waits.
    while (child.readLineFor(line, std::chrono::milliseconds(0))) {
        lines.push_back(line);
    }
    // A child still running at the deadline is stopped, and the status from that is judged like
    // any other.
    const int status = child.running() ? child.stop() : child.exitStatusNow();
    if (status != 0) {
        for (const std::string& l : lines) {
            std::printf("  | %s\n", l.c_str());
        }
        std::printf("  | the other session ended with %d\n", status);
        return std::nullopt;
    }
    return lines;
}

bool DevsimSession::read() {
    if (host->request(ENGINE_REQ_FRAME_READY) != 1 ||
        !host->waitForAfter(ENGINE_MSG_END_DIALOG, ENGINE_MSG_LIST_REFRESH,
                            std::chrono::seconds(120))) {
        return false;
    }
    // The read's worker sends its last messages (and a warning) after the list: the read is over
    // once the worker has left the device library, and the next request meets no message of it.
    platform::os::Module devora("Devora.dll");
    // Without the library or the symbol this is null and the wait below is skipped.
    const auto running =
        devora ? devora.symbol<PFN_Devora_WorkerIsRunning>("Devora_WorkerIsRunning") : nullptr;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A worker still running after 20 seconds does not fail the read; the messages that have
    // arrived are taken.
    while (running && running() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    absorb();
    return true;
}

void DevsimSession::stop() {
    if (host) {
        host->request(ENGINE_REQ_TERMINATE);
    }
    host.reset();
}

// Takes the waiting messages and keeps the last list and status text among them. Rows arrive in
// the reverse of the shown order, so they are turned round: rows c, b, a give shown a, b, c, and
// the index of b, 1, is the row number select sends.
std::vector<Message> DevsimSession::absorb() {
    std::vector<Message> taken = host->take();
    for (const Message& m : taken) {
        if (m.code == ENGINE_MSG_LIST_REFRESH) {
            shown.clear();
            for (auto row = m.list.rows.rbegin(); row != m.list.rows.rend(); ++row) {
                // A row without cells keeps its place as an empty text, so later indexes still
                // match their rows.
                shown.push_back(row->empty() ? std::string() : row->front());
            }
        } else if (m.code == ENGINE_MSG_STATUS_TEXT) {
            status = m.text;
        }
    }
    return taken;
}

// Clicks the first row whose first cell equals the text. The messages of the click stay queued
// until the next absorb.
bool DevsimSession::select(const std::string& text) {
    const auto at = std::find(shown.begin(), shown.end(), text);
    return at != shown.end() &&
           host->list(ENGINE_EVENT_LIST_CLICK, static_cast<int>(at - shown.begin())) == 1;
}

namespace {

// The text after "NAME=" cut at its first commas into at most most parts (the rest is the last).
std::vector<std::string> partsOf(const std::string& value, size_t most) {
    std::vector<std::string> parts;
    size_t start = 0;
    // One part is kept back for the rest: with most 3, "121,1050,a,b" gives "121", "1050" and
    // "a,b", so an edited text may hold commas.
    while (parts.size() + 1 < most) {
        const size_t comma = value.find(',', start);
        if (comma == std::string::npos) {
            break;
        }
        parts.push_back(value.substr(start, comma - start));
        start = comma + 1;
    }
    parts.push_back(value.substr(start));
    return parts;
}

} // namespace

// Carries out one "NAME=VALUE" step, split at the first equals sign so the value may hold more.
// False means malformed, unknown or not taken by the engine.
bool DevsimSession::step(const std::string& step) {
    const size_t equals = step.find('=');
    if (equals == std::string::npos) {
        return false;
    }
    const std::string name = step.substr(0, equals);
    const std::string value = step.substr(equals + 1);
    if (name == "select") {
        return select(value);
    }
    if (name == "command") {
        const bool taken = host->command(std::atoi(value.c_str())) == 1;
        absorb();
        return taken;
    }
    if (name == "edit" || name == "control") {
        const std::vector<std::string> parts = partsOf(value, 3);
        // An edit needs its text, though "121,1050," passes with an empty one; a control event may
        // leave it out.
        if (parts.size() < 2 || (name == "edit" && parts.size() < 3)) {
            return false;
        }
        const int page = std::atoi(parts[0].c_str());
        const int control = std::atoi(parts[1].c_str());
        const std::string text = parts.size() > 2 ? parts[2] : std::string();
        const bool taken = (name == "edit" ? host->edit(page, control, text)
                                           : host->control(page, control, text)) == 1;
        absorb();
        return taken;
    }
    // Only queues the answer, so this step must come before the one that opens the box.
    if (name == "answer") {
        const int answer = value == "ok"       ? platform::ui::kIdOk
                           : value == "cancel" ? platform::ui::kIdCancel
                           : value == "yes"    ? platform::ui::kIdYes
                           : value == "no"     ? platform::ui::kIdNo
                                               : 0;
        if (answer != 0) {
            ui.queueMessageBoxAnswer(answer);
        }
        return answer != 0;
    }
    return false;
}

// Stops at the first step that fails; the effects of earlier ones remain.
bool DevsimSession::steps(const std::vector<std::string>& list) {
    for (const std::string& s : list) {
        if (!step(s)) {
            std::printf("  | the step %s was not taken\n", s.c_str());
            return false;
        }
    }
    return true;
}

// Clearing first means the returned texts are those of this command's boxes alone. The command's
// own result is not reported.
std::vector<std::string> DevsimSession::write(int commandId, int answer) {
    ui.clear();
    ui.queueMessageBoxAnswer(answer);
    host->command(commandId);
    absorb();
    return boxTexts();
}

std::vector<std::string> DevsimSession::boxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : ui.messageBoxes()) {
        texts.push_back(box.text);
    }
    return texts;
}

// Cancel turns the close query into a test: with unsaved changes the engine asks and answers 0,
// without them it answers 1 unasked. The recorded boxes are cleared too, so read boxTexts
// beforehand.
bool DevsimSession::changesLeft() {
    ui.clear();
    ui.queueMessageBoxAnswer(platform::ui::kIdCancel);
    const bool left = host->request(ENGINE_REQ_QUERY_CLOSE) == 0;
    ui.clear(); // an answer the query did not take is not left for a later question
    return left;
}

std::vector<std::string> DevsimSession::commandsSent(const std::string& containing) const {
    std::vector<std::string> out;
    for (const testsupport::Json& h : device->history()) {
        const std::string command = h["command"].get<std::string>();
        if (command.find(containing) != std::string::npos) {
            // The match is made on the whole command, but the part from " SIZE=" on is cut from
            // the result; a command without it is kept whole.
            out.push_back(command.substr(0, command.find(" SIZE=")));
        }
    }
    return out;
}

std::vector<std::string> DevsimSession::fieldOf(const testsupport::Json& rows, const char* field) {
    std::vector<std::string> out;
    for (const testsupport::Json& row : rows) {
        out.push_back(row[field].get<std::string>());
    }
    return out;
}

} // namespace enginetest
