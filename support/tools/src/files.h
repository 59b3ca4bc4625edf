// File-system facts shared by the file helpers and the system services.
#pragma once

#include "tools/types.h"

namespace tools {

// The DRIVE_* kind of the file system that holds path (DRIVE_NO_ROOT_DIR when it does not
// exist): remote for network file systems, RAM disk for tmpfs and ramfs, CD-ROM for ISO 9660 and
// UDF, removable for a block device that says so, fixed otherwise.
UINT driveTypeOf(const char* path);

} // namespace tools
