// The simulated device: its state and how it answers each PJL command. No I/O.
#pragma once

#include "job-stream.h"
#include "text.h"

#include <optional>
#include <string>
#include <vector>

namespace devsim {

// What a menu setting replaced: the variable's or setting's previous value, or nothing when the
// setting did not exist before.
struct MenuUndo {
    std::string name;
    bool variable = false;
    std::optional<Json> previous;
};

// What the device answers to one command. The reply on the wire is the command's echo, CR LF,
// body and a form feed (Server builds it).
struct Answer {
    std::string body;                      // the answer text (lines end with CR LF), may be empty
    std::optional<std::string> logBody;    // the body as the log shows it, when it must be masked
    std::optional<std::string> logPayload; // the payload as the log shows it (masked or shortened)
    std::string note;                      // what the device did, for the log; empty: nothing
    // A menu setting the command stored, and how to take it back (Server keeps the job's undo
    // records per connection and takes them back when the connection ends in the middle of the
    // job).
    std::optional<MenuUndo> menuUndo;
    bool endsMenuJob = false; // "@PJL DEFAULT QORNETSETTING=EXECUTE": the settings stay
};

// The device state as a JSON document (format in main.cpp) and the PJL commands that read and
// change it. Not thread-safe: the server serialises every call.
class Device {
public:
    // Takes a state; missing parts get their defaults. Throws std::invalid_argument when a part
    // has the wrong JSON type.
    explicit Device(Json state);

    Answer execute(const Command& command);
    // Takes back the menu settings of a job cut off, the last one first.
    void undoMenuWrites(const std::vector<MenuUndo>& undo);
    const Json& state() const { return m_state; }

    // The state with every missing part filled in; throws std::invalid_argument as above.
    static Json normalise(Json state);

private:
    Answer inquire(const std::string& name);
    Answer setValue(const std::string& name, std::string value);
    Answer info(const std::string& category);
    Answer resourceRead(const std::string& location);
    Answer resourceWrite(const std::string& location, const Command& command);
    Answer densityDownload(const Command& command);
    Answer passwordRequest(const Command& command);
    Answer accountInquire(const std::string& id);
    Answer accountChange(const std::string& rest);
    Answer accountAttribute(const std::string& rest);

    std::string pinResult(bool ok) const;

    Json m_state;
};

} // namespace devsim
