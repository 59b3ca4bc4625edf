// The printer connection of the menu-setting program (PrintPort): it types and binds the
// printer's port, frames PJL commands into jobs, writes them through the port accessor, gathers
// the reply, cuts each command's answer out of it and parses variable entries into value lists;
// it writes changed settings, sends button commands and files, and certifies the device
// password. Everything runs on the caller's thread and blocks it while the printer is asked.
#pragma once

#include <string>

#include "velmora/device/libraries.h"
#include "velmora/device/port-access.h"
#include "velmora/model/printer-connection.h"
#include "velmora/model/printers.h"

namespace velmora::device {

// The port tests on a port name (case matters).
bool isLptPort(std::string_view port);
// Kind 1: "USB" in the first three characters; kind 2: "USB" later in the name.
bool getUsbPortKind(std::string_view port, int& kind);
// Kind 1: a dotted address (three "."), kind 2: a host name with a port (one ":"); an "IP_" in
// the first three characters is passed over.
bool checkIpPortName(std::string_view port, int& kind);

class PrintPort : public model::PrinterQueues, public model::PrinterConnection {
public:
    PrintPort(model::ProgramContext& context, DeviceEnvironment& environment);
    ~PrintPort() override;

    // ----- port typing and binding
    bool resolvePortType(const std::string& printer, const std::string& port, PortFlags& flags);
    std::string getIpAddress(const std::string& printer);
    // Types the program's port and sets the accessor up for the printer; raises the set-up's
    // errors (missing libraries).
    void setPrinter(const std::string& printer);

    // ----- PrinterConnection
    bool open() override;
    int close() override;
    PortFlags getPortFlags() const override { return m_port.getFlags(); }
    int readValue(const std::string& command, std::string& name, std::string& value,
                  int mode) override;
    int readValueList(const std::vector<std::string>& commands, std::vector<std::string>& names,
                      std::vector<std::string>& values) override;
    int readValues(const std::string& command, const std::string& entryName,
                   std::string& value) override;
    int readNamedValue(const std::string& command, const std::string& entryName,
                       std::string& value) override;
    int readVariables(std::vector<std::string>& names, std::vector<std::string>& values) override;
    int isMenuAllEnabled() override;
    // A command or value holding CR, LF or ESC (which would add a command of its own or leave
    // the job's language) keeps the whole job back: nothing is written and the result is 0. On
    // a port that speaks PJL the job ends with an echo after its last command, and the result
    // is 1 only when the device answered that echo (it has then taken every line before it).
    int writeSettings(const std::vector<std::string>& commands,
                      const std::vector<std::string>& values) override;
    int sendPjlCommand(const std::string& text) override;
    int sendFileData(const std::string& bytes) override;

    // ----- the exchange and the fixed queries
    // Writes the job of the command text and gathers its complete reply (bytes, decoded as a
    // whole). 0 when nothing could be sent, a line of the text is no PJL line (CR, LF or ESC in
    // it), or the job was not taken whole. A reply span ends after 5,000 ms of silence, or after
    // 60,000 ms of a reply that never completes; after four spans, or when the connection is
    // lost, raises IDS_READFALSE.
    int transact(const std::string& commandText, std::string& reply, int timeoutMs);
    std::string readUserCode();
    std::string readDeviceId();
    // Raises IDS_NOT_OPEN_PRINTER when the device gives no identifier.
    void verifyDevice();

    // ----- password
    // 1 accepted, 0 refused by the printer, -2 no answer found in the reply, -1 the port did not
    // open, the job was not written or nothing came back.
    int certifyPassword(const std::string& password);
    std::string getDevicePassword() { return m_port.getDevicePassword(); }
    bool setDevicePassword(const std::string& password) {
        return m_port.setDevicePassword(password);
    }

    PortAccess& port() { return m_port; }
    DeviceEnvironment& environment() { return m_environment; }

private:
    bool writesPjl() const;
    bool writeWhole(const std::string& bytes, DWORD timeoutMs);
    // Gathers the reply of a job already written until it holds key and is complete: 1 then, 0
    // after a span of silence or of a reply that never completes; raises IDS_READFALSE when
    // the connection is lost.
    int readReply(const std::string& key, std::string& reply);

    model::ProgramContext& m_program;
    DeviceEnvironment& m_environment;
    PortAccess m_port;
    unsigned m_writeCount = 0; // numbers the echo of each settings job
};

// Binds and opens the printer connection at start-up: the printer name and model, the port
// type, the binding (to the queue when one is given), the open, the device check and the user
// code. Raises IDS_NOT_OPEN_PRINTER when the port does not open or the device does not answer.
void openPrinterPort(model::ProgramContext& context, PrintPort& printer,
                     const std::string& printerName, const std::string& queueName);

} // namespace velmora::device
