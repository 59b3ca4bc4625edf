// Start-up and exit of the host programs.
#include "shell.h"

#include <QApplication>
#include <QFileInfo>
#include <QThreadPool>

#include <cstdio>

#include "engine-link.h"
#include "font-setup.h"
#include "main-frame.h"
#include "main-list.h"
#include "platform/ui/services.h"
#include "program.h"
#include "shell-style.h"
#include "single-instance.h"
#include "template-loader.h"
#include "tools/memory.h"
#include "tools/semaphore.h"
#include "ui-services.h"
#include "ui-thread.h"
#include "windows.h"

namespace shell {

Shell::Shell(Options options) : m_options(std::move(options)) {
    for (const std::string& argument : m_options.arguments) {
        if (!m_commandLine.empty()) {
            m_commandLine += ' ';
        }
        m_commandLine += argument;
    }
}

Shell::~Shell() {
    finish();
}

bool Shell::commandLineComplete() {
    const Variant& variant = *m_options.variant;
    if (variant.usage == nullptr) {
        return true;
    }
    // The model, the address and the engine: the first three comma-separated fields.
    std::vector<std::string> fields(1);
    for (char c : m_commandLine) {
        if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    auto given = [&](size_t n) {
        return n < fields.size() && fields[n].find_first_not_of(' ') != std::string::npos;
    };
    if (given(0) && given(1) && given(2)) {
        return true;
    }
    const std::string name =
        m_options.programName.empty() ? std::string(variant.programName) : m_options.programName;
    const std::string usage = name + " " + variant.usage;
    std::fprintf(stderr, "usage: %s\n", usage.c_str());
    std::fflush(stderr);
    std::unique_ptr<QtUiServices> qtServices;
    platform::ui::UiServices* ui = m_options.ui;
    if (ui == nullptr) {
        qtServices = std::make_unique<QtUiServices>();
        ui = qtServices.get();
    }
    ui->messageBox(nullptr, std::string(variant.usageBox) + "\n\n" + usage, variant.windowTitle,
                   platform::ui::kMbOk | platform::ui::kMbIconWarning);
    m_exitCode = 2;
    return false;
}

bool Shell::start() {
    // Nothing of Tools works before its lock table is on; the engine relies on the host for it.
    SemaphoreControlBegin();
    m_started = true;
    ShellStyle::install();
    if (!commandLineComplete()) {
        return false;
    }
    m_instance = std::make_unique<SingleInstance>(m_options.variant->mutexName);
    if (!m_instance->acquire()) {
        return false;
    }
    uithread::attach();
    WindowRegistry::instance().clear();
    platform::ui::UiServices* ui = m_options.ui;
    if (ui == nullptr) {
        m_qtServices = std::make_unique<QtUiServices>();
        ui = m_qtServices.get();
    }
    platform::ui::install(ui);
    installDialogBuilder();
    m_link = std::make_unique<EngineLink>(*m_options.variant, *ui);

    // The window shows its first frame before the engine starts, since the engine's start-up
    // may talk to the device (behind its progress page over the window). Then the frame loads
    // the engine (request 0); the list registers itself and asks for its content (request 5);
    // the ready step (request 8) runs from the event loop.
    m_frame = new MainFrame(*m_options.variant, *m_link);
    m_frame->showFirstFrame();
    m_frame->create(m_commandLine, [this] {
        m_closed = true;
        if (m_loop != nullptr) {
            m_loop->quit();
        }
    });
    m_frame->list()->initialUpdate();
    QPointer<MainFrame> frame = m_frame;
    m_instance->listen([frame] {
        if (frame) {
            frame->bringForward();
        }
    });
    return true;
}

int Shell::exec() {
    if (m_frame.isNull() || m_closed) {
        return 0;
    }
    QEventLoop loop;
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
    return 0;
}

void Shell::finish() {
    if (!m_started) {
        return;
    }
    m_started = false;
    if (!m_frame.isNull()) {
        m_frame->teardown();
        delete m_frame.data();
    }
    // The window is gone: request 1, then the library goes.
    if (m_link) {
        m_link->unload();
        m_link.reset();
    }
    WindowRegistry::instance().clear();
    removeDialogBuilder();
    platform::ui::install(nullptr);
    m_qtServices.reset();
    GlobalAreaLumpFree();
    m_instance.reset();
    SemaphoreControlEnd();
}

int runProgram(int argc, char** argv, const Variant& variant) {
    const FontSetUp fonts;
    QApplication application(argc, argv);
    // The raster engine hands the segments of a long fill to the global thread pool, which would
    // start a thread per segment for the first frame's few gradient lines of the list header;
    // one helper thread does them as well. The programs use the pool for nothing else.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    application.setApplicationName(QString::fromLatin1(variant.programName));
    application.setQuitOnLastWindowClosed(false);
    Shell::Options options;
    options.variant = &variant;
    options.programName = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toStdString();
    for (int i = 1; i < argc; ++i) {
        options.arguments.emplace_back(argv[i]);
    }
    Shell shell(std::move(options));
    if (!shell.start()) {
        return shell.exitCode();
    }
    return shell.exec();
}

} // namespace shell
