// Software settings under Software\Veririd, and the paper-out test of panel texts.
#include <cstring>
#include <string_view>

#include "baselib/baselib.h"
#include "internal.h"
#include "platform/os/export-guard.h"
#include "portsupport/shared.h"

namespace {

using namespace std::string_view_literals;

// Messages compared with the start of the text when its first slash stands at offset 16.
constexpr std::string_view kPaperOutAt16[] = {
    "\xD6\xB3\xBC\xB6\xDE\x20\xB1\xD8\xCF\xBE\xDD"sv,
    "PAPER OUT"sv,
    "PAPIERENDE"sv,
    "PAP.EPUIS."sv,
    "CARTA ESAURITA"sv,
    "SIN PAPEL"sv,
    "SLUT P\xD0 PAPPER"sv,
    "TOM FOR PAPIR"sv,
    "TOM FOR PAPIR"sv,
    "PAPIER IS OP"sv,
    "KA\x90IT YOK"sv,
    "SEM PAPEL"sv,
    "BRAK PAP."sv,
};

// Messages compared with the text behind the slash when it stands at offset 8.
constexpr std::string_view kPaperOutAt8[] = {
    "PAPEROUT"sv, "PAP.ENDE"sv, "BAC VIDE"sv, "CARTA"sv,    "SINPAPEL"sv, "PAP.SLUT"sv,
    "PAPIRTOM"sv, "TOM/PAPR"sv, "PapierOp"sv, "KAGITYOK"sv, "S/PAPEL"sv,  "BRAK PAP"sv,
};

template <std::size_t N>
bool startsWithOneOf(std::string_view text, const std::string_view (&table)[N]) {
    for (std::string_view entry : table)
        if (text.substr(0, entry.size()) == entry)
            return true;
    return false;
}

} // namespace

using baselib::detail::kCompany;
using platform::os::guarded;
using platform::os::kNoMemoryError;
using namespace portsupport::shared;

SUITE_API BOOL GetSoftwareDataFromRegistory(const char* printer, const char* key1, const char* key2,
                                            const char* valueName, void* data, DWORD* size) {
    return guarded<BOOL>(kNoMemoryError, FALSE, [&]() -> BOOL {
        return readSoftwareSetting(kCompany, printer, key1, key2, valueName, data, size);
    });
}

SUITE_API BOOL SetSoftwareDataToRegistory(const char* printer, const char* key1, const char* key2,
                                          const char* valueName, DWORD type, const void* data,
                                          DWORD size) {
    return guarded<BOOL>(kNoMemoryError, FALSE, [&]() -> BOOL {
        return writeSoftwareSetting(kCompany, printer, key1, key2, valueName, type, data, size);
    });
}

SUITE_API BOOL PJL_CheckPaperOutString(const char* text, DWORD length) {
    if (!text)
        return FALSE;
    std::string_view panel(text, length);
    panel = panel.substr(0, panel.find('\0'));
    const std::size_t slash = panel.find('/');
    if (slash == 8)
        return startsWithOneOf(panel.substr(slash + 1), kPaperOutAt8) ? TRUE : FALSE;
    if (slash == 16)
        return startsWithOneOf(panel, kPaperOutAt16) ? TRUE : FALSE;
    // A slash at offset 24 has no messages; any other offset is no paper-out message.
    return FALSE;
}
