// Start-up and exit of the host programs.
#include "shell.h"

#include <QApplication>
#include <QThreadPool>

#include "engine-link.h"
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

bool Shell::start() {
    // Nothing of Tools works before its lock table is on; the engine relies on the host for it.
    SemaphoreControlBegin();
    m_started = true;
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

    // The frame loads the engine while it is created (request 0); the list then registers itself
    // and asks for its content (request 5); showing the window activates it (request 9); the
    // ready step (request 8) runs from the event loop.
    m_frame = new MainFrame(*m_options.variant, *m_link);
    m_frame->create(m_commandLine, [this] {
        m_closed = true;
        if (m_loop != nullptr) {
            m_loop->quit();
        }
    });
    m_frame->list()->initialUpdate();
    m_frame->show();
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
    QApplication application(argc, argv);
    QApplication::setStyle(new ShellStyle);
    // The raster engine hands the segments of a long fill to the global thread pool, which would
    // start a thread per segment for the first frame's few gradient lines of the list header;
    // one helper thread does them as well. The programs use the pool for nothing else.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    application.setApplicationName(QString::fromLatin1(variant.programName));
    application.setQuitOnLastWindowClosed(false);
    Shell::Options options;
    options.variant = &variant;
    for (int i = 1; i < argc; ++i) {
        options.arguments.emplace_back(argv[i]);
    }
    Shell shell(std::move(options));
    if (!shell.start()) {
        return 0;
    }
    return shell.exec();
}

} // namespace shell
