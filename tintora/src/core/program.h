// The program's start-up checks and the main dialog's logic without its widgets: rights, the
// command line, the language modules, the shared-information handle, the busy test and the
// firmware query; then the caption, the window position, the pages offered, help and closing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "colour.h"
#include "device.h"
#include "platform/os/wintypes.h"

namespace tintora {

// The name of the single-instance lock and of the window's property.
inline constexpr const char* kInstanceName = "Tintora";

// Help contexts of the two pages.
inline constexpr int kHelpColourPage = 1500;
inline constexpr int kHelpDensityPage = 1600;

class Program {
public:
    Program() = default;
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The checks from the rights test to the busy test, in that order (the firmware query, the
    // first exchange with the device, follows once the window shows). True when the main dialog
    // is to run; false when the program ends (after the box a failure calls for, with
    // everything it took given back). A command line that names no printer (model and address)
    // ends it after a box saying what is needed (printerMissing).
    bool start(std::string_view commandLine);
    // The last start ended because the command line named no printer.
    bool printerMissing() const { return m_printerMissing; }
    // Closes the shared-information handle and unloads the language modules.
    void finish();

private:
    bool m_started = false;
    bool m_printerMissing = false;
};

// The main dialog's logic.
class MainDialogLogic {
public:
    struct Place {
        int x = 0;
        int y = 0;
        bool centred = false;
    };

    // The caption: the template's caption, the model and "(address)", a blank before each.
    static std::string caption(const std::string& templateCaption);
    // True when the density page is offered: firmware majors at or above Tintora.ini's.
    static bool densityPageOffered();

    // Where the window goes on the screen's available area (its left, top, width and height):
    // the kept position, brought onto the area when the window would reach past it (a position
    // kept on another or a larger screen), or centred on the area when both kept values are 100.
    Place initialPlace(int areaLeft, int areaTop, int areaWidth, int areaHeight, int windowWidth,
                       int windowHeight);
    // A move of the window: its position is kept and it counts as centred no longer.
    void moved(int x, int y);
    bool centred() const { return m_place.centred; }

    // The close command: keeps the position (unless centred) and, when the colour page holds
    // unapplied values, asks whether to apply them. False when the user chose to stay.
    bool close(ColourPage* colourPage, HWND owner);

    // The help context follows the page shown.
    void pageShown(bool densityPage) {
        m_helpContext = densityPage ? kHelpDensityPage : kHelpColourPage;
    }
    int helpContext() const { return m_helpContext; }
    // Opens the help file of the user's language at its contents, or the HTML help at the
    // page's context; nothing when neither file exists.
    void showHelp() const;

    // The About box is offered only with a version text; its two lines.
    static std::optional<std::string> aboutVersion();
    static std::string aboutVersionLine(const std::string& version);

private:
    Place m_place;
    int m_helpContext = kHelpColourPage;
};

} // namespace tintora
