// UI services for the setup engine's tests: message boxes and dialogs as the scripted services
// answer them, and work for the user-interface thread queued until the test's own thread (the
// thread that made the object) runs it, as a host's event loop would.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "testsupport/scripted-ui.h"

namespace setuptest {

class QueuedUi final : public platform::ui::UiServices {
public:
    QueuedUi();

    int messageBox(HWND owner, const std::string& text, const std::string& caption,
                   uint32_t style) override {
        return scripted.messageBox(owner, text, caption, style);
    }
    std::optional<std::string> openFileDialog(const platform::ui::FileDialogRequest& r) override {
        return scripted.openFileDialog(r);
    }
    std::optional<std::string> saveFileDialog(const platform::ui::FileDialogRequest& r) override {
        return scripted.saveFileDialog(r);
    }
    std::optional<std::string> folderDialog(HWND owner, const std::string& title,
                                            const std::string& folder) override {
        return scripted.folderDialog(owner, title, folder);
    }
    bool openHelp(const std::string& page) override { return scripted.openHelp(page); }
    bool openUrl(const std::string& url) override { return scripted.openUrl(url); }
    void runOnUiThread(std::function<void()> fn, bool wait) override;
    bool isUiThread() const override { return std::this_thread::get_id() == m_uiThread; }
    void processPendingWork() override { runPending(); }

    // Runs the queued work on the calling (user-interface) thread; the number of items run.
    int runPending();
    // Runs queued work until the condition holds or the time-out passes; true when it held.
    bool runUntil(const std::function<bool()>& condition,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Work items queued and not run yet.
    size_t pending() const;

    testsupport::ScriptedUi scripted;

private:
    std::thread::id m_uiThread;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_queue;
};

} // namespace setuptest
