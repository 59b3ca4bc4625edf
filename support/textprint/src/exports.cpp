// Unicode_PrintData: argument checks, the page texts from the caller's string module, and the
// two documents.
#include "textprint/textprint.h"

#include "address-list.h"
#include "layout.h"
#include "print.h"

#include "lang/ids.h"
#include "langload/langload.h"
#include "platform/os/export-guard.h"

#include <QString>

#include <cstring>

namespace textprint {
namespace {

constexpr const char* kDefaultDocumentName = "VUDIdoru";

// String ids of the page texts per kind: entry title, three headings, group title.
struct TextIds {
    UINT entryTitle;
    UINT headings[3];
    UINT groupTitle;
};
constexpr TextIds kEmailIds = {lang::kStringEmailAddressListPage,
                               {lang::kStringEmailPrintColumnNo, lang::kStringPrintColumnName,
                                lang::kStringPrintColumnEmailAddress},
                               lang::kStringGroupListPage};
constexpr TextIds kFaxIds = {lang::kStringFaxNumberListPage,
                             {lang::kStringFaxPrintColumnNo, lang::kStringPrintColumnName,
                              lang::kStringPrintColumnFaxNumber},
                             lang::kStringGroupListPage};

// A string of the module as UTF-16; empty when it does not exist.
std::u16string moduleString(HMODULE module, UINT id) {
    char text[512];
    // The returned length bounds the conversion, so a length of 0 gives an empty string whatever
    // the buffer holds.
    const int n = VQLoadString(module, id, text, sizeof text);
    return QString::fromUtf8(text, n).toStdU16String();
}

std::u16string utf16(const char* s) {
    return QString::fromUtf8(s).toStdU16String();
}

} // namespace
} // namespace textprint

SUITE_API BOOL Unicode_PrintData(HMODULE stringModule, PRINTDATA_KIND kind, short paperSize,
                                 const char* printerName, const char* data, DWORD dataLen,
                                 const char* documentName) {
    using namespace textprint;
    return platform::os::guarded<BOOL>(platform::os::kResultOnly, 0, [&]() -> BOOL {
        // Kinds from 2 up must be refused here, because the choice of string ids below takes
        // everything that is not e-mail as fax.
        if (stringModule == nullptr || printerName == nullptr || printerName[0] == '\0' ||
            data == nullptr || dataLen == 0 || kind >= 2) {
            return 0;
        }
        // The view carries the length, so the caller's data needs no terminating NUL.
        const AddressList list = parseAddressList(std::string_view(data, dataLen));
        // Returns before the queue is used, so a wrong queue name goes unnoticed when there is
        // nothing to print.
        if (list.entries.empty() && list.groups.empty()) {
            return 1;
        }
        const TextIds& ids = kind == PRINTDATA_KIND_EMAIL ? kEmailIds : kFaxIds;
        // One job serves both documents, which therefore share queue, paper size and job name.
        PrintJob job;
        job.printerName = printerName;
        job.paperSize = paperSize;
        job.documentName = documentName != nullptr && documentName[0] != '\0'
                               ? documentName
                               : kDefaultDocumentName;

        PageTexts entryTexts;
        entryTexts.titleFormat = moduleString(stringModule, ids.entryTitle);
        for (int i = 0; i < 3; ++i) {
            entryTexts.headings[i] = moduleString(stringModule, ids.headings[i]);
        }
        entryTexts.printerName = utf16(printerName);
        // Only a title and the printer name are set for the groups; their headings stay as they
        // are by default.
        PageTexts groupTexts;
        groupTexts.titleFormat = moduleString(stringModule, ids.groupTitle);
        groupTexts.printerName = entryTexts.printerName;

        // Both results are taken before they are combined, so a failed entry document does not
        // keep the groups from being tried. The calls are made even if one list is empty: a text
        // with entry lines only still reaches the second call with no groups, and that call must
        // return true for the export to give 1.
        const bool entries = printDocument(Document::Entries, list, entryTexts, job);
        const bool groups = printDocument(Document::Groups, list, groupTexts, job);
        return entries && groups ? 1 : 0;
    });
}
