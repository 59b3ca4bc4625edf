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

bool Framework::postCaption(Replies* replies) {
    if (!replies || !m_dialogModule) {
        return false;
    }
    return postTextBlock<ENGINE_TEXT_ITEM>(*this, replies, ENGINE_MSG_CAPTION,
                                           m_hooks.captionText(*this));
}

bool Framework::postStatusText(int stringId, Replies* replies) {
    return postStatusLine(stringId == -1 ? statusLine() : m_hooks.statusText(*this, stringId),
                          replies);
}

bool Framework::postStatusLine(const std::string& text, Replies* replies) {
    if (!replies || !m_dialogModule) {
        return false;
    }
    // The status text goes to the first pane (pane 0 of the zeroed block).
    return postTextBlock<ENGINE_STATUS_TEXT>(*this, replies, ENGINE_MSG_STATUS_TEXT, text);
}

std::string Framework::statusLine() {
    std::string text = m_hooks.statusText(*this, -1);
    // A device list the engine did not take whole says so beside the count.
    const UnreadRows& unread = m_unread[kStoreWorking];
    if (unread.unread > 0) {
        text += "; " + formatText(loadString(m_build.unreadStatusId),
                                  {std::to_string(unread.deviceRows),
                                   std::to_string(unread.deviceRows - unread.unread),
                                   std::to_string(unread.unread)});
    }
    return text;
}

bool Framework::postEndDialog(Replies* replies, int result) {
    if (!replies || result == -1) {
        return false;
    }
    auto* end = allocBlock<ENGINE_END_DIALOG>();
    if (!end) {
        return false;
    }
    end->result = result;
    if (!appendMessage(replies, ENGINE_MSG_END_DIALOG, end)) {
        freeBlock(end);
        return false;
    }
    return true;
}

namespace {

bool postList(Framework& fw, Replies* replies, int code) {
    if (!replies || !fw.dialogModule()) {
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
        fw.freeListDefinition(definition);
        return false;
    }
    return true;
}

} // namespace

bool Framework::postListDefinition(Replies* replies) {
    return postList(*this, replies, ENGINE_MSG_LIST_DEFINE);
}

bool Framework::postListRefresh(Replies* replies) {
    return postList(*this, replies, ENGINE_MSG_LIST_REFRESH);
}

} // namespace engine
