// A scripted engine for the shell's tests. EngineDllAcc hands every request to the handler a test
// installs with FakeEngine_SetHandler. Without a handler it plays a small engine of its own, for
// the tests that run the programs: a caption at request 0, a list of two rows at request 5, a log
// line "<pid> <request>" per request in the file SHELL_FAKE_ENGINE_LOG names, and 1 for every
// request.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/protocol.h"
#include "tools/memory.h"

extern "C" {
// The parameters are those of EngineDllAcc with the installed context put first, so a static
// member function can serve as the handler and find its object through the context.
typedef int (*FAKE_ENGINE_HANDLER)(void* context, HWND owner, int request, void* param,
                                   void** replies, ENGINE_CALLBACK callback);
SUITE_API void FakeEngine_SetHandler(FAKE_ENGINE_HANDLER handler, void* context);
}

namespace {

std::atomic<FAKE_ENGINE_HANDLER> g_handler{nullptr};
std::atomic<void*> g_context{nullptr};

// The file is opened for appending and closed again on each call, so the line is written out
// before the request is answered, and several processes can add to one file, told apart by their
// pid. An unset or empty variable turns the log off, and a file that does not open is skipped.
void logRequest(int request) {
    const char* path = std::getenv("SHELL_FAKE_ENGINE_LOG");
    if (path == nullptr || *path == '\0') {
        return;
    }
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%d %d\n", int(::getpid()), request);
        std::fclose(file);
    }
}

char* textBlock(const char* text) {
    auto* block = static_cast<char*>(GlobalAllocEx(GMEM_ZEROINIT, ENGINE_TEXT_SIZE));
    if (block != nullptr) {
        // The block starts zeroed and at most ENGINE_TEXT_SIZE - 1 characters are copied, so the
        // last byte stays zero and even a shortened text is terminated.
        std::strncpy(block, text, ENGINE_TEXT_SIZE - 1);
    }
    return block;
}

void append(void** replies, int code, void* data) {
    ENGINE_MESSAGE message = {0, code, data};
    AllocHeapAreaAndSetData(reinterpret_cast<HEAPMNGR_HEAD**>(replies), &message, sizeof message);
}

void postCaption(void** replies) {
    auto* caption =
        static_cast<ENGINE_TEXT_ITEM*>(GlobalAllocEx(GMEM_ZEROINIT, sizeof(ENGINE_TEXT_ITEM)));
    caption->text = textBlock("Fake engine");
    caption->font.fontMode = ENGINE_FONT_KEEP;
    append(replies, ENGINE_MSG_CAPTION, caption);
}

void postList(void** replies) {
    auto* list = static_cast<ENGINE_LIST_DEFINITION*>(
        GlobalAllocEx(GMEM_ZEROINIT, sizeof(ENGINE_LIST_DEFINITION)));
    list->redefineColumns = 1;
    list->columnCount = 1;
    list->columns =
        static_cast<ENGINE_LIST_COLUMN*>(GlobalAllocEx(GMEM_ZEROINIT, sizeof(ENGINE_LIST_COLUMN)));
    list->columns[0].title = textBlock("Device");
    list->columns[0].mask =
        ENGINE_LVCF_TEXT | ENGINE_LVCF_WIDTH | ENGINE_LVCF_FMT | ENGINE_LVCF_SUBITEM;
    list->columns[0].width = 200;
    list->rowCount = 2;
    // This is an array of pointers: each row and its cells are blocks of their own, which
    // freeMessage has to free one by one.
    list->rows = static_cast<ENGINE_LIST_ROW**>(GlobalAllocEx(GMEM_ZEROINIT, 2 * sizeof(void*)));
    // The shell shows rows last first, so "First device" comes out on top.
    const char* names[2] = {"Second device", "First device"};
    for (int r = 0; r < 2; ++r) {
        auto* row =
            static_cast<ENGINE_LIST_ROW*>(GlobalAllocEx(GMEM_ZEROINIT, sizeof(ENGINE_LIST_ROW)));
        row->mask = ENGINE_LVIF_TEXT | ENGINE_LVIF_IMAGE;
        row->image = r;
        row->cells =
            static_cast<ENGINE_TEXT_ITEM*>(GlobalAllocEx(GMEM_ZEROINIT, sizeof(ENGINE_TEXT_ITEM)));
        row->cells[0].text = textBlock(names[r]);
        row->cells[0].font.fontMode = ENGINE_FONT_KEEP;
        list->rows[r] = row;
    }
    list->style = ENGINE_LVS_REPORT;
    append(replies, ENGINE_MSG_LIST_REFRESH, list);
}

// Undoes postCaption and postList. Inner blocks go before the block that holds their pointers,
// since the pointers are read from it. Index 0 is enough for titles and cells because postList
// makes one column; another kind of reply would need its own branch here, or its blocks would stay
// allocated.
void freeMessage(const ENGINE_MESSAGE& message) {
    if (message.code == ENGINE_MSG_CAPTION) {
        auto* caption = static_cast<ENGINE_TEXT_ITEM*>(message.data);
        GlobalFreeEx(caption->text);
        GlobalFreeEx(caption);
    } else if (message.code == ENGINE_MSG_LIST_REFRESH) {
        auto* list = static_cast<ENGINE_LIST_DEFINITION*>(message.data);
        GlobalFreeEx(list->columns[0].title);
        GlobalFreeEx(list->columns);
        for (int r = 0; r < list->rowCount; ++r) {
            GlobalFreeEx(list->rows[r]->cells[0].text);
            GlobalFreeEx(list->rows[r]->cells);
            GlobalFreeEx(list->rows[r]);
        }
        GlobalFreeEx(list->rows);
        GlobalFreeEx(list);
    }
}

int playOwnEngine(int request, void** replies) {
    logRequest(request);
    if (request == ENGINE_REQ_INIT) {
        postCaption(replies);
    } else if (request == ENGINE_REQ_LIST_READY) {
        postList(replies);
    } else if (request == ENGINE_REQ_RELEASE) {
        // At a release, replies leads to the list that earlier requests filled through append. The
        // loop ends when the head is null or a fetch returns 0.
        auto** list = reinterpret_cast<HEAPMNGR_HEAD**>(replies);
        ENGINE_MESSAGE message;
        while (*list != nullptr && FetchAndFreeHeapData(list, &message, sizeof message) != 0) {
            freeMessage(message);
        }
    }
    return request <= ENGINE_REQ_LAST ? 1 : 0;
}

} // namespace

extern "C" SUITE_API void FakeEngine_SetHandler(FAKE_ENGINE_HANDLER handler, void* context) {
    // The context is stored before the handler, so a thread that sees a newly installed handler
    // also sees the context stored for it.
    g_context.store(context);
    g_handler.store(handler);
}

extern "C" SUITE_API int EngineDllAcc(HWND owner, int request, void* param, void** replies,
                                      ENGINE_CALLBACK callback) {
    if (replies == nullptr) {
        return 0;
    }
    // Loaded once into a local, so the null test and the call use the same pointer even if another
    // thread changes the handler in between.
    if (FAKE_ENGINE_HANDLER handler = g_handler.load()) {
        return handler(g_context.load(), owner, request, param, replies, callback);
    }
    return playOwnEngine(request, replies);
}
