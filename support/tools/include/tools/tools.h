// The utility library Tools: every exported interface in one include.
#pragma once

#include "tools/csv.h"
#include "tools/diagnostics.h"
#include "tools/ini.h"
#include "tools/memory.h"
#include "tools/pjl.h"
#include "tools/semaphore.h"
#include "tools/system.h"
#include "tools/text.h"
#include "tools/types.h"

#if __has_include("tools/printer-lookup.h")
#include "tools/printer-lookup.h"
#endif
