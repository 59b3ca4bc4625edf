// The device's firmware revision (the answer to "@PJL INFO QORREVISION") and what it decides:
// whether the density page is offered and which generation of density defaults applies.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tintora {

// The controller and scanner versions, each at most 63 characters; empty when the reply has no
// such key.
struct Revision {
    std::string controller; // after FW=
    std::string scanner;    // after SCANNER=
};

// The job that asks for the revision.
std::string revisionJob();

// Reads FW= and SCANNER= out of a reply: the text after the key, leading double quotes skipped,
// up to the next double quote. Nothing when a key's closing quote is missing.
std::optional<Revision> parseRevision(std::string_view reply);

// The decimal number formed by the digits before the first "." (all digits when there is no
// "."); other characters are skipped ("V2.1" gives 2).
unsigned majorVersion(std::string_view version);

// True when the density page is to be offered: both versions known, a target name, and the
// majors at or above Tintora.ini [Copy Density Adjustment F/W Def]
// TargetCUFWMajorVersion_<target> (default 0) and TargetScannerFWMajorVersion (default 2).
bool densityAdjustSupported(const Revision& revision, const std::optional<std::string>& target);

// The generation of the density defaults: the scanner's major for targets whose name holds
// "Arvel", 3 for every other target.
unsigned scannerGeneration(const Revision& revision, const std::optional<std::string>& target);

} // namespace tintora
