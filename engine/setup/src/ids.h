// The ids the setup engine names: its pages (dialog templates of the dialog module) and its
// strings (texts of the string module).
#pragma once

namespace setup {

// Pages.
inline constexpr int kPageAbout = 110;
inline constexpr int kPagePasswordChange = 116;
inline constexpr int kPageSettings = 117;
inline constexpr int kPageDiscoveryTab = 118;
inline constexpr int kPageCommunicationTab = 119;
inline constexpr int kPagePassword = 121;
inline constexpr int kPageDiscovery = 128;

// Strings.
inline constexpr int kStringTitle = 2;
// The title of the first menu. The string module is shared with the device-manager engines,
// whose id 11 is a command text; the setup engine's menu title has an id of its own.
inline constexpr int kStringMenuFile = 3026;
inline constexpr int kStringVersion = 6;
inline constexpr int kStringAboutTitle = 52;
inline constexpr int kStringDiscoveryTab = 47;
inline constexpr int kStringCommunicationTab = 70;
inline constexpr int kStringColumnPrinter = 61;
inline constexpr int kStringColumnPort = 62;
inline constexpr int kStringColumnMac = 63;
inline constexpr int kStringPasswordChanged = 1022;
inline constexpr int kStringInformation = 137;
inline constexpr int kStringPasswordRefused = 1004;
inline constexpr int kStringPasswordsDiffer = 1005;
inline constexpr int kStringPrintersFound = 1006;
inline constexpr int kStringNoTargets = 1007;
inline constexpr int kStringDiscovering = 1021;
inline constexpr int kStringWarning = 3002;
inline constexpr int kStringTargetsCut = 3059;
inline constexpr int kStringRangeAtApply = 3003;
inline constexpr int kStringWrongPassword = 3004;
inline constexpr int kStringCannotStart = 3010;
inline constexpr int kStringNoAnswer = 3011;
inline constexpr int kStringPortBusy = 3015;
// The failure of a password change. The device-manager engines' 3013 tells of a list the device
// did not take; the setup engine's text has an id of its own.
inline constexpr int kStringPasswordNotTaken = 3025;

} // namespace setup
