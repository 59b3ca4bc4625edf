// The printer connection: the PJL exchange, the reads built on it, the write of settings,
// button commands and files.
#include "velmora/device/print-port.h"

#include <algorithm>

#include "platform/os/log.h"
#include "velmora/device/pjl.h"
#include "velmora/model/ini.h"
#include "velmora/model/text.h"

namespace velmora::device {

using model::ProgramError;

namespace {

// A read that fills a whole block hints that more is waiting; readReply relies on this.
constexpr DWORD kBlockSize = 8192;
constexpr DWORD kWriteTimeoutMs = 200;
// Measured from the last data received, or from the start of the wait while none has come.
constexpr uint64_t kSilenceMs = 5000;
// A reply that keeps coming without ever completing (a device that chatters) ends its span too.
constexpr uint64_t kReplySpanMs = 60000;
// Counts the repeats after the first send, so a job goes out at most four times. A silent device
// therefore holds a caller for about 20 seconds, 4 times 5000 ms.
constexpr int kRewrites = 3;

bool holdsAt(const std::string& text) {
    return text.find('@') != std::string::npos;
}

std::string withoutQuotes(std::string text) {
    std::erase(text, '"');
    return text;
}

// The first line of a reply's last entry (the answer of a query of one line).
std::string lastEntryLine(const std::string& reply, const std::string& command) {
    // The command is passed without its CR LF, so the first entry is the line break after the echo
    // and the answer comes last. A reply of "@PJL INFO ID", a line "X" and a form feed gives the
    // entries "\r\n" and "X\r\n", hence the result "X".
    const std::vector<pjl::ReplyEntry> entries = pjl::replyEntries(reply, command);
    if (entries.empty()) {
        return {};
    }
    const std::string& last = entries.back().text;
    return last.substr(0, last.find_first_of("\r\n"));
}

void warnUnsent(const char* what) {
    // The text itself is not logged: it may be a password item's value.
    platform::os::logMessage(platform::os::LogLevel::Warning, "velmora",
                             std::string(what) +
                                 " holds a line break or an escape and is not sent");
}

} // namespace

PrintPort::PrintPort(model::ProgramContext& context, DeviceEnvironment& environment)
    : PrinterQueues(context), m_program(context), m_environment(environment),
      m_port(context, environment) {}

PrintPort::~PrintPort() = default;

bool PrintPort::open() {
    return m_port.open();
}

int PrintPort::close() {
    return m_port.close() ? 1 : 0;
}

// Tells the ports that carry PJL text, local and raw 9100, from the SNMP ones, for which the
// callers below take another way or give up.
bool PrintPort::writesPjl() const {
    const PortFlags flags = m_port.getFlags();
    return (flags & model::kPortFlagLocal) || (flags & model::kPortFlagRaw9100);
}

bool PrintPort::writeWhole(const std::string& bytes, DWORD timeoutMs) {
    DWORD written = 0;
    const bool ok =
        m_port.write(bytes.data(), static_cast<DWORD>(bytes.size()), written, timeoutMs);
    // A write that took no byte, or only part of the job, has not delivered it.
    return ok && written == bytes.size();
}

// Needs an open port. Returns 1 with the reply, or 0 if the text was refused or could not be
// written; a device that stays silent through all repeats ends in an exception instead.
int PrintPort::transact(const std::string& commandText, std::string& reply, int timeoutMs) {
    (void)timeoutMs; // every caller waits alike
    if (!holdsAt(commandText)) {
        return 0;
    }
    if (!pjl::isCommandText(commandText)) {
        warnUnsent("a command");
        return 0;
    }
    // The key is the last command of the text, so the reply to a list is complete only once its
    // final answer is in.
    const std::string key = pjl::replyKey(commandText);
    const std::string job = pjl::buildPjlJob(commandText);
    platform::os::Clock& clock = m_environment.activeClock();
    for (int repeat = 0;; ++repeat) {
        if (!writeWhole(job, kWriteTimeoutMs)) {
            return 0;
        }
        clock.sleepMs(5);
        // Only silence leads to a repeat. A failed read throws out of readReply and ends the
        // exchange at once.
        if (readReply(key, reply)) {
            return 1;
        }
        if (repeat == kRewrites) {
            throw ProgramError("IDS_READFALSE");
        }
        clock.sleepMs(10);
    }
}

// Polls the port until the reply is complete or a time limit passes. On 0 the caller's reply is
// untouched, and what was gathered is dropped.
int PrintPort::readReply(const std::string& key, std::string& reply) {
    platform::os::Clock& clock = m_environment.activeClock();
    std::string buffer(kBlockSize, '\0');
    // The reply is gathered as bytes and taken as UTF-8 text once it is whole, so that a
    // character split between two blocks arrives in one piece.
    std::string bytes;
    const uint64_t sent = clock.steadyMs();
    uint64_t lastData = sent;
    while (true) {
        DWORD got = 0;
        // A read that succeeds with no bytes is the normal idle case; the sleep below sets the
        // pace of the polling.
        if (!m_port.read(buffer.data(), kBlockSize, got, 0)) {
            platform::os::logMessage(platform::os::LogLevel::Warning, "velmora",
                                     "the printer's reply cannot be read any further");
            throw ProgramError("IDS_READFALSE");
        }
        if (got > 0) {
            bytes.append(buffer.data(), got);
            lastData = clock.steadyMs();
        }
        // After a full block the loop reads on even if the text looks complete. A reply of exactly
        // 8192 bytes is accepted on the next read, which brings fewer, perhaps none.
        if (got < kBlockSize && pjl::isCompleteReply(bytes, key)) {
            // The status must be taken before the move empties the bytes.
            m_port.reportStatus(bytes);
            reply = std::move(bytes);
            return 1;
        }
        clock.sleepMs(10);
        const uint64_t now = clock.steadyMs();
        if (now - lastData >= kSilenceMs || now - sent >= kReplySpanMs) {
            return 0;
        }
    }
}

// The name is set only when the answer is parsed as a variable, so a raw read leaves it alone. A
// failed exchange clears the value.
int PrintPort::readValue(const std::string& command, std::string& name, std::string& value,
                         int mode) {
    if (!holdsAt(command)) {
        return 0;
    }
    std::string reply;
    const int result = transact(command, reply, kWriteTimeoutMs);
    if (!result) {
        value.clear();
        return 0;
    }
    // With the CR LF in the key, the first entry is the answer itself and not the line break
    // behind the echo.
    const std::vector<pjl::ReplyEntry> entries =
        pjl::replyEntries(reply, command + std::string(pjl::kCrLf));
    // A reply without entries stands in as an empty one and ends in an empty value.
    const pjl::ReplyEntry entry = entries.empty() ? pjl::ReplyEntry{} : entries.front();
    if (mode == model::kReadRaw || entry.raw) {
        value = withoutQuotes(entry.text);
    } else {
        pjl::parseVariableReply(entry.text, name, value, 0);
    }
    return result;
}

// Sends all commands as one job, each on its own line, and appends one name and one value per
// command to the caller's lists. On 0 nothing is appended; an empty command list gives 0, having
// no '@'.
int PrintPort::readValueList(const std::vector<std::string>& commands,
                             std::vector<std::string>& names, std::vector<std::string>& values) {
    std::string text;
    for (size_t i = 0; i < commands.size(); ++i) {
        if (i > 0) {
            text += pjl::kCrLf;
        }
        text += commands[i];
    }
    std::string reply;
    const int result = transact(text, reply, kWriteTimeoutMs);
    if (!result) {
        return 0;
    }
    const std::vector<std::string> answers = pjl::commandAnswers(reply, commands);
    for (size_t i = 0; i < commands.size(); ++i) {
        std::string name, value;
        // An inquiry is answered with a bare value, so its first line is taken and the name stays
        // empty.
        const bool inquiry = commands[i].find("DINQUIRE") != std::string::npos;
        pjl::parseVariableReply(answers[i], name, value, inquiry ? -1 : 0);
        names.push_back(name);
        values.push_back(value);
    }
    return result;
}

// The value is overwritten entry by entry until the name matches. Without a match it holds the
// last entry's value, where readNamedValue leaves it empty.
int PrintPort::readValues(const std::string& command, const std::string& entryName,
                          std::string& value) {
    std::string reply;
    const int result = transact(command, reply, kWriteTimeoutMs);
    if (!result) {
        return 0;
    }
    for (const pjl::ReplyEntry& entry : pjl::replyEntries(reply, command)) {
        std::string name;
        pjl::parseVariableReply(entry.text, name, value, 0);
        if (name == entryName) {
            break;
        }
    }
    return result;
}

int PrintPort::readNamedValue(const std::string& command, const std::string& entryName,
                              std::string& value) {
    std::string reply;
    const int result = transact(command, reply, kWriteTimeoutMs);
    if (!result) {
        return 0;
    }
    // With the marks turned into '=', a line of a name, the mark and a value parses like any
    // variable, and replyEntries no longer joins marked lines to the one above.
    std::replace(reply.begin(), reply.end(), pjl::kOptionMark, '=');
    value.clear();
    for (const pjl::ReplyEntry& entry : pjl::replyEntries(reply, command)) {
        std::string name;
        pjl::parseVariableReply(entry.text, name, value, 0);
        if (name == entryName) {
            return result;
        }
        // Dropped so that a name not found ends in an empty value; the result is still 1, as the
        // exchange itself worked.
        value.clear();
    }
    return result;
}

int PrintPort::readVariables(std::vector<std::string>& names, std::vector<std::string>& values) {
    auto readList = [&](const std::string& command) {
        std::string reply;
        const int result = transact(command, reply, 10000);
        if (result) {
            // Shared by the entries of one list, so an entry without a '=' repeats the name before
            // it. The first entry is the line break after the echo and adds an empty pair.
            std::string name;
            for (const pjl::ReplyEntry& entry : pjl::replyEntries(reply, command)) {
                std::string value;
                pjl::parseVariableReply(entry.text, name, value, 0);
                names.push_back(name);
                values.push_back(value);
            }
        }
        return result;
    };
    int result = readList("@PJL INFO VARIABLES");
    if (model::ModelFile(m_program).getOption("QORVARIABLE") == "1") {
        // The second list is appended to the first, but its result replaces the earlier one.
        result = readList("@PJL INFO QORVARIABLES");
    }
    return result;
}

int PrintPort::isMenuAllEnabled() {
    std::string reply;
    transact("@PJL DINQUIRE QORMENUALL", reply, kWriteTimeoutMs);
    // The command's echo does not contain the word, so only the answer can match. An unsent query
    // leaves the reply empty and gives 0.
    return reply.find("ENABLE") != std::string::npos ? 1 : 0;
}

std::string PrintPort::readUserCode() {
    const PortFlags flags = m_port.getFlags();
    if (writesPjl()) {
        const std::string command = "@PJL DINQUIRE QORUSER";
        std::string reply;
        transact(command, reply, kWriteTimeoutMs);
        return lastEntryLine(reply, command);
    }
    if ((flags & model::kPortFlagNetwork) == model::kPortFlagNetwork) {
        // This branch opens and closes the port itself, while the PJL branch expects the caller to
        // have opened it.
        m_port.open();
        std::string code = m_port.getUserCodeNetwork();
        m_port.close();
        return code;
    }
    return {};
}

std::string PrintPort::readDeviceId() {
    if (!writesPjl()) {
        return {};
    }
    const std::string command = "@PJL INFO ID";
    std::string reply;
    transact(command, reply, 10000);
    return lastEntryLine(reply, command);
}

void PrintPort::verifyDevice() {
    // The id is empty if the port takes no PJL, the query could not be written or the answer was
    // blank. A device that stays silent raises IDS_READFALSE from transact instead.
    if (readDeviceId().empty()) {
        throw ProgramError("IDS_NOT_OPEN_PRINTER");
    }
}

// Opens and closes the port itself. On PJL ports 1 means the device echoed the end of the job, not
// merely that the bytes went out.
int PrintPort::writeSettings(const std::vector<std::string>& commands,
                             const std::vector<std::string>& values) {
    m_port.open();
    int result = 0;
    const PortFlags flags = m_port.getFlags();
    if (writesPjl()) {
        std::string text;
        bool lines = true;
        // Stops at the shorter list, so a command without a value is not sent.
        for (size_t i = 0; i < commands.size() && i < values.size(); ++i) {
            const std::string& command = commands[i];
            const std::string& value = values[i];
            // One bad line keeps this false for the rest of the loop.
            lines = lines && pjl::isLineText(command) && pjl::isLineText(value);
            // A quote at either end marks text whose case matters: "Abc" in quotes goes out as it
            // is, while a bare on becomes ON.
            const bool quoted = !value.empty() && (value.front() == '"' || value.back() == '"');
            text += command + "=" + (quoted ? value : model::toUpperText(value)) +
                    std::string(pjl::kCrLf);
        }
        text += pjl::kExecuteLine;
        // The echo after the last command: a device that answers it has taken every line
        // before it (one that drops the job midway never answers).
        const std::string echo = "@PJL ECHO VELMORA WRITE " + std::to_string(++m_writeCount);
        text += std::string(pjl::kCrLf) + echo;
        if (!lines) {
            // One setting that would split its line keeps the whole job back.
            warnUnsent("a setting");
        } else if (writeWhole(pjl::buildPjlJob(text), kWriteTimeoutMs)) {
            std::string reply;
            try {
                // Read directly rather than through transact, so the settings are sent once and
                // not repeated when the device stays silent.
                result = readReply(echo, reply);
            } catch (const ProgramError&) {
                // Caught here so that the close below still runs.
                result = 0; // the connection is gone: the device did not confirm the job
            }
            if (!result) {
                platform::os::logMessage(platform::os::LogLevel::Warning, "velmora",
                                         "the printer did not confirm the settings job");
            }
        }
    } else if ((flags & model::kPortFlagNetwork) == model::kPortFlagNetwork) {
        result = m_port.writeSettingsNetwork(commands, values) ? 1 : 0;
    }
    m_port.close();
    return result;
}

// Each '*' becomes a CR LF, so "@PJL A*@PJL B" goes out as two lines. No reply is awaited: 1 means
// only that the whole job was written. The line test runs on the original text, before these
// breaks are put in.
int PrintPort::sendPjlCommand(const std::string& text) {
    if (!m_port.open()) {
        return 0;
    }
    int result = 0;
    if (writesPjl() && !pjl::isLineText(text)) {
        // "*" is the only line break a button command may hold.
        warnUnsent("a button command");
    } else if (writesPjl()) {
        std::string joined;
        for (char c : text) {
            if (c == '*') {
                joined += pjl::kCrLf;
            } else {
                joined.push_back(c);
            }
        }
        result = writeWhole(pjl::buildPjlJob(joined), kWriteTimeoutMs) ? 1 : 0;
    }
    m_port.close();
    return result;
}

// Sends the bytes as they are, without a PJL frame, resuming after each partial write: if 4096 of
// 10000 bytes are taken, the next write offers the remaining 5904. Empty input returns 1 once the
// port has opened.
int PrintPort::sendFileData(const std::string& bytes) {
    if (!m_port.open()) {
        return 0;
    }
    platform::os::Clock& clock = m_environment.activeClock();
    size_t sent = 0;
    uint64_t lastProgress = clock.steadyMs();
    while (sent < bytes.size()) {
        DWORD written = 0;
        // The return value is not used; progress is judged by the bytes taken.
        m_port.write(bytes.data() + sent, static_cast<DWORD>(bytes.size() - sent), written,
                     kWriteTimeoutMs);
        if (written > 0) {
            sent += std::min<size_t>(written, bytes.size() - sent);
            lastProgress = clock.steadyMs();
        } else if (clock.steadyMs() - lastProgress > 15000) {
            m_port.close();
            return 0;
        }
        if (sent < bytes.size()) {
            clock.sleepMs(100);
        }
    }
    m_port.close();
    return 1;
}

void openPrinterPort(model::ProgramContext& context, PrintPort& printer,
                     const std::string& printerName, const std::string& queueName) {
    model::ProgramInfo& info = context.info();
    info.setPrinterName(printerName);
    info.setPrinterModel(printer.getDriverName(printerName));
    PortFlags flags = 0;
    // Resolved here for the program's info; setPrinter resolves again for the accessor, using the
    // queue name if there is one.
    printer.resolvePortType(printerName, info.getPortName(), flags);
    info.setPortFlags(flags);
    // Must come before open, which picks its transport by the flags stored here.
    printer.setPrinter(queueName.empty() ? printerName : queueName);
    if (!printer.open()) {
        throw ProgramError("IDS_NOT_OPEN_PRINTER");
    }
    // The user code is read only from a device that has given its id.
    printer.verifyDevice();
    info.setUserCode(printer.readUserCode());
}

} // namespace velmora::device
