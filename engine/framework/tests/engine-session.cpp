// Another user's session with a list engine, in a process of its own, for the tests of two
// sessions on one device:
//
//   engine-session MODULE ADDRESS STEP...
//
// starts the engine module on the device at ADDRESS (model "Arvel MFP 4200"; the suite folder
// and the runtime folder are the caller's, by its environment), reads the device's list as the
// shell's first request does, and takes the steps in order (DevsimSession::step).
//
// It writes "box TEXT" for every message box shown (line ends as "\n"), then "status TEXT",
// and ends with 0; a step that cannot be taken writes "failed STEP" and ends with 1.
#include <cstdio>
#include <string>
#include <vector>

#include "devsim-session.h"
#include "tools/semaphore.h"

namespace {

std::string oneLine(std::string text) {
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
        text.replace(at, 1, "\\n");
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: engine-session MODULE ADDRESS STEP...\n");
        return 2;
    }
    SemaphoreControlBegin();
    int result = 0;
    {
        enginetest::DevsimSession s;
        if (!s.attach(argv[1], argv[2])) {
            std::printf("failed start\n");
            result = 1;
        }
        for (int i = 3; i < argc && result == 0; ++i) {
            if (!s.step(argv[i])) {
                std::printf("failed %s\n", argv[i]);
                result = 1;
            }
        }
        for (const std::string& text : s.boxTexts()) {
            std::printf("box %s\n", oneLine(text).c_str());
        }
        std::printf("status %s\n", oneLine(s.status).c_str());
    }
    SemaphoreControlEnd();
    std::fflush(stdout);
    return result;
}
