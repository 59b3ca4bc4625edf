// The language module format. A language module is a shared library in the suite folder
// (lib<name in lower case>.so, the name the loader rule gives "BrisoltStrResENU.dll") that holds
// nothing but data: one exported object LANGLOAD_MODULE named VQLanguageModule that lists its
// resources. The build generates its source from the string tables and dialog templates of
// resources/lang (see resources/lang/README.md); langload reads it through these structures.
#pragma once

#include "platform/os/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LANGLOAD_MODULE_SYMBOL "VQLanguageModule"
#define LANGLOAD_MODULE_MAGIC 0x4D4C5156u // "VQLM"
#define LANGLOAD_MODULE_VERSION 1u

// Resource types, numbered as the resource types they stand in for.
#define LANGLOAD_TYPE_MENU 4
#define LANGLOAD_TYPE_DIALOG 5
#define LANGLOAD_TYPE_STRING 6
#define LANGLOAD_TYPE_VERSION 16

// One control of a dialog template: a widget carrying the integer property ctrlId.
typedef struct VQ_DIALOG_CONTROL {
    int ctrlId;             // the control id the engines name
    const char* className;  // the widget's class ("QPushButton", "QLineEdit", ...)
    const char* objectName; // the widget's object name in the template
} VQ_DIALOG_CONTROL;

// One resource of a module.
typedef struct LANGLOAD_RESOURCE {
    WORD type;          // LANGLOAD_TYPE_*
    WORD id;            // string id or dialog template (page) id
    WORD language;      // language identifier (0x409 English)
    WORD reserved;      // 0
    const char* data;   // string: the UTF-8 text; dialog: the template's Qt Designer UI XML;
                        // NUL-terminated in both cases
    DWORD size;         // bytes of data without the NUL
    DWORD controlCount; // dialog: entries in controls; otherwise 0
    const VQ_DIALOG_CONTROL* controls; // dialog: its controls in template order; else NULL
} LANGLOAD_RESOURCE;

// The module: resources sorted by type, then id, then language; (type, id, language) unique.
typedef struct LANGLOAD_MODULE {
    DWORD magic;   // LANGLOAD_MODULE_MAGIC
    DWORD version; // LANGLOAD_MODULE_VERSION
    DWORD resourceCount;
    const LANGLOAD_RESOURCE* resources;
} LANGLOAD_MODULE;

#ifdef __cplusplus
}
#endif
