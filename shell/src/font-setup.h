// The font configuration of a program, read on a thread of its own while the program connects to
// the window system.
#pragma once

#include <thread>

namespace shell {

// Started before the QApplication: Qt reads the font configuration (its files and the font caches
// it names) on the UI thread at the first text a window lays out, which is about a fifth of the
// processor time to a program's first window and waits for nothing the window system does. Read
// here beside the window system's set-up, it is there when the first window needs it; the thread
// is joined when this goes. Reads nothing where Qt's font library is not loaded.
class FontSetUp {
public:
    FontSetUp();
    ~FontSetUp();
    FontSetUp(const FontSetUp&) = delete;
    FontSetUp& operator=(const FontSetUp&) = delete;

private:
    std::thread m_thread;
};

} // namespace shell
