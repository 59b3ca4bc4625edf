// UI services for tests: every call is recorded; answers come from queues the test fills.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/services.h"

namespace testsupport {

using platform::ui::FileDialogRequest;

// Test services: every call is recorded; answers come from queues the test fills (message boxes
// default to kIdOk, dialogs to cancel when their queue is empty); UI work runs at once.
class ScriptedUi final : public platform::ui::UiServices {
public:
    struct MessageBoxCall {
        HWND owner;
        std::string text;
        std::string caption;
        uint32_t style;
    };

    int messageBox(HWND owner, const std::string& text, const std::string& caption,
                   uint32_t style) override;
    std::optional<std::string> openFileDialog(const FileDialogRequest& request) override;
    std::optional<std::string> saveFileDialog(const FileDialogRequest& request) override;
    std::optional<std::string> folderDialog(HWND owner, const std::string& title,
                                            const std::string& folder) override;
    bool openHelp(const std::string& page) override;
    bool openUrl(const std::string& url) override;
    void runOnUiThread(std::function<void()> fn, bool wait) override;
    bool isUiThread() const override;
    // Runs the process's pending-work hook (setPendingWorkHook).
    void processPendingWork() override;

    // Answers, consumed in order.
    void queueMessageBoxAnswer(int answer);
    void queueOpenFile(std::optional<std::string> path);
    void queueSaveFile(std::optional<std::string> path);
    void queueFolder(std::optional<std::string> path);

    // What was asked so far.
    std::vector<MessageBoxCall> messageBoxes() const;
    std::vector<FileDialogRequest> fileDialogs() const;
    std::vector<std::string> helpPages() const;
    std::vector<std::string> urls() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::deque<int> m_boxAnswers;
    std::deque<std::optional<std::string>> m_openAnswers, m_saveAnswers, m_folderAnswers;
    std::vector<MessageBoxCall> m_boxes;
    std::vector<FileDialogRequest> m_fileDialogs;
    std::vector<std::string> m_help, m_urls;
};

// The work the test UI services run when the code under test runs "the UI thread's pending
// work": a test host that queues worker callbacks for its UI thread installs its delivery here
// (empty: nothing). Process-wide, as the UI thread is.
void setPendingWorkHook(std::function<void()> hook);

} // namespace testsupport
