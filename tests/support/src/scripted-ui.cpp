// UI services for tests: every call is recorded and answered from queues the test fills.
#include "testsupport/scripted-ui.h"

namespace testsupport {

using namespace platform::ui;

namespace {
// Answers the program's UI requests without showing anything. Dialog, help and browser calls
// append to a record list, and the dialogs then take the oldest answer from their own queue
// through takeFront. Nothing waits for an answer, so a test must queue its answers before the code
// under test asks. Records and answers share m_mutex, while the pending-work hook belongs to the
// whole process and has its own mutex.
template <typename T> std::optional<T> takeFront(std::deque<std::optional<T>>& queue) {
    if (queue.empty()) {
        return std::nullopt;
    }
    std::optional<T> answer = std::move(queue.front());
    queue.pop_front();
    return answer;
}
} // namespace

int ScriptedUi::messageBox(HWND owner, const std::string& text, const std::string& caption,
                           uint32_t style) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_boxes.push_back(MessageBoxCall{owner, text, caption, style});
    // An unscripted box counts as confirmed: with one answer queued, the first box gets it and the
    // second gets kIdOk.
    if (m_boxAnswers.empty()) {
        return kIdOk;
    }
    int answer = m_boxAnswers.front();
    m_boxAnswers.pop_front();
    return answer;
}

std::optional<std::string> ScriptedUi::openFileDialog(const FileDialogRequest& request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fileDialogs.push_back(request);
    // An empty queue and a queued nullopt look the same to the caller: no path was chosen.
    return takeFront(m_openAnswers);
}

std::optional<std::string> ScriptedUi::saveFileDialog(const FileDialogRequest& request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fileDialogs.push_back(request);
    return takeFront(m_saveAnswers);
}

std::optional<std::string> ScriptedUi::folderDialog(HWND owner, const std::string& title,
                                                    const std::string& folder) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Packed as a file dialog request so that open, save and folder dialogs land in one list in
    // call order, though each kind has its own answers.
    FileDialogRequest request;
    request.owner = owner;
    request.title = title;
    request.folder = folder;
    m_fileDialogs.push_back(std::move(request));
    return takeFront(m_folderAnswers);
}

bool ScriptedUi::openHelp(const std::string& page) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_help.push_back(page);
    return true;
}

bool ScriptedUi::openUrl(const std::string& url) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_urls.push_back(url);
    // The address is recorded whatever the verdict, so urls() also lists refused ones.
    return isSafeBrowserTarget(url);
}

// Runs fn on the calling thread before returning, whatever the flag says. No lock is held, so fn
// may call back into this object.
void ScriptedUi::runOnUiThread(std::function<void()> fn, bool) {
    if (fn) {
        fn();
    }
}

namespace {
std::mutex g_hookMutex;
std::function<void()> g_pendingWork;
} // namespace

// Replaces the hook for every ScriptedUi in the process; an empty function removes it.
void setPendingWorkHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_pendingWork = std::move(hook);
}

void ScriptedUi::processPendingWork() {
    std::function<void()> work;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        // Copied under the lock but run after its release, so that the hook may itself call
        // setPendingWorkHook without deadlock. It stays installed and runs again on the next call.
        work = g_pendingWork;
    }
    if (work) {
        work();
    }
}

bool ScriptedUi::isUiThread() const {
    return true;
}

void ScriptedUi::queueMessageBoxAnswer(int answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_boxAnswers.push_back(answer);
}

void ScriptedUi::queueOpenFile(std::optional<std::string> path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_openAnswers.push_back(std::move(path));
}

void ScriptedUi::queueSaveFile(std::optional<std::string> path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_saveAnswers.push_back(std::move(path));
}

void ScriptedUi::queueFolder(std::optional<std::string> path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_folderAnswers.push_back(std::move(path));
}

std::vector<ScriptedUi::MessageBoxCall> ScriptedUi::messageBoxes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_boxes;
}

std::vector<FileDialogRequest> ScriptedUi::fileDialogs() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fileDialogs;
}

std::vector<std::string> ScriptedUi::helpPages() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_help;
}

std::vector<std::string> ScriptedUi::urls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_urls;
}

// Drops unused answers as well as records; the pending-work hook stays, being outside the object.
void ScriptedUi::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_boxAnswers.clear();
    m_openAnswers.clear();
    m_saveAnswers.clear();
    m_folderAnswers.clear();
    m_boxes.clear();
    m_fileDialogs.clear();
    m_help.clear();
    m_urls.clear();
}

} // namespace testsupport
