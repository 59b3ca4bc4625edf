// The builds of the menu-setting program: one source, built once per device model and driver
// series. A build differs only in the names below and in the two features of the newest version.
#pragma once

#include <span>
#include <string_view>

namespace velmora::model {

struct BuildProfile {
    std::string_view id;            // the build's name in the CMake build profiles
    std::string_view modelFile;     // the model file, compiled into the program
    std::string_view dispatcher;    // legacy port dispatcher of the series (NT family)
    std::string_view dispatcher9x;  // the same for the Windows 9x family (never chosen here)
    std::string_view driverSupport; // common driver-support library of the series
    std::string_view sharedInfo;    // shared-information library of the series
    // The newest version: write-and-reload lists (SETANDRELOAD) and raw answers kept whole for
    // items that pick one entry of a longer answer (the noSplit argument).
    bool newestVersion;
};

inline constexpr BuildProfile kBuildEmmert110{"emmert110",
                                              "MenuInitEmmert.INI",
                                              "dvlink112.DLL",
                                              "dvlink111.DLL",
                                              "baselib110.DLL",
                                              "lmshare110.DLL",
                                              true};
inline constexpr BuildProfile kBuildFosset110{"fosset110",
                                              "MenuInitFosset.INI",
                                              "dvlink112.DLL",
                                              "dvlink111.DLL",
                                              "baselib110.DLL",
                                              "lmshare110.DLL",
                                              true};
inline constexpr BuildProfile kBuildBressel100{"bressel100",
                                               "MenuInitBressel.INI",
                                               "dvlink102.DLL",
                                               "dvlink101.DLL",
                                               "baselib100.DLL",
                                               "lmshare100.DLL",
                                               false};
// The 060 series has one legacy dispatcher, dvlink061, for both families.
inline constexpr BuildProfile kBuildSeries060{
    "series060",      "MenuInit.INI", "dvlink061.DLL", "dvlink061.DLL", "baselib060.DLL",
    "lmshare060.DLL", false};

inline constexpr BuildProfile kAllBuilds[] = {kBuildEmmert110, kBuildFosset110, kBuildBressel100,
                                              kBuildSeries060};

// The profile of a build by its id; null for an unknown id.
const BuildProfile* findBuildProfile(std::string_view id);

// The profile this program was built with: defined by the build-profile library the program links
// (velmora_build_<id>, see velmora/CMakeLists.txt).
const BuildProfile& thisBuild();

} // namespace velmora::model
