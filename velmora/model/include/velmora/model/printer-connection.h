// What the menu logic asks of the printer connection (PrintPort): PJL reads in one job or one at
// a time, the variable lists, the full-menu query, the write of changed settings, button commands
// and files. The device library implements it over the port kinds; tests replace it.
#pragma once

#include <string>
#include <vector>

#include "velmora/model/errors.h"
#include "velmora/model/program.h"

namespace velmora::model {

// Modes of PrinterConnection::readValue.
enum ReadMode : int {
    kReadParsed = 0, // the answer parsed into the value-list form
    kReadRaw = 1,    // the answer's text without double quotes
};

class PrinterConnection {
public:
    virtual ~PrinterConnection() = default;

    // Opens the port; true when it opened.
    virtual bool open() = 0;
    virtual int close() = 0;
    // The port kind the connection was bound with.
    virtual PortFlags getPortFlags() const = 0;

    // One command in a job of its own; name and value receive the answer. Non-zero when the job
    // was written and its reply came back. Raises ProgramError("IDS_READFALSE") when the device
    // never completes its reply.
    virtual int readValue(const std::string& command, std::string& name, std::string& value,
                          int mode) = 0;
    // All commands in one job; names and values receive one entry per command, in command order
    // (empty texts for a command the reply does not answer).
    virtual int readValueList(const std::vector<std::string>& commands,
                              std::vector<std::string>& names,
                              std::vector<std::string>& values) = 0;
    // The value list of the answer's entry named entryName (the last entry's when none matches).
    virtual int readValues(const std::string& command, const std::string& entryName,
                           std::string& value) = 0;
    // As readValues, a TAB counting as "="; empty when no entry matches.
    virtual int readNamedValue(const std::string& command, const std::string& entryName,
                               std::string& value) = 0;
    // The device's variable list (and the maker's own list when the model file asks for it).
    virtual int readVariables(std::vector<std::string>& names,
                              std::vector<std::string>& values) = 0;
    // 1 when the device reports its full menu as enabled.
    virtual int isMenuAllEnabled() = 0;

    // One job of "command=value" lines closed by the network-setting command; opens and closes
    // the port itself. Non-zero when every byte of the job was taken.
    virtual int writeSettings(const std::vector<std::string>& commands,
                              const std::vector<std::string>& values) = 0;
    // The command lines of a button ("*" separates lines); opens and closes the port itself.
    // Non-zero when every byte was taken.
    virtual int sendPjlCommand(const std::string& text) = 0;
    // A whole file, unchanged; opens and closes the port itself. Non-zero when every byte was
    // taken.
    virtual int sendFileData(const std::string& bytes) = 0;
};

} // namespace velmora::model
