// Queued UI services of the setup engine's tests.
#include "queued-ui.h"

namespace setuptest {

// Remembers the constructing thread as the user-interface thread; other threads queue work under
// one mutex, and that thread runs it in order when it calls runPending or runUntil.
QueuedUi::QueuedUi() : m_uiThread(std::this_thread::get_id()) {}

void QueuedUi::runOnUiThread(std::function<void()> fn, bool wait) {
    // Work from the thread itself runs at once; waiting here would block the one thread that
    // empties the queue.
    if (isUiThread()) {
        fn();
        return;
    }
    if (!wait) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(fn));
        m_changed.notify_all();
        return;
    }
    bool done = false;
    std::unique_lock<std::mutex> lock(m_mutex);
    // Capturing by reference holds because the caller stays in wait() until done is set. The wait
    // gives up the mutex, so the item can be taken and run.
    m_queue.push_back([&] {
        fn();
        std::lock_guard<std::mutex> inner(m_mutex);
        done = true;
        m_changed.notify_all();
    });
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return done; });
}

int QueuedUi::runPending() {
    int count = 0;
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_queue.empty()) {
                return count;
            }
            fn = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Runs without the lock, so an item may queue more work, which this same loop then runs.
        fn();
        ++count;
    }
}

bool QueuedUi::runUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        runPending();
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        // Wakes at least every 20 ms even with nothing queued, as a condition may hang on
        // something outside, such as a file.
        m_changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return !m_queue.empty(); });
    }
}

size_t QueuedUi::pending() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.size();
}

} // namespace setuptest
