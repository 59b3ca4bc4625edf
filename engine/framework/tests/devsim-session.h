// A list engine played by a test host against the device simulator, as a user drives it: the
// shown list and status line as the engine's messages leave them, the rows picked by what they
// show, the write with its questions answered, and whether changes are left to write.
#pragma once

#include <memory>
#include <optional>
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
    // Starts the engine module on a device already running at the address, then the first read.
    bool attach(const std::string& module, const std::string& address);
    // Another user's session on the same device, in a process of its own (the engine-session
    // tool): the module started on the device, its list read, the steps taken (engine-session.cpp
    // names them). The lines it reported ("box <text>" for each message box, then "status
    // <text>"); nothing when it failed, with its output in the test's log.
    std::optional<std::vector<std::string>> otherSession(const std::vector<std::string>& steps);
    // Request 8: the device's list read again.
    bool read();
    // Ends the engine (request 1), leaving the device running.
    void stop();
    // Takes the delivered messages: the shown list (first column, top first) and status text;
    // the messages taken.
    std::vector<Message> absorb();
    // Clicks the shown row whose first column is text; false when none is.
    bool select(const std::string& text);
    // One step of a user, as a text; false when it cannot be taken:
    //   select=TEXT                    clicks the shown row whose first column is TEXT
    //   command=ID                     runs a menu command
    //   edit=PAGE,CONTROL,TEXT         types TEXT into an edit of a page
    //   control=PAGE,CONTROL[,TEXT]    a control event (a click, a combo's choice)
    //   answer=ok|cancel|yes|no        the answer of the next message box
    bool step(const std::string& step);
    bool steps(const std::vector<std::string>& steps);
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
    std::string module;
    std::unique_ptr<testsupport::Devsim> device;
    std::unique_ptr<EngineHost> host;
    std::vector<std::string> shown;
    std::string status;
};

} // namespace enginetest
