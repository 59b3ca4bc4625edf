// A tiny module that the loader tests open by name from the suite folder.
#include "platform/os/export.h"

SUITE_API int PlatformTestModAnswer() {
    return 42;
}
