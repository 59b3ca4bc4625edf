// setup_snapshot: runs the setup tool of the suite folder (VERIRID_SUITE_DIR or the built one) in
// this process until its list shows the given number of devices, each shown as ready, saves the
// window as a PNG and says where. With --stay the tool keeps running afterwards until its window
// is closed. Used by scripts/run.
//
//   setup_snapshot FILE.png [--devices N] [--stay]
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "setup-tool.h"
#include "tools/semaphore.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: setup_snapshot FILE.png [--devices N] [--stay]\n");
        return 2;
    }
    const std::string file = argv[1];
    int devices = 2;
    bool stay = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--devices") == 0 && i + 1 < argc) {
            devices = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--stay") == 0) {
            stay = true;
        }
    }
    if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    SemaphoreControlBegin();
    int rc = 0;
    {
        setuptest::SetupTool tool;
        if (!tool.started()) {
            std::fprintf(stderr, "setup_snapshot: the setup tool did not start\n");
            rc = 1;
        } else {
            const bool listed = tool.waitForDevices(devices);
            if (!listed) {
                std::fprintf(stderr, "setup_snapshot: %zu devices listed, %d shown as ready\n",
                             tool.rows().size(), tool.readyRows());
            }
            for (const auto& [model, address] : tool.rows()) {
                std::printf("listed: %s at %s\n", model.c_str(), address.c_str());
            }
            if (tool.saveWindow(QString::fromStdString(file))) {
                std::printf("screenshot: %s\n", file.c_str());
            } else {
                std::fprintf(stderr, "setup_snapshot: cannot write %s\n", file.c_str());
                rc = 1;
            }
            std::fflush(stdout);
            rc = rc != 0 ? rc : (listed ? 0 : 3);
            if (stay) {
                tool.exec();
            }
        }
    }
    SemaphoreControlEnd();
    return rc;
}
