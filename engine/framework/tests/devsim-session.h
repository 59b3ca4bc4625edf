// A list engine played by a test host against the device simulator, as a user drives it: the
// shown list and status line as the engine's messages leave them, the rows picked by what they
// show, the write with its questions answered, and whether changes are left to write.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine-host.h"
#include "testsupport/devsim-fixture.h"
#include "testsupport/scripted-ui.h"

namespace enginetest {

class DevsimSession {
public:
    // Installs scripted UI services for the session's life.
    DevsimSession();
    ~DevsimSession();
    DevsimSession(const DevsimSession&) = delete;
    DevsimSession& operator=(const DevsimSession&) = delete;

    // Starts the simulator with the state and the engine module on it (model "Arvel MFP 4200"),
    // then the first read; false when the engine does not load or the read shows no list.
    bool start(const std::string& module, const testsupport::Json& state);
    // Request 8: the device's list read again.
    bool read();
    // Ends the engine (request 1), leaving the device running.
    void stop();
    // Takes the delivered messages: the shown list (first column, top first) and status text;
    // the messages taken.
    std::vector<Message> absorb();
    // Clicks the shown row whose first column is text; false when none is.
    bool select(const std::string& text);
    // The write command, its questions answered so; the texts of the boxes it showed.
    std::vector<std::string> write(int commandId, int answer);
    // The texts of the boxes shown since the last clear.
    std::vector<std::string> boxTexts() const;
    // Whether the close query still finds changes to write (its question answered Cancel).
    bool changesLeft();
    // The command lines the device received that hold a text, each cut before its " SIZE=".
    std::vector<std::string> commandsSent(const std::string& containing) const;
    // A text field of each row of a JSON list (the device's rows of a list).
    static std::vector<std::string> fieldOf(const testsupport::Json& rows, const char* field);

    testsupport::ScriptedUi ui;
    std::unique_ptr<testsupport::Devsim> device;
    std::unique_ptr<EngineHost> host;
    std::vector<std::string> shown;
    std::string status;
};

} // namespace enginetest
