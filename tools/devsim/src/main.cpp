// devsim: a simulated office multifunction printer that speaks PJL over TCP, for tests and for
// scripts/run. It shares no code with the suite.
//
// Command line
//   devsim --listen ADDRESS[:PORT] [--listen ...] [--state FILE] [--save FILE] [--save-on-exit]
//          [--control SOCKET] [--faults FILE] [--log FILE]
//   --listen        a loopback IPv4 address (127.0.0.0/8; anything else is refused) and a TCP
//                   port, 9100 when left out, 0 for one the system picks; may be repeated.
//   --state FILE    the device state to start from (JSON, below); without it the sample
//                   states/office-mfp.json next to the program, else an empty device.
//   --save FILE     where "save" and the save at exit write the state (default: the --state file).
//   --save-on-exit  save the state when stopped by SIGTERM or SIGINT.
//   --control PATH  a Unix stream socket for the control requests below (created 0600).
//   --faults FILE   fault rules to start with (a JSON array, below).
//   --log FILE      append the log there (default: standard error).
//   Once listening it prints "LISTEN address:port" per listener and then "READY" on standard
//   output. Exit status: 0 after a clean stop, 1 on an error, 2 for a bad command line, 3 when
//   an address and port is in use.
//
// Wire behaviour
//   Jobs are split on ESC "%-12345X". Each "@PJL" line (ended by CR LF or LF) is answered with
//   the line as echo (cut before " SIZE=" when it has one), CR LF, the answer and a form feed;
//   answers end their lines with CR LF. A line with " SIZE=n" is followed by exactly n payload
//   bytes, read whatever they hold. Bytes outside PJL lines up to the next exit sequence are
//   passed over. Commands: ECHO; INFO ID, VARIABLES, QORVARIABLES, QORREVISION, STATUS,
//   QORJOBACCOUNTID; INQUIRE/DINQUIRE of a name; DEFAULT/SET NAME=VALUE; QORRESOURCEREAD and
//   QORRESOURCEWRITE of email_group, email_address, fax_group, fax_number, server_profile (CSV,
//   answered "PASSED" or "FAILED-WRITE"); QORRESOURCEWRITE of the density table;
//   QORRESOURCEREADDATA of DEVICESETUP (password certification and setting, both scrambling modes;
//   the answer is the request byte and 0x01 accepted or 0x00 refused); QORJOBACCOUNTINQUIRE,
//   QORJOBACCOUNTID DELETE=/REGISTRATION= and QORJOBACCOUNTATTRIBUTE (answered "PASSED" or
//   pin.failureAnswer). INQUIRE of an unknown name and INFO of an unknown category answer "?";
//   other commands an empty answer.
//
// State file (JSON object; every part may be left out and gets its default)
//   device:   infoId (INFO ID answer line), deviceId (IEEE-1284 text, for an SNMP peer),
//             countryCode, password (administrator), revision {"FW": "2.10", "SCANNER": "3.05"}
//             (INFO QORREVISION answers KEY="value" lines), status {code, display, online}.
//   email:    groups [{EntryNumber, Name, Members}], entries [{EntryNumber, Name, EmailAddress}].
//   fax:      groups [...], entries [{EntryNumber, Name, FaxNumber}].
//   profiles: format 25 or 21 (the CSV header the device speaks), items [{<header field>: text}].
//   pin:      system ("ON"/"OFF", the job-account system flag), maxUsers, permissions (the
//             device's permission names in its order), failureAnswer ("FAILED"), accounts
//             [{id, PRINT: "ON"|"OFF", ...}].
//   color:    hue, saturation: texts in the device's sign convention (the device counts hue the
//             other way round from the suite: suite 5 is device "-5").
//   density:  params (28 texts, INQUIRE QORXFERADJUSTRESULT), downloadAnswer ("PASSED"; anything
//             else refuses a table download with that answer), downloads (count), tableSize and
//             table (base64) of the last table downloaded.
//   menu:     userCode (DINQUIRE QORUSER), menuAll (DINQUIRE QORMENUALL), variables and
//             qorVariables [{name, value, type ("ENUMERATED", "RANGE", ...), options [...]}]
//             (INFO VARIABLES / QORVARIABLES; DEFAULT of a variable must be one of its options or
//             within its range), infoVariables (the same, listed by neither: answered alone to
//             INFO <name>, as every variable is), setAliases {"<word>": "<value>"} on a variable
//             (a DEFAULT of the word sets the value, whatever the options), settings {NAME:
//             value} (other INQUIRE/DEFAULT names; a DEFAULT of an unknown name adds it), answers
//             {"<whole command line>": "<answer text>"} (scripted answers, checked before
//             anything else), executeCount
//             (DEFAULT QORNETSETTING=EXECUTE). A job's menu settings take effect at once; when the
//             connection ends before the job's "@PJL DEFAULT QORNETSETTING=EXECUTE" line or its
//             closing exit sequence, they are taken back, so a job cut off changes nothing.
//
// Control socket: one JSON request per connection, one line; one JSON line back, {"ok": true,
// ...} or {"ok": false, "error": "..."}.
//   {"op":"ping"}                        alive
//   {"op":"state"}                       {"state": <current state>}
//   {"op":"load","state":{...}}          replace the state
//   {"op":"faults","faults":[...]}       replace the fault rules; without "faults": read them
//   {"op":"history"[,"clear":true]}      {"history": [{conn, job, command, payloadSize}, ...]}
//   {"op":"save"}                        write the state to the save file
//
// Fault rules: [{"kind": K, "match": "TEXT|OTHER", "times": n, "after": m, ...}]; a rule with
// "match" applies to the replies of command lines that contain one of its "|"-separated texts
// (case matters), without "match" to every reply; without "times" for ever; with "after" only once
// m matching command lines have passed untouched.
// For each reply the first matching rule of each kind applies:
//   delay {ms}              wait before the reply
//   pieces {size, gapMs}    send the reply in pieces of size bytes with gaps between them
//   drop {afterBytes}       close the connection after that many bytes of the reply
//   truncate {bytes}        send only the first bytes of the reply
//   garbage {text}          send text before the reply (default ESC "#GARBAGE#" CR LF)
//   replace {text}          send text in place of the whole reply (wins over silence)
//   silence                 send no reply
//   busy {ms}               (no match) connections wait unread for ms, or until the rule goes
//   refuse {text}           the command is not carried out; the device answers text (default
//                           "FAILED") in place of its answer
//   payloadLimit {bytes}    a command whose payload is larger than bytes is passed over with its
//                           payload: not carried out and not answered (no echo either)
//
// Log: every connection, job, command (with its payload) and reply, time-stamped; password
// requests, the administrator password and profile passwords are masked.
#include "device.h"
#include "faults.h"
#include "log.h"
#include "server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace {

int g_stopPipe[2] = {-1, -1};

void onStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(g_stopPipe[1], &byte, 1);
}

struct Options {
    std::vector<devsim::Endpoint> listen;
    std::string statePath;
    std::string savePath;
    bool saveOnExit = false;
    std::string controlPath;
    std::string faultsPath;
    std::string logPath;
};

[[noreturn]] void usage(const std::string& problem) {
    std::cerr
        << "devsim: " << problem << "\n"
        << "usage: devsim --listen ADDRESS[:PORT] [--listen ...] [--state FILE] [--save FILE]\n"
        << "              [--save-on-exit] [--control SOCKET] [--faults FILE] [--log FILE]\n";
    std::exit(2);
}

devsim::Endpoint parseEndpoint(const std::string& text) {
    devsim::Endpoint endpoint;
    const size_t colon = text.find(':');
    endpoint.address = text.substr(0, colon);
    if (colon != std::string::npos) {
        const std::string port = text.substr(colon + 1);
        if (!devsim::isDecimal(port) || port.size() > 5 || std::stoul(port) > 65535)
            usage("bad port in " + text);
        endpoint.port = static_cast<std::uint16_t>(std::stoul(port));
    }
    if (!devsim::isLoopbackAddress(endpoint.address))
        usage(endpoint.address + " is not a loopback address (127.0.0.0/8)");
    return endpoint;
}

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--listen")
            options.listen.push_back(parseEndpoint(value()));
        else if (arg == "--state")
            options.statePath = value();
        else if (arg == "--save")
            options.savePath = value();
        else if (arg == "--save-on-exit")
            options.saveOnExit = true;
        else if (arg == "--control")
            options.controlPath = value();
        else if (arg == "--faults")
            options.faultsPath = value();
        else if (arg == "--log")
            options.logPath = value();
        else
            usage("unknown argument " + arg);
    }
    if (options.listen.empty())
        usage("no --listen address");
    return options;
}

devsim::Json readJsonFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    try {
        return devsim::Json::parse(text.str());
    } catch (const std::exception& error) {
        throw std::runtime_error(path + ": " + error.what());
    }
}

// The sample device shipped next to the program, when no state file is named.
std::string sampleStatePath() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    const auto sample = self.parent_path() / "states" / "office-mfp.json";
    return std::filesystem::exists(sample, error) ? sample.string() : std::string();
}

} // namespace

int main(int argc, char** argv) {
    Options options = parseOptions(argc, argv);
    if (options.statePath.empty())
        options.statePath = sampleStatePath();
    if (options.savePath.empty())
        options.savePath = options.statePath;

    try {
        devsim::Log log(options.logPath);
        devsim::Device device(options.statePath.empty() ? devsim::Json::object()
                                                        : readJsonFile(options.statePath));
        devsim::FaultSet faults;
        if (!options.faultsPath.empty())
            faults.set(readJsonFile(options.faultsPath));

        if (::pipe2(g_stopPipe, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        ::sigemptyset(&action.sa_mask);
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
        std::signal(SIGPIPE, SIG_IGN);

        devsim::Server server({options.listen, options.controlPath, options.savePath},
                              std::move(device), faults, log);
        std::vector<devsim::Endpoint> bound;
        try {
            bound = server.open();
        } catch (const devsim::AddressInUse& error) {
            std::cerr << "devsim: " << error.what() << "\n";
            return 3;
        }
        std::string listening;
        for (const devsim::Endpoint& endpoint : bound) {
            const std::string text = endpoint.address + ":" + std::to_string(endpoint.port);
            std::cout << "LISTEN " << text << "\n";
            listening += " " + text;
        }
        std::cout << "READY" << std::endl;
        log.write("devsim listening on" + listening + " with state " +
                  (options.statePath.empty() ? std::string("(empty device)") : options.statePath));

        server.run(g_stopPipe[0]);
        if (options.saveOnExit)
            server.saveState();
        log.write("devsim stopped");
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "devsim: " << error.what() << "\n";
        return 1;
    }
}
