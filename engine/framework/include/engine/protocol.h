// The engine protocol between a host shell (Corvane, Brisolt) and an engine library: the one
// export EngineDllAcc, its request codes, the message record and the data block of every
// message code, and the request-7 user-interface event record.
//
// Layouts. Records that carry pointers stay inside one process; they keep the field order of the
// 32-bit protocol with native pointer sizes (on x86-64 a pointer field is 8 bytes and aligned to
// 8). The user-interface event record carries no pointer and keeps its byte offsets exactly.
//
// Ownership. Every data block, and every text or array a block points to, is a zero-filled Tools
// tracked block (GlobalAllocEx with GMEM_ZEROINIT) owned by the engine; texts are 512-byte
// blocks. The shell reads a block while it delivers the message and copies what it keeps; it may
// rewrite the text buffers in place (a text conversion inside the same 512 bytes) but never frees
// or keeps a block. The engine frees the blocks of a reply list at request 11 and the blocks of a
// message it delivered through the callback as soon as the callback returned.
//
// Threads. Only the shell's user-interface thread calls EngineDllAcc. An engine's worker reaches
// the shell only through the callback, which returns after the user-interface thread has handled
// the message.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/os/export.h"
#include "platform/os/wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifndef SUITE_HAVE_COLORREF
#define SUITE_HAVE_COLORREF
typedef uint32_t COLORREF; // 0x00BBGGRR
#endif

// ---- Entry point --------------------------------------------------------------------------------

// The name under which every engine library exports its entry point.
#define ENGINE_ENTRY_NAME "EngineDllAcc"

// The shell's callback: the three words of one ENGINE_MESSAGE, by value, in record order. The shell
// has delivered the message when it returns; the engine ignores the result.
typedef int (*ENGINE_CALLBACK)(int reserved, int code, void* data);

// The entry point of an engine library.
//   owner:    the window of the caller (owner of every message box the engine shows); NULL keeps
//             the owner stored before.
//   request:  ENGINE_REQ_* below.
//   param:    per request (table below).
//   replies:  the address of the shell's reply variable. The shell sets it to NULL before each
//             request; the engine leaves it NULL or makes it the head of a Tools record list
//             (HEAPMNGR_HEAD*) of ENGINE_MESSAGE records in delivery order. After request 11 it
//             is NULL again. A NULL replies address is refused with 0 before anything is stored.
//   callback: stored at every call (NULL too) and used for every immediate delivery until the
//             next call.
// Result: per request; the shell sends request 11 with the same param after every request that
// answered nonzero.
typedef int (*ENGINE_DLL_ACC)(HWND owner, int request, void* param, void** replies,
                              ENGINE_CALLBACK callback);

// The export itself, as each engine library defines it (the shell binds it by ENGINE_ENTRY_NAME).
SUITE_API int EngineDllAcc(HWND owner, int request, void* param, void** replies,
                           ENGINE_CALLBACK callback);

// ---- Requests (shell to engine) -----------------------------------------------------------------

enum ENGINE_REQUEST {
    ENGINE_REQ_INIT = 0,           // param char[512] command line; nonzero: engine ready
    ENGINE_REQ_TERMINATE = 1,      // param NULL; always 1
    ENGINE_REQ_QUERY_CLOSE = 2,    // param NULL; 1 close, 0 stay
    ENGINE_REQ_RESERVED3 = 3,      // never sent; 0
    ENGINE_REQ_RESERVED4 = 4,      // never sent; 0
    ENGINE_REQ_LIST_READY = 5,     // param NULL; the engine answers with a list refresh
    ENGINE_REQ_REFRESH_PAGE = 6,   // param int* page id; 0 for NULL, else 1
    ENGINE_REQ_UI_EVENT = 7,       // param ENGINE_UI_EVENT* (a buffer of ENGINE_UI_EVENT_SIZE)
    ENGINE_REQ_FRAME_READY = 8,    // param NULL; the first device read or discovery; 1
    ENGINE_REQ_ACTIVATE = 9,       // param int*: ENGINE_ACTIVATE_ACTIVE or _INACTIVE; 1
    ENGINE_REQ_DIALOG_CLOSED = 10, // param NULL; 1
    ENGINE_REQ_RELEASE = 11,       // param of the request released; 1, 0 for a NULL replies
};

#define ENGINE_REQ_LAST ENGINE_REQ_RELEASE
#define ENGINE_COMMAND_LINE_SIZE 512 // bytes of the request-0 buffer, ANSI text

enum ENGINE_ACTIVATION {
    ENGINE_ACTIVATE_ACTIVE = 1,   // the main window became active
    ENGINE_ACTIVATE_INACTIVE = 2, // it became inactive
};

// ---- Messages (engine to shell) -----------------------------------------------------------------

enum ENGINE_MESSAGE_CODE {
    ENGINE_MSG_RESERVED_00 = 0x10000,
    ENGINE_MSG_RESERVED_01 = 0x10001,
    ENGINE_MSG_RESERVED_02 = 0x10002,
    ENGINE_MSG_RESERVED_03 = 0x10003,
    ENGINE_MSG_RESERVED_04 = 0x10004,
    ENGINE_MSG_LIST_DEFINE = 0x10005,   // ENGINE_LIST_DEFINITION (at initialisation)
    ENGINE_MSG_LIST_REFRESH = 0x10006,  // ENGINE_LIST_DEFINITION (content, group or columns)
    ENGINE_MSG_MENU_BAR = 0x10007,      // ENGINE_MENU_BAR
    ENGINE_MSG_POPUP_MENU = 0x10008,    // ENGINE_POPUP_MENU (items array of its own)
    ENGINE_MSG_TOOLBAR_STATE = 0x10009, // ENGINE_TOOLBAR_STATE (no engine sends it)
    ENGINE_MSG_CAPTION = 0x1000A,       // ENGINE_TEXT_ITEM, text 512 bytes
    ENGINE_MSG_STATUS_TEXT = 0x1000B,   // ENGINE_STATUS_TEXT, text 512 bytes
    ENGINE_MSG_OPEN_DIALOG = 0x1000C,   // ENGINE_DIALOG: open a page as a modal dialog
    ENGINE_MSG_RESERVED_0D = 0x1000D,
    ENGINE_MSG_UPDATE_DIALOG = 0x1000E, // ENGINE_DIALOG with the affected controls
    ENGINE_MSG_END_DIALOG = 0x1000F,    // ENGINE_END_DIALOG: end the top dialog
    ENGINE_MSG_RESERVED_10 = 0x10010,
    ENGINE_MSG_GET_MAIN_WINDOW = 0x10011, // HWND*: the shell stores its main window there
    ENGINE_MSG_CLOSE = 0x10012,           // no data (NULL): the shell closes the main window
    ENGINE_MSG_LAUNCH_STATE = 0x10013,    // ENGINE_LAUNCH_STATE (setup engine only)
};

#define ENGINE_MSG_FIRST ENGINE_MSG_RESERVED_00
#define ENGINE_MSG_LAST ENGINE_MSG_LAUNCH_STATE

// One message: {reserved, code, data}, 12 bytes in the 32-bit protocol and 16 on x86-64 (the
// pointer is native). An item of the reply list (a record of exactly sizeof(ENGINE_MESSAGE) bytes)
// and the three arguments of the callback.
typedef struct ENGINE_MESSAGE {
    int32_t reserved; // written as 0; no reader looks at it
    int32_t code;     // ENGINE_MSG_*
    void* data;       // the data block of the code, or NULL
} ENGINE_MESSAGE;

// ---- Texts and fonts ----------------------------------------------------------------------------

#define ENGINE_TEXT_SIZE 512 // bytes of every text block

// Font modes: ENGINE_FONT_KEEP keeps the control's font; any other value asks for a font of the
// control's present height with the three flags.
#define ENGINE_FONT_KEEP 9
// The colours the engines write for the system window-text and window colours; carried, never
// applied by the shell.
#define ENGINE_COLOR_WINDOWTEXT 0x00000000u
#define ENGINE_COLOR_WINDOW 0x00FFFFFFu

// The font block: six 32-bit words, wherever a record names one.
typedef struct ENGINE_FONT {
    int32_t fontMode;   // ENGINE_FONT_KEEP or another mode
    COLORREF textColor; // ENGINE_COLOR_WINDOWTEXT
    COLORREF backColor; // ENGINE_COLOR_WINDOW
    BOOL bold;
    BOOL italic;
    BOOL underline;
} ENGINE_FONT;

// A text with its font: the caption, dialog texts, list cells, combo and list-box items.
typedef struct ENGINE_TEXT_ITEM {
    char* text; // 512-byte block, or NULL (no text to set)
    ENGINE_FONT font;
} ENGINE_TEXT_ITEM;

// Data of ENGINE_MSG_STATUS_TEXT.
typedef struct ENGINE_STATUS_TEXT {
    int32_t pane; // 0: show the text in status pane 0; other: a progress step in that pane
    char* text;   // 512-byte block (ANSI)
    ENGINE_FONT font;
} ENGINE_STATUS_TEXT;

// ---- Menu bar, context menu, toolbar ------------------------------------------------------------

#define ENGINE_COMMAND_FIRST 30001 // command ids of the engines' menus count up from here
#define ENGINE_NO_TOOLBAR_IMAGE (-1)

typedef struct ENGINE_MENU_ITEM ENGINE_MENU_ITEM;

// The items of a sub-menu; also the data of ENGINE_MSG_POPUP_MENU (ENGINE_POPUP_MENU).
typedef struct ENGINE_SUBMENU {
    int32_t itemCount;
    ENGINE_MENU_ITEM* items;
} ENGINE_SUBMENU;
typedef ENGINE_SUBMENU ENGINE_POPUP_MENU;

// One menu item (23 words in the 32-bit protocol).
struct ENGINE_MENU_ITEM {
    BOOL separator;
    int32_t commandId; // 30001 upward; 0 for an item that only opens a sub-menu
    BOOL systemClose;  // 1 on the exit command: the system menu's Close follows `enabled`
    BOOL hasSubMenu;
    ENGINE_SUBMENU* subMenu; // NULL when it has no items
    char* text;              // 512-byte block
    ENGINE_FONT textFont;
    char* tooltip; // 512-byte block or NULL
    ENGINE_FONT tooltipFont;
    BOOL enabled;         // 1 at creation
    int32_t toolbarImage; // index into the shell's toolbar images, -1 none
    BOOL toolbarSeparatorAfter;
    BOOL checked;
};

// One menu of the menu bar: the engine's persistent array, kept for the engine's life.
typedef struct ENGINE_MENU {
    int32_t index;           // position in the array
    ENGINE_MENU_ITEM header; // commandId -1; text = the title, or NULL for a context-only menu
    int32_t itemCount;
    ENGINE_MENU_ITEM* items;
} ENGINE_MENU;

// Data of ENGINE_MSG_MENU_BAR.
typedef struct ENGINE_MENU_BAR {
    int32_t menuCount;    // menus with a title, from the start of the array: the shell's top menus
    ENGINE_MENU* menus;   // the engine's persistent menu array
    BOOL statesOnly;      // 0: build menus, toolbar and command table; 1: only states changed
    int32_t commandCount; // entries the shell reserves for its command table
} ENGINE_MENU_BAR;

// One toolbar slot (44 bytes, no pointer).
typedef struct TOOLBAR_ENTRY {
    BOOL separator;       // 1: a separator 6 pixels wide
    int32_t commandId;    // command of the button
    int32_t reserved;     // 0
    int32_t reserved2[6]; // 0
    BOOL enabled;
    int32_t image; // index into the toolbar images
} TOOLBAR_ENTRY;

// Data of ENGINE_MSG_TOOLBAR_STATE.
typedef struct ENGINE_TOOLBAR_STATE {
    int32_t count;
    TOOLBAR_ENTRY* entries;
} ENGINE_TOOLBAR_STATE;

// ---- Lists --------------------------------------------------------------------------------------

// View styles (ENGINE_LIST_DEFINITION.style), the list-view values.
#define ENGINE_LVS_ICON 0
#define ENGINE_LVS_REPORT 1
#define ENGINE_LVS_SMALLICON 2
#define ENGINE_LVS_LIST 3
#define ENGINE_LVS_TYPEMASK 3
#define ENGINE_LVS_SINGLESEL 4
// Extended style bits.
#define ENGINE_LVS_EX_GRIDLINES 0x1u
#define ENGINE_LVS_EX_HEADERDRAGDROP 0x10u
#define ENGINE_LVS_EX_FULLROWSELECT 0x20u
// Column mask bits (ENGINE_LIST_COLUMN.mask).
#define ENGINE_LVCF_FMT 0x1u
#define ENGINE_LVCF_WIDTH 0x2u
#define ENGINE_LVCF_TEXT 0x4u
#define ENGINE_LVCF_SUBITEM 0x8u
// Column formats.
#define ENGINE_LVCFMT_LEFT 0
#define ENGINE_LVCFMT_RIGHT 1
#define ENGINE_LVCFMT_CENTER 2
// Row mask bits (ENGINE_LIST_ROW.mask) and the state the engines write.
#define ENGINE_LVIF_TEXT 0x1u
#define ENGINE_LVIF_IMAGE 0x2u
#define ENGINE_LVIF_STATE 0x8u
#define ENGINE_LVIS_STATEIMAGE_1 0x1000u
// Row images: indexes into the shell's image lists.
#define ENGINE_IMAGE_ENTRY 4
#define ENGINE_IMAGE_GROUP 5 // also the ".." row

typedef struct ENGINE_LIST_COLUMN {
    char* title; // 512-byte block
    ENGINE_FONT font;
    UINT mask;       // ENGINE_LVCF_* bits
    int32_t subItem; // number of columns before it
    int32_t format;  // ENGINE_LVCFMT_*
    int32_t width;   // pixels
} ENGINE_LIST_COLUMN;

typedef struct ENGINE_LIST_ROW {
    UINT mask;       // ENGINE_LVIF_* bits
    int32_t subItem; // 0
    int32_t image;   // ENGINE_IMAGE_* (per engine)
    UINT stateMask;
    UINT state;
    BOOL selected;           // the shell selects and focuses the row
    ENGINE_TEXT_ITEM* cells; // columnCount cells, texts 512 bytes, UTF-8
} ENGINE_LIST_ROW;

// Data of ENGINE_MSG_LIST_DEFINE and ENGINE_MSG_LIST_REFRESH, and the state block of a dialog
// list view. The shell inserts rows[rowCount - 1] first: it shows the rows last first, and an
// event naming shown row v means rows[rowCount - 1 - v].
typedef struct ENGINE_LIST_DEFINITION {
    BOOL redefineColumns; // 1: delete every item and column, create the columns anew
    int32_t columnCount;
    ENGINE_LIST_COLUMN* columns; // columnCount entries
    int32_t rowCount;
    ENGINE_LIST_ROW** rows; // rowCount pointers; NULL when rowCount is 0
    int32_t style;          // ENGINE_LVS_* view style, plus ENGINE_LVS_SINGLESEL
    DWORD extendedStyle;    // ENGINE_LVS_EX_* bits
} ENGINE_LIST_DEFINITION;

// ---- Dialogs (pages) ----------------------------------------------------------------------------

// Control kinds (ENGINE_DIALOG_CONTROL.kind); kinds 0, 9, 12 and 13 are not used.
enum ENGINE_CONTROL_KIND {
    ENGINE_CTRL_STATIC = 1,
    ENGINE_CTRL_EDIT = 2,
    ENGINE_CTRL_BUTTON = 3,
    ENGINE_CTRL_LISTVIEW = 4,
    ENGINE_CTRL_TEXT = 5, // shown exactly like ENGINE_CTRL_STATIC
    ENGINE_CTRL_COMBO = 6,
    ENGINE_CTRL_CHECK = 7,
    ENGINE_CTRL_RADIO = 8,
    ENGINE_CTRL_IPADDRESS = 10,
    ENGINE_CTRL_TAB = 11,
    ENGINE_CTRL_LISTBOX = 14,
};

// Control states (ENGINE_DIALOG_CONTROL.state).
enum ENGINE_CONTROL_STATE {
    ENGINE_CTRL_STATE_NORMAL = 0,   // shown and enabled
    ENGINE_CTRL_STATE_DISABLED = 1, // shown and disabled
    ENGINE_CTRL_STATE_HIDDEN = 2,   // hidden
};

// Page kinds of the engines' page tables.
enum ENGINE_PAGE_KIND {
    ENGINE_PAGE_MAIN = 2,
    ENGINE_PAGE_DIALOG = 4,
    ENGINE_PAGE_CHILD = 5, // a tab page; its update also updates its parent page
};

// The ids of the OK and Cancel buttons; Enter, Esc and the close box report them too.
#define ENGINE_ID_OK 1
#define ENGINE_ID_CANCEL 2
// Dialog placement: -1 centres the dialog on the main window.
#define ENGINE_DIALOG_CENTRED (-1)

// One control of a descriptor.
typedef struct ENGINE_DIALOG_CONTROL {
    int32_t controlId;
    int32_t kind;     // ENGINE_CTRL_*
    int32_t state;    // ENGINE_CTRL_STATE_*
    void* stateBlock; // per kind (below); NULL leaves the control's content unchanged
} ENGINE_DIALOG_CONTROL;

// Data of ENGINE_MSG_OPEN_DIALOG and ENGINE_MSG_UPDATE_DIALOG, and each page of a tab state block.
typedef struct ENGINE_DIALOG {
    HMODULE resources; // the engine's dialog language module (holds the template)
    int32_t pageId;    // page id = dialog template id
    int32_t x;         // offset from the main window; ENGINE_DIALOG_CENTRED
    int32_t y;         // likewise
    char* title;       // 512-byte ANSI window title, or NULL (keep the template's); open only
    ENGINE_FONT titleFont;
    int32_t controlCount;            // never 0 in a message
    ENGINE_DIALOG_CONTROL* controls; // controlCount entries in one block
    int32_t focusControlId;          // control to focus afterwards; -1 leaves the focus
    int32_t focusControlKind;        // 2 select all of an edit; 6 select a combo's text
} ENGINE_DIALOG;

// State blocks by control kind:
//   ENGINE_CTRL_STATIC, _TEXT, _BUTTON: ENGINE_TEXT_ITEM (ANSI)
//   ENGINE_CTRL_IPADDRESS: ENGINE_TEXT_ITEM, the dotted address (empty for none)
//   ENGINE_CTRL_EDIT: ENGINE_EDIT_STATE (UTF-8 text)
//   ENGINE_CTRL_COMBO: ENGINE_COMBO_STATE
//   ENGINE_CTRL_CHECK, _RADIO: ENGINE_CHECK_STATE
//   ENGINE_CTRL_TAB: ENGINE_TAB_STATE (sent only when a dialog opens)
//   ENGINE_CTRL_LISTBOX: ENGINE_LISTBOX_STATE
//   ENGINE_CTRL_LISTVIEW: ENGINE_LIST_DEFINITION with redefineColumns 1 (cells UTF-8)

typedef struct ENGINE_EDIT_STATE {
    ENGINE_TEXT_ITEM text; // UTF-8; NULL text: the edit is emptied
    int32_t limit;         // characters, -1 none
    BOOL password;         // show "*" for each character
} ENGINE_EDIT_STATE;

typedef struct ENGINE_COMBO_STATE {
    ENGINE_TEXT_ITEM text; // the current display text, selected in the list
    int32_t itemCount;
    ENGINE_TEXT_ITEM* items; // when itemCount and items are set, the shell replaces the list
} ENGINE_COMBO_STATE;

typedef struct ENGINE_CHECK_STATE {
    ENGINE_TEXT_ITEM text;
    BOOL checked;
} ENGINE_CHECK_STATE;

typedef struct ENGINE_TAB_STATE {
    int32_t pageCount;
    int32_t shownIndex;    // index of the tab shown first; always 0
    ENGINE_DIALOG** pages; // pageCount pointers, each a complete open descriptor of a child page
} ENGINE_TAB_STATE;

typedef struct ENGINE_LISTBOX_STATE {
    int32_t itemCount;
    ENGINE_TEXT_ITEM* items;
    int32_t selected; // -1 none
} ENGINE_LISTBOX_STATE;

// Data of ENGINE_MSG_END_DIALOG (4 bytes).
typedef struct ENGINE_END_DIALOG {
    int32_t result; // ENGINE_ID_OK or ENGINE_ID_CANCEL
} ENGINE_END_DIALOG;

// Data of ENGINE_MSG_LAUNCH_STATE: {0, 0, 1, state}.
#define ENGINE_LAUNCH_STARTED 2 // a tool process was started
#define ENGINE_LAUNCH_ENDED 0   // it ended
typedef struct ENGINE_LAUNCH_STATE {
    int32_t reserved1; // 0
    int32_t reserved2; // 0
    int32_t valid;     // 1
    int32_t state;     // ENGINE_LAUNCH_STARTED or ENGINE_LAUNCH_ENDED
} ENGINE_LAUNCH_STATE;

// ---- User-interface events (request 7) ----------------------------------------------------------

enum ENGINE_EVENT_KIND {
    ENGINE_EVENT_COMMAND = 0,       // menu, toolbar, accelerator, context menu: id in dialogId
    ENGINE_EVENT_CONTROL = 2,       // dialog button, combo/list-box selection, list-view change
    ENGINE_EVENT_EDIT_CHANGE = 3,   // dialog edit or IP-address text change
    ENGINE_EVENT_LIST_CLICK = 4,    // main list left button (Corvane: Up and Down keys too)
    ENGINE_EVENT_LIST_DBLCLK = 5,   // main list double click; dialog list-view activation
    ENGINE_EVENT_LIST_RCLICK = 6,   // main list right button
    ENGINE_EVENT_COLUMN_CLICK = 8,  // column header click
    ENGINE_EVENT_COLUMN_LAYOUT = 9, // column layout changed
    ENGINE_EVENT_SHORTCUT_KEY = 10, // Ctrl and a letter, Delete (Corvane) or F1: key in dialogId
};

// The key code a kind-10 record carries for the Delete key of the main list (its virtual-key
// code; the Ctrl letters are 65 to 90 and 97 to 122).
#define ENGINE_KEY_DELETE 46
// The key code of F1 (its virtual-key code), sent by both shells from the main window and from
// every engine dialog: the engine opens its help.
#define ENGINE_KEY_HELP 112

#define ENGINE_UI_EVENT_SIZE 4112    // bytes of the caller's buffer
#define ENGINE_EVENT_TEXT_SIZE 4096  // kind 2 text area
#define ENGINE_EDIT_TEXT_SIZE 1024   // kind 3 text area
#define ENGINE_LAYOUT_COLUMNS 64     // kind 9 columns in Corvane
#define ENGINE_LAYOUT_COLUMNS_ANSI 3 // kind 9 columns in Brisolt
#define ENGINE_NO_ROW (-1)           // row, index or column "none"

// The request-7 record: little-endian 32-bit fields at fixed offsets in a buffer of 4,112 bytes;
// bytes past the fields of its kind carry no meaning. Texts of kinds 2 and 3 are zero-terminated,
// ANSI in Brisolt and UTF-8 in Corvane when the engine reads them; the length is the number of
// characters the dialog read, counted before any conversion (UTF-16 units in Corvane, bytes in
// Brisolt).
typedef struct ENGINE_UI_EVENT {
    int32_t kind;      // ENGINE_EVENT_* (offset 0)
    int32_t dialogId;  // page id of the control (-1 main list); command id or key for 0 and 10
    int32_t controlId; // dialog control id (-1 main list)
    union {
        struct {
            char text[ENGINE_EVENT_TEXT_SIZE]; // offset 12
            int32_t length;                    // offset 4108
        } control;                             // ENGINE_EVENT_CONTROL
        struct {
            char text[ENGINE_EDIT_TEXT_SIZE]; // offset 12
            int32_t length;                   // offset 1036
        } edit;                               // ENGINE_EVENT_EDIT_CHANGE
        int32_t row;    // kinds 4, 5, 6: shown row (kind 5 in a dialog: first selected index)
        int32_t column; // kind 8: sub-item index of the clicked column
        struct {
            int32_t position[ENGINE_LAYOUT_COLUMNS]; // offset 12
            int32_t width[ENGINE_LAYOUT_COLUMNS];    // offset 268; 0 = unchanged
        } layout;                                    // kind 9 in Corvane
        struct {
            int32_t position[ENGINE_LAYOUT_COLUMNS_ANSI]; // offset 12
            int32_t width[ENGINE_LAYOUT_COLUMNS_ANSI];    // offset 24
        } layoutAnsi;                                     // kind 9 in Brisolt
    } data;
} ENGINE_UI_EVENT;

#ifdef __cplusplus
} // extern "C"

// Fixed layouts.
static_assert(sizeof(ENGINE_FONT) == 24, "ENGINE_FONT layout");
static_assert(sizeof(TOOLBAR_ENTRY) == 44, "TOOLBAR_ENTRY layout");
static_assert(offsetof(TOOLBAR_ENTRY, enabled) == 36, "TOOLBAR_ENTRY layout");
static_assert(sizeof(ENGINE_END_DIALOG) == 4, "ENGINE_END_DIALOG layout");
static_assert(sizeof(ENGINE_LAUNCH_STATE) == 16, "ENGINE_LAUNCH_STATE layout");
static_assert(sizeof(ENGINE_UI_EVENT) == ENGINE_UI_EVENT_SIZE, "ENGINE_UI_EVENT layout");
static_assert(offsetof(ENGINE_UI_EVENT, dialogId) == 4, "ENGINE_UI_EVENT layout");
static_assert(offsetof(ENGINE_UI_EVENT, controlId) == 8, "ENGINE_UI_EVENT layout");
static_assert(offsetof(ENGINE_UI_EVENT, data.control.text) == 12, "ENGINE_UI_EVENT layout");
static_assert(offsetof(ENGINE_UI_EVENT, data.control.length) == 4108, "ENGINE_UI_EVENT layout");
static_assert(offsetof(ENGINE_UI_EVENT, data.edit.length) == 1036, "ENGINE_UI_EVENT layout");
static_assert(offsetof(ENGINE_UI_EVENT, data.row) == 12, "ENGINE_UI_EVENT layout");
static_assert(offsetof(ENGINE_UI_EVENT, data.layout.width) == 268, "ENGINE_UI_EVENT layout");
static_assert(offsetof(ENGINE_UI_EVENT, data.layoutAnsi.width) == 24, "ENGINE_UI_EVENT layout");

// Field order with native pointers on x86-64.
#if defined(__x86_64__)
static_assert(sizeof(ENGINE_MESSAGE) == 16 && offsetof(ENGINE_MESSAGE, data) == 8,
              "ENGINE_MESSAGE layout");
static_assert(sizeof(ENGINE_TEXT_ITEM) == 32, "ENGINE_TEXT_ITEM layout");
static_assert(sizeof(ENGINE_STATUS_TEXT) == 40 && offsetof(ENGINE_STATUS_TEXT, font) == 16,
              "ENGINE_STATUS_TEXT layout");
static_assert(sizeof(ENGINE_MENU_ITEM) == 104 && offsetof(ENGINE_MENU_ITEM, subMenu) == 16 &&
                  offsetof(ENGINE_MENU_ITEM, tooltip) == 56 &&
                  offsetof(ENGINE_MENU_ITEM, enabled) == 88,
              "ENGINE_MENU_ITEM layout");
static_assert(sizeof(ENGINE_SUBMENU) == 16, "ENGINE_SUBMENU layout");
static_assert(sizeof(ENGINE_MENU) == 128 && offsetof(ENGINE_MENU, items) == 120,
              "ENGINE_MENU layout");
static_assert(sizeof(ENGINE_MENU_BAR) == 24 && offsetof(ENGINE_MENU_BAR, statesOnly) == 16,
              "ENGINE_MENU_BAR layout");
static_assert(sizeof(ENGINE_TOOLBAR_STATE) == 16, "ENGINE_TOOLBAR_STATE layout");
static_assert(sizeof(ENGINE_LIST_COLUMN) == 48, "ENGINE_LIST_COLUMN layout");
static_assert(sizeof(ENGINE_LIST_ROW) == 32 && offsetof(ENGINE_LIST_ROW, cells) == 24,
              "ENGINE_LIST_ROW layout");
static_assert(sizeof(ENGINE_LIST_DEFINITION) == 40 &&
                  offsetof(ENGINE_LIST_DEFINITION, rows) == 24 &&
                  offsetof(ENGINE_LIST_DEFINITION, extendedStyle) == 36,
              "ENGINE_LIST_DEFINITION layout");
static_assert(sizeof(ENGINE_DIALOG_CONTROL) == 24, "ENGINE_DIALOG_CONTROL layout");
static_assert(sizeof(ENGINE_DIALOG) == 80 && offsetof(ENGINE_DIALOG, title) == 24 &&
                  offsetof(ENGINE_DIALOG, controls) == 64 &&
                  offsetof(ENGINE_DIALOG, focusControlId) == 72,
              "ENGINE_DIALOG layout");
static_assert(sizeof(ENGINE_EDIT_STATE) == 40, "ENGINE_EDIT_STATE layout");
static_assert(sizeof(ENGINE_COMBO_STATE) == 48, "ENGINE_COMBO_STATE layout");
static_assert(sizeof(ENGINE_CHECK_STATE) == 40, "ENGINE_CHECK_STATE layout");
static_assert(sizeof(ENGINE_TAB_STATE) == 16, "ENGINE_TAB_STATE layout");
static_assert(sizeof(ENGINE_LISTBOX_STATE) == 24, "ENGINE_LISTBOX_STATE layout");
#endif
#endif // __cplusplus
