// The driver series this build of the dispatcher serves (DVLINK_SERIES: 100, 110 or 60): the
// file names of its kind libraries and baselib, and the transfer-mode values in which the 060
// series differs.
#pragma once

#include "platform/os/wintypes.h"

namespace dvlink {

struct Series {
    const char* standardLibrary;
    const char* parallelLibrary;
    const char* usbLibrary;
    const char* mfpLibrary;
    const char* usbToParallelLibrary;
    const char* snmpLibrary;
    // The TransferMode a printer without the value has.
    DWORD defaultTransferMode;
    // Parallel connect: the mode that opens a reverse channel, the mode it falls back to, and the
    // mode that switches to EPP.
    DWORD reverseMode;
    DWORD fallbackMode;
    DWORD eppMode;
    // Port state: the two modes that count as early.
    DWORD earlyModes[2];
    // An automatic open of a parallel port without a printer or a readable TransferMode takes the
    // standard kind (else the parallel kind).
    bool unknownModeUsesStandardKind;
};

#ifndef DVLINK_SERIES
#error "DVLINK_SERIES names the driver series of the build"
#endif

#if DVLINK_SERIES == 100
inline constexpr Series kSeries = {"VQDFA102.DLL",
                                   "VQLPT102.DLL",
                                   "VQUSB100.DLL",
                                   "mfpio100.DLL",
                                   "VQULT100.DLL",
                                   "snmplegacy.dll",
                                   3,
                                   3,
                                   2,
                                   5,
                                   {6, 5},
                                   false};
#elif DVLINK_SERIES == 110
inline constexpr Series kSeries = {"VQDFA112.DLL",
                                   "VQLPT112.DLL",
                                   "VQUSB110.DLL",
                                   "mfpio110.DLL",
                                   "VQULT110.DLL",
                                   "snmplegacy.dll",
                                   3,
                                   3,
                                   2,
                                   5,
                                   {6, 5},
                                   false};
#elif DVLINK_SERIES == 60
inline constexpr Series kSeries = {"VQDFA061.DLL",
                                   "VQLPT060.DLL",
                                   "VQUSB060.DLL",
                                   "mfpio060.DLL",
                                   "VQULT060.DLL",
                                   "snmplegacy.dll",
                                   2,
                                   2,
                                   0,
                                   7,
                                   {1, 7},
                                   true};
#else
#error "unknown driver series"
#endif

} // namespace dvlink
