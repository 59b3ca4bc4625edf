/* The protocol header as a C translation unit sees it: the offsets of the event record. */
#include <stddef.h>

#include "engine/protocol.h"

_Static_assert(sizeof(ENGINE_UI_EVENT) == ENGINE_UI_EVENT_SIZE, "event size");
_Static_assert(offsetof(ENGINE_UI_EVENT, data.control.length) == 4108, "kind 2 length");
_Static_assert(offsetof(ENGINE_UI_EVENT, data.edit.length) == 1036, "kind 3 length");

size_t engineProtocolMessageSizeC(void);
size_t engineProtocolMessageSizeC(void) {
    return sizeof(ENGINE_MESSAGE) + sizeof(ENGINE_DIALOG) + sizeof(ENGINE_LIST_DEFINITION);
}
