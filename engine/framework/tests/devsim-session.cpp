// A list engine played by a test host against the device simulator.
#include "devsim-session.h"

#include <algorithm>
#include <chrono>

#include "platform/ui/services.h"

namespace enginetest {

DevsimSession::DevsimSession() {
    platform::ui::install(&ui);
}

DevsimSession::~DevsimSession() {
    stop();
    platform::ui::install(nullptr);
}

bool DevsimSession::start(const std::string& module, const testsupport::Json& state) {
    device = std::make_unique<testsupport::Devsim>(testsupport::DevsimOptions{state.dump()});
    host = std::make_unique<EngineHost>(module);
    if (!host->loaded() || host->init("Arvel MFP 4200," + device->address() + "," + module) != 1) {
        return false;
    }
    host->take();
    return read();
}

bool DevsimSession::read() {
    if (host->request(ENGINE_REQ_FRAME_READY) != 1 ||
        !host->waitForAfter(ENGINE_MSG_END_DIALOG, ENGINE_MSG_LIST_REFRESH,
                            std::chrono::seconds(120))) {
        return false;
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

std::vector<Message> DevsimSession::absorb() {
    std::vector<Message> taken = host->take();
    for (const Message& m : taken) {
        if (m.code == ENGINE_MSG_LIST_REFRESH) {
            shown.clear();
            for (auto row = m.list.rows.rbegin(); row != m.list.rows.rend(); ++row) {
                shown.push_back(row->empty() ? std::string() : row->front());
            }
        } else if (m.code == ENGINE_MSG_STATUS_TEXT) {
            status = m.text;
        }
    }
    return taken;
}

bool DevsimSession::select(const std::string& text) {
    const auto at = std::find(shown.begin(), shown.end(), text);
    return at != shown.end() &&
           host->list(ENGINE_EVENT_LIST_CLICK, static_cast<int>(at - shown.begin())) == 1;
}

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
