// Reading, placing and saving the main window's rectangle.
#include "placement.h"

#include <QGuiApplication>
#include <QScreen>

#include "tools/ini.h"

namespace shell {

namespace {

// Converts between the stored placement and a window rectangle, on a display whose top left corner
// is taken as 0, 0. placeWindow goes from stored values to a rectangle, and placementToSave goes
// back or reports that nothing needs storing. The pair 100, 100 is a mark for centring in both,
// not a position.
constexpr const char* kSection = "Common_Info";
constexpr int kCentredMark = 100;
constexpr int kDefaultSize = 600;

int centred(int display, int size) {
    // On a width of 1920 a size of 600 starts at 960 - 300 = 660. On 480 the result would be -60
    // and becomes 0.
    int value = display / 2 - size / 2;
    return value < 0 ? 0 : value;
}

// True when start + size - 1 lies past the display, compared without sign (a negative start or
// size counts as past it).
bool pastDisplay(int start, int size, int display) {
    return static_cast<unsigned>(start + size - 1) > static_cast<unsigned>(display);
}

} // namespace

StoredPlacement readPlacement(const char* iniFile) {
    StoredPlacement p;
    p.width = GetFileValueInt(iniFile, kSection, "WindowSize_H", p.width);
    p.height = GetFileValueInt(iniFile, kSection, "WindowSize_V", p.height);
    p.left = GetFileValueInt(iniFile, kSection, "WindowPos_Left", p.left);
    p.top = GetFileValueInt(iniFile, kSection, "WindowPos_Top", p.top);
    return p;
}

bool writePlacement(const char* iniFile, const StoredPlacement& p) {
    // The chain stops at the first write that fails; keys written before it keep their new values.
    return WriteFileValueInt(iniFile, kSection, "WindowPos_Top", p.top) &&
           WriteFileValueInt(iniFile, kSection, "WindowPos_Left", p.left) &&
           WriteFileValueInt(iniFile, kSection, "WindowSize_H", p.width) &&
           WriteFileValueInt(iniFile, kSection, "WindowSize_V", p.height);
}

QRect placeWindow(const StoredPlacement& stored, QSize display) {
    const int w = display.width();
    const int h = display.height();
    int width = stored.width;
    int height = stored.height;
    int left = stored.left;
    int top = stored.top;
    if (left == kCentredMark && top == kCentredMark) {
        left = centred(w, width);
        top = centred(h, height);
    } else {
        // Each axis is judged alone, and a stored 0 also leads to centring. Left 1500 with width
        // 600 ends at 2099, past 1920, so it becomes 660.
        if (left <= 0 || pastDisplay(left, width, w)) {
            left = centred(w, width);
        }
        if (top <= 0 || pastDisplay(top, height, h)) {
            top = centred(h, height);
        }
    }
    // Checked again after centring: a width of 2000 on 1920 starts at 0 and is still too wide, so
    // it becomes 1920.
    if (pastDisplay(left, width, w)) {
        width = w;
    }
    if (pastDisplay(top, height, h)) {
        height = h;
    }
    return QRect(left, top, width, height);
}

std::optional<StoredPlacement> placementToSave(const StoredPlacement& stored, const QRect& restored,
                                               QSize display) {
    StoredPlacement now;
    now.left = restored.left();
    now.top = restored.top();
    now.width = restored.width() != 0 ? restored.width() : kDefaultSize;
    now.height = restored.height() != 0 ? restored.height() : kDefaultSize;
    bool centredDefault = stored.left == kCentredMark && stored.top == kCentredMark;
    bool sameSize = stored.width == now.width && stored.height == now.height;
    // At left 660 and width 600 the middle is 960, half of 1920. Saving nothing then keeps the
    // 100, 100 mark, so the next start centres again, even on another display size.
    bool stillCentred = now.left + now.width / 2 == display.width() / 2 &&
                        now.top + now.height / 2 == display.height() / 2;
    if (centredDefault && sameSize && stillCentred) {
        return std::nullopt;
    }
    return now;
}

QSize usableDisplaySize() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr || screen->geometry().isEmpty()) {
        return QSize(640, 480);
    }
    return screen->geometry().size();
}

} // namespace shell
