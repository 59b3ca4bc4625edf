// The program's one link to the Qt pieces every windowed program of the suite shares: the font
// set-up beside the window system's, the Qt implementation of the UI services (message boxes,
// help pages, work for the UI thread) and the single-instance lock with its local socket. Nothing
// else of the program names them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/services.h"

namespace velmora::app::host {

// Reads the font configuration on a thread of its own while the program connects to the window
// system: called before the QApplication is made; the thread is joined when the handle goes.
std::shared_ptr<void> setUpFonts();

// The Qt UI services; the thread that calls this runs the windows.
std::unique_ptr<platform::ui::UiServices> makeUiServices();

// The single-instance rule of the menu-setting program: one instance per printer port (the port
// lock), and a second start for the port raises the first only when the first works with the
// same printer and port (the instance name names both).
class InstanceGuard {
public:
    InstanceGuard();
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    // Takes the port lock. False when another instance of the user works with the port; that
    // instance has then been asked to come forward when it carries instanceName and listens.
    bool acquire(const std::string& portLock, const std::string& instanceName);
    // Listens for later starts of the same printer and port; raise runs on the UI thread.
    bool listen(std::function<void()> raise);
    void release();

    // The socket a running instance listens on for later starts (for tests of the program).
    static std::string socketPath(const std::string& instanceName);

private:
    struct Locks;
    std::unique_ptr<Locks> m_locks;
};

} // namespace velmora::app::host
