// Templates, texts, the wait box and the About box.
#include "templates.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "lang/ids.h"
#include "program.h"
#include "settings.h"
#include "state.h"
#include "windows.h"

namespace tintora::ui {

namespace {

// Builds windows out of the dialog module's templates and runs the two modal boxes on top of them.
// Both boxes pass buildFromTemplate a makeRoot that also captures the dialog it creates, so a null
// pointer afterwards means that no dialog was made. The texts are then set by control id, the size
// is fixed once they are in, and exec() holds the caller until the box ends and is deleted.
constexpr int kWaitPollMs = 50;

// The wait box: only the device's answer ends it.
class WaitBox final : public QDialog {
public:
    using QDialog::QDialog;
    // Esc reaches a QDialog through reject(), so the empty body keeps the box up; accept() from
    // the poll still ends it.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

} // namespace

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString text(UINT id) {
    return fromUtf8(loadText(id));
}

shell::LoadedTemplate buildFromTemplate(int id, QWidget* parent,
                                        const std::function<QWidget*(QWidget*)>& makeRoot) {
    VQ_DIALOG_TEMPLATE dialog = {};
    if (!shell::findTemplate(programState().dialogModule, id, dialog)) {
        return {};
    }
    return shell::buildTemplate(dialog, parent, makeRoot);
}

shell::LoadedTemplate buildPage(int id, QWidget* host) {
    shell::LoadedTemplate loaded = buildFromTemplate(id, host);
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without a template an empty widget fills the page, while loaded.root stays null for the
    // caller to see.
    layout->addWidget(loaded.root ? loaded.root : new QWidget(host));
    return loaded;
}

void runWaitBox(QWidget* parent, const std::function<bool()>& finished) {
    // An answer that is already there shows no box at all.
    if (finished()) {
        return;
    }
    WaitBox* box = nullptr;
    shell::LoadedTemplate loaded = buildFromTemplate(lang::kPageProgress, parent, [&](QWidget* p) {
        box = new WaitBox(p, shell::dialogFrameFlags());
        return box;
    });
    // Without a template the lambda has not run and a bare box takes its place, because returning
    // here would end the wait before finished() had answered true.
    if (!box) {
        delete loaded.root;
        box = new WaitBox(parent, shell::dialogFrameFlags());
    }
    box->setWindowTitle(text(lang::kStringDeviceCommunication));
    if (auto* label = controlOf<QLabel>(loaded, 1020)) {
        label->setText(text(lang::kStringCommunicatingDevice));
    }
    box->adjustSize();
    box->setFixedSize(box->size());
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, box, [box, &finished] {
        if (finished()) {
            box->accept();
        }
    });
    poll.start(kWaitPollMs);
    box->exec();
    poll.stop();
    delete box;
}

void runAboutBox(QWidget* parent, const std::string& version) {
    QDialog* about = nullptr;
    shell::LoadedTemplate loaded = buildFromTemplate(lang::kPageAbout, parent, [&](QWidget* p) {
        about = new QDialog(p, shell::dialogFrameFlags());
        return about;
    });
    if (!about) {
        delete loaded.root;
        return;
    }
    about->setWindowTitle(text(lang::kStringAboutColourAdjustment));
    if (auto* line = controlOf<QLabel>(loaded, 1020)) {
        line->setText(fromUtf8(MainDialogLogic::aboutVersionLine(version)));
    }
    if (auto* company = controlOf<QLabel>(loaded, 1021)) {
        company->setText(fromUtf8(companyName()));
    }
    onClicked(controlOf<QAbstractButton>(loaded, 1000), about, [about] { about->accept(); });
    about->adjustSize();
    about->setFixedSize(about->size());
    about->exec();
    delete about;
}

} // namespace tintora::ui
