// The two builds' differences.
#include "variant.h"

#include "engine/protocol.h"

namespace shell {

const Variant kCorvane = {
    "Corvane", true, "QOR_CORVANE",         nullptr, "Corvane.ini", "Corvane UNICODE",
    false,     true, ENGINE_LAYOUT_COLUMNS, 32,
};

const Variant kBrisolt = {
    "Brisolt", false, "QOR_BRISOLT", "MainProc_Brisolt.dll",     "Brisolt.ini",
    "Brisolt", true,  false,         ENGINE_LAYOUT_COLUMNS_ANSI, ENGINE_LAYOUT_COLUMNS_ANSI,
};

} // namespace shell
