// One-shot timers of the shell's windows (the delayed context menu, the end of a progress step):
// a table of 32 slots. A timer belongs to its window: it dies with it and never fires for a
// window that is gone.
#pragma once

#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>

namespace shell {

class ShellTimers {
public:
    static constexpr int kSlots = 32;

    static ShellTimers& instance();

    // Runs fn once, on the UI thread, after ms milliseconds, unless the window is destroyed or
    // the timer killed first. The slot used; -1 when every slot is taken (nothing is set).
    int set(QObject* window, std::function<void()> fn, int ms);
    // Kills the timer of a slot (-1: every slot) when it belongs to window (null: any window).
    void kill(QObject* window, int slot);
    // Slots in use.
    int pending() const;

private:
    std::array<QPointer<QTimer>, kSlots> m_slots;
};

} // namespace shell
