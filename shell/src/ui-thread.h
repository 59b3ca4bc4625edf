// The one way other threads reach the thread that runs the windows: work is queued to a bridge
// object that lives on the UI thread; a caller that waits blocks until the UI thread has run it
// (in its main loop or in the loop of a modal dialog).
#pragma once

#include <functional>

class QObject;

namespace shell::uithread {

// Creates the bridge on the calling thread, which becomes the UI thread (once; later calls keep
// the first).
void attach();
// The bridge, or null before attach.
QObject* bridge();
// True on the UI thread.
bool isCurrent();
// Runs fn on the UI thread: at once on it, else queued; wait blocks until it has run. Nothing
// runs when the bridge does not exist.
void run(std::function<void()> fn, bool wait);
// On the UI thread: runs the work other threads queued (their waits end). Elsewhere: nothing.
void processPending();

} // namespace shell::uithread
