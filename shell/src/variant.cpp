// The two builds' differences.
#include "variant.h"

#include "engine/protocol.h"

namespace shell {

// The values match Variant's fields by position alone, so a field added or moved there must be
// added or moved at the same place in both tables.
const Variant kCorvane = {
    "Corvane",
    true,
    "QOR_CORVANE",
    nullptr,
    "Corvane.ini",
    "Corvane UNICODE",
    false,
    true,
    ENGINE_LAYOUT_COLUMNS,
    32,
    "Device Manager",
    "<model>,<address>,<list library>[,<device-list file>]",
    "The device manager works on one list of one printer. Start it from the setup tool "
    "(veririd-setup): choose the printer there, then the list in its Tools menu. Started by "
    "hand, it needs the printer's model and address and the list's library on its command "
    "line (MainProc_Jessent.dll e-mail addresses, MainProc_Quentor.dll fax numbers, "
    "MainProc_Faldor.dll scan profiles, MainProc_Durnell.dll PIN list):",
};

// A default engine is named here, so the program can start without arguments and both usage texts
// are null; kCorvane has it the other way round.
const Variant kBrisolt = {
    "Brisolt",      false,   "QOR_BRISOLT", "MainProc_Brisolt.dll",     "Brisolt.ini",
    "Brisolt",      true,    false,         ENGINE_LAYOUT_COLUMNS_ANSI, ENGINE_LAYOUT_COLUMNS_ANSI,
    "Device Setup", nullptr, nullptr,
};

} // namespace shell
