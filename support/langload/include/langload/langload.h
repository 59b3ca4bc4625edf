// langload: finds the language modules (string tables and dialog templates) and help files that
// suit the user's language, and looks strings and dialog templates up in them.
//
// Languages are tried in this order: the registry's LanguageID, the user's locale, the
// registry's DefaultLanguageID, each with its primary form, and US English; the registry is the
// machine store, key Software\Veririd\langload. A file-name pattern such as
// "BrisoltStrRes%s.dll" has its one "%s" replaced by each language's three-letter abbreviation,
// then by its first two letters, then by "LOC"; module names resolve by the suite's loader rule
// ("BrisoltStrResENU.dll" is libbrisoltstrresenu.so in the suite folder) and are loaded only from
// the suite folder. A pattern without "%s" names one module that holds several languages; it is
// registered in one of 8 slots and looked up language by language.
//
// Texts are UTF-8 (the suite's ANSI code page). Resource ids are 16-bit. Module loading and
// freeing belong on the user-interface thread; look-ups may run on any thread.
#pragma once

#include <stdint.h>

#include "langload/module-format.h"
#include "platform/os/export.h"
#include "platform/os/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

// The dialog procedure a caller hands to the dialog calls; the host's builder calls it.
typedef intptr_t (*VQ_DLGPROC)(HWND window, UINT message, uintptr_t wParam, intptr_t lParam);

// A dialog template as the host builds it: the UI XML (load it with QUiLoader) and the controls
// that carry a ctrlId. The pointers stay valid while the module is loaded.
typedef struct VQ_DIALOG_TEMPLATE {
    HMODULE module; // the module that holds it
    int id;         // the template id found (with a registered module: after the offset)
    WORD language;  // its language identifier
    const char* uiXml;
    DWORD uiXmlSize; // bytes, without the terminating NUL
    DWORD controlCount;
    const VQ_DIALOG_CONTROL* controls;
} VQ_DIALOG_TEMPLATE;

// Builds dialogs for VQLanguageCreateDialog* and VQLanguageDialogBox*. The host program (which
// has Qt) installs one; without it those calls find the template but create nothing.
typedef struct VQ_DIALOG_BUILDER {
    void* context;
    // Creates a modeless dialog; its window handle, or NULL.
    HWND(*createDialog)
    (void* context, HMODULE instance, const VQ_DIALOG_TEMPLATE* dialog, HWND parent,
     VQ_DLGPROC proc, intptr_t initParam);
    // Runs a modal dialog; its result, or -1 when it cannot be created.
    intptr_t (*runDialog)(void* context, HMODULE instance, const VQ_DIALOG_TEMPLATE* dialog,
                          HWND parent, VQ_DLGPROC proc, intptr_t initParam);
} VQ_DIALOG_BUILDER;

// Loads the language module for the pattern ("BrisoltDlgRes%s.dll"). A registry string value
// named like the pattern (1 to 63 bytes) replaces it, when it holds no separator, no "..", and
// no "%" other than one "%s". Result: the module, NULL when none could be loaded. Free it with
// VQFreeLanguageDLL.
SUITE_API HMODULE VQLoadLanguageDLL(const char* fileNamePattern);

// The name of the help file for the pattern ("Brisolt%s.chm") that exists in the suite folder:
// out (at least 260 bytes) receives the last name formed, a bare file name. 1 when it names an
// existing file, 0 otherwise.
SUITE_API BOOL VQGetHelpFileName(const char* fileNamePattern, char* out);

// Frees the module's slot (if any) and unloads it. 1 when it was unloaded.
SUITE_API BOOL VQFreeLanguageDLL(HMODULE module);

// Registers an already loaded multi-language module in a free slot; fileName names the module
// for its offsets in the registry. The module, or NULL when no slot is free or the module is no
// language module.
SUITE_API HMODULE VQSetMultiinfTable(HMODULE module, const char* fileName);

// Copies string id of the module into out (cut at a character boundary to outSize - 1 bytes,
// NUL-terminated). Result: bytes copied, 0 when not found or empty.
SUITE_API int VQLoadString(HMODULE module, UINT id, char* out, int outSize);

// The language modules of this suite hold no menus (engines describe their menus as data):
// always NULL.
SUITE_API void* VQLoadMenu(HMODULE module, const char* name);

// Creates a modeless dialog from template templateName (an id as MAKEINTRESOURCE, or "#<id>")
// through the host's builder. NULL when the template is missing or no builder creates it.
SUITE_API HWND VQLanguageCreateDialog(HMODULE instance, HMODULE module, const char* templateName,
                                      HWND parent, VQ_DLGPROC dialogProc);
SUITE_API HWND VQLanguageCreateDialogParam(HMODULE instance, HMODULE module,
                                           const char* templateName, HWND parent,
                                           VQ_DLGPROC dialogProc, intptr_t initParam);

// Runs a modal dialog from the template through the host's builder: its result; 0 when the
// template is not found; -1 when it cannot be created (no builder installed).
SUITE_API intptr_t VQLanguageDialogBox(HMODULE instance, HMODULE module, const char* templateName,
                                       HWND parent, VQ_DLGPROC dialogProc);
SUITE_API intptr_t VQLanguageDialogBoxParam(HMODULE instance, HMODULE module,
                                            const char* templateName, HWND parent,
                                            VQ_DLGPROC dialogProc, intptr_t initParam);

// The resource id to use for id and type (LANGLOAD_TYPE_* as MAKEINTRESOURCE): for a module
// registered with offsets the first id + offset that exists; otherwise id unchanged.
SUITE_API int VQGetLungResID(HMODULE module, UINT id, const char* resourceType);

// The resource id found for id and type (shifted by the first offset for a module registered
// with offsets), 0 when no such resource exists.
SUITE_API int VQFindFirstRes(HMODULE module, UINT id, const char* resourceType);

// Load notification kept for the export table; the slot table starts empty at load. Always 1.
SUITE_API BOOL DllEntryPoint(HMODULE module, DWORD reason, void* reserved);

// Finds dialog template templateName of the module (the look-up the dialog calls use) and fills
// out. 1 when found.
SUITE_API BOOL VQGetDialogTemplate(HMODULE module, const char* templateName,
                                   VQ_DIALOG_TEMPLATE* out);

// Installs the host's dialog builder for the process (NULL removes it); the caller keeps it
// alive while installed.
SUITE_API void VQSetDialogBuilder(const VQ_DIALOG_BUILDER* builder);

#ifdef __cplusplus
}
#endif
