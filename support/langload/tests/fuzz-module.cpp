// A language module whose resource list the langload fuzz entry point fills: the same exported
// object as a generated module, writable.
#include "langload/module-format.h"
#include "platform/os/export.h"

extern "C" {
SUITE_EXPORT LANGLOAD_MODULE VQLanguageModule = {LANGLOAD_MODULE_MAGIC, LANGLOAD_MODULE_VERSION, 0,
                                                 nullptr};
}
