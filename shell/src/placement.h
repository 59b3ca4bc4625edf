// The saved position and size of the main window, in [Common_Info] of the shell's INI file
// (Corvane.ini or Brisolt.ini in the suite folder): WindowPos_Left, WindowPos_Top, WindowSize_H
// (the width) and WindowSize_V (the height). Left and top both 100 mean "centred on the
// display", as does a missing file. Positions and sizes are in the display's logical pixels.
#pragma once

#include <QRect>
#include <QSize>

#include <optional>

namespace shell {

struct StoredPlacement {
    int left = 100;
    int top = 100;
    int width = 600;
    int height = 600;
};

// The stored placement (defaults for a missing file or key).
StoredPlacement readPlacement(const char* iniFile);
// Writes the four keys (top, left, width, height, in that order); false when the file or its
// [Common_Info] section is missing.
bool writePlacement(const char* iniFile, const StoredPlacement& placement);

// Where the window opens on a display of the given size: centred for the stored 100/100; a
// window that would not fit is centred (and a negative result is 0) and shrunk to the display.
QRect placeWindow(const StoredPlacement& stored, QSize display);
// What to store for the window's restored rectangle; nothing when the stored placement is the
// centred default and the window is unchanged and still centred.
std::optional<StoredPlacement> placementToSave(const StoredPlacement& stored, const QRect& restored,
                                               QSize display);

// The size of the display the main window opens on (640 x 480 when it cannot be told).
QSize usableDisplaySize();

} // namespace shell
