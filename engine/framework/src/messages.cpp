// The message writers of caption, status text, end of dialog and the main list.
#include "blocks.h"
#include "engine/framework.h"

namespace engine {

using detail::allocBlock;
using detail::freeBlock;

namespace {

// Appends a text message: its block (a caption or a status text) with the text and the default
// font.
template <typename Block>
bool postTextBlock(Framework& fw, Replies* replies, int code, const std::string& text) {
    auto* block = allocBlock<Block>();
    if (!block) {
        return false;
    }
    block->font = kDefaultFont;
    block->text = Framework::allocText(text);
    if (!block->text || !fw.appendMessage(replies, code, block)) {
        freeBlock(block->text);
        freeBlock(block);
        return false;
    }
    return true;
}

} // namespace

bool MainWindow::postCaption(Replies* replies) {
    if (!replies || !m_fw.m_languageModules.dialogs()) {
        return false;
    }
    return postTextBlock<ENGINE_TEXT_ITEM>(m_fw, replies, ENGINE_MSG_CAPTION,
                                           m_fw.m_hooks.captionText(m_fw));
}

bool MainWindow::postStatusText(int stringId, Replies* replies) {
    return postStatusLine(stringId == -1 ? statusLine() : m_fw.m_hooks.statusText(m_fw, stringId),
                          replies);
}

bool MainWindow::postStatusLine(const std::string& text, Replies* replies) {
    if (!replies || !m_fw.m_languageModules.dialogs()) {
        return false;
    }
    // The status text goes to the first pane (pane 0 of the zeroed block).
    return postTextBlock<ENGINE_STATUS_TEXT>(m_fw, replies, ENGINE_MSG_STATUS_TEXT, text);
}

std::string MainWindow::statusLine() {
    std::string text = m_fw.m_hooks.statusText(m_fw, -1);
    // A device list the engine did not take whole says so beside the count.
    const ItemStores::UnreadRows& unread = m_fw.m_stores.m_unread[kStoreWorking];
    if (unread.unread > 0) {
        text +=
            "; " + Settings::formatText(m_fw.m_languageModules.string(m_fw.m_build.unreadStatusId),
                                        {std::to_string(unread.deviceRows),
                                         std::to_string(unread.deviceRows - unread.unread),
                                         std::to_string(unread.unread)});
    }
    return text;
}

bool MainWindow::postEndDialog(Replies* replies, int result) {
    if (!replies || result == -1) {
        return false;
    }
    auto* end = allocBlock<ENGINE_END_DIALOG>();
    if (!end) {
        return false;
    }
    end->result = result;
    if (!m_fw.appendMessage(replies, ENGINE_MSG_END_DIALOG, end)) {
        freeBlock(end);
        return false;
    }
    return true;
}

namespace {

bool postList(Framework& fw, Replies* replies, int code) {
    if (!replies || !fw.languageModules().dialogs()) {
        return false;
    }
    auto* definition = allocBlock<ENGINE_LIST_DEFINITION>();
    if (!definition) {
        return false;
    }
    // The rows of the list are found once for all of its cells.
    const ListRowIndex rows(fw);
    if (!fw.hooks().buildListDefinition(fw, definition) ||
        !fw.appendMessage(replies, code, definition)) {
        fw.mainWindow().freeListDefinition(definition);
        return false;
    }
    return true;
}

} // namespace

bool MainWindow::postListDefinition(Replies* replies) {
    return postList(m_fw, replies, ENGINE_MSG_LIST_DEFINE);
}

bool MainWindow::postListRefresh(Replies* replies) {
    return postList(m_fw, replies, ENGINE_MSG_LIST_REFRESH);
}

} // namespace engine
