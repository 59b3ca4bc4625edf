// Tintora's settings: the command line, the suite's shared settings in Brisolt.ini (model table,
// device timing, company name) and its own Tintora.ini (window position, About text, the
// firmware that offers the density page). Every file is read through Tools' INI dialect from
// the suite folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "devora/devora.h"

namespace tintora {

inline constexpr const char* kTintoraIni = "Tintora.ini";
inline constexpr const char* kBrisoltIni = "Brisolt.ini";
inline constexpr const char* kMainSection = "Tintora";
inline constexpr const char* kFirmwareSection = "Copy Density Adjustment F/W Def";

// The program's command line: the model before the first ",", the device address after it.
struct CommandLine {
    std::string model;
    std::string address; // empty when the line holds no ","
    bool hasAddress = false;
};

// Nothing for an empty line.
std::optional<CommandLine> splitCommandLine(std::string_view line);

// The target name of a model: Brisolt.ini [Target] <model> up to its first ",". Nothing for an
// empty model, a model the table does not list, or an empty target.
std::optional<std::string> targetName(const std::string& model);

// The timing of every device call: the current part (after the first ",") of Brisolt.ini
// [Communication_Info] CommunicationTimeOut, RetryCount and RetryInterval; time-out and interval
// are given in seconds and returned in milliseconds. A missing key, a value without "," or with
// a non-digit counts 0.
COMM_TIMING communicationTiming();

// The window position kept in Tintora.ini [Tintora]; 100 and 100 ask for a centred window.
struct WindowPosition {
    int left = 0;
    int top = 0;
    bool centred() const { return left == 100 && top == 100; }
};
WindowPosition readWindowPosition();
// Writes both values; false when Tintora.ini (or its section) is missing or cannot be written.
bool writeWindowPosition(int left, int top);

// Tintora.ini [Tintora] Version: the version of the About box, empty when it is not offered.
std::string aboutVersion();
// Brisolt.ini [Common_Info] CompanyName (empty when missing).
std::string companyName();

// A key of Tintora.ini as text ("" when missing) and as a number (def when missing).
std::string tintoraText(const char* section, const std::string& key);
int tintoraInt(const char* section, const std::string& key, int def);

// The path of a file that Tintora.ini names, relative to the suite folder. Nothing for an empty
// name, an absolute one or one that climbs out of the suite folder with "..".
std::optional<std::string> suiteFilePath(const std::string& name);

} // namespace tintora
