// The message writers of caption, status text, end of dialog and the main list.
#include "blocks.h"
#include "engine/framework.h"

namespace engine {

using detail::allocBlock;
using detail::freeBlock;

bool Framework::postCaption(Replies* replies) {
    if (!replies || !m_dialogModule) {
        return false;
    }
    auto* item = allocBlock<ENGINE_TEXT_ITEM>();
    if (!item) {
        return false;
    }
    item->font = kDefaultFont;
    item->text = allocText(m_hooks.captionText(*this));
    if (!item->text || !appendMessage(replies, ENGINE_MSG_CAPTION, item)) {
        freeBlock(item->text);
        freeBlock(item);
        return false;
    }
    return true;
}

bool Framework::postStatusText(int stringId, Replies* replies) {
    if (!replies || !m_dialogModule) {
        return false;
    }
    auto* status = allocBlock<ENGINE_STATUS_TEXT>();
    if (!status) {
        return false;
    }
    status->pane = 0;
    status->font = kDefaultFont;
    status->text = allocText(m_hooks.statusText(*this, stringId));
    if (!status->text || !appendMessage(replies, ENGINE_MSG_STATUS_TEXT, status)) {
        freeBlock(status->text);
        freeBlock(status);
        return false;
    }
    return true;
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
