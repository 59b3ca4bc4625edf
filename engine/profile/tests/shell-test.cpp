// The device manager (Corvane's shell, in process) with MainProc_Faldor and the fake device
// library: the first read fills the list, the profile page opens for the selected profile and
// follows the protocol the user picks; screenshots of both are saved for review.
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QTest>

#include "shell-fixture.h"

namespace {

using shelltest::findCommand;
using shelltest::screenshotPath;

const std::string kCorvaneLine =
    "Arvel MFP 4200,127.0.0.9,MainProc_Faldor.dll,DiscoveryPrinterInfo.txt";

std::string row(const std::string& id, const std::string& name, const std::string& protocol,
                const std::string& url, const std::string& port, const std::string& encode) {
    return id + "," + name + "," + protocol + "," + url + "," + port + ",OFF,scanner,secret,SJIS," +
           "UTF8," + encode + ",scan,OFF,PDF,MEDIUM,300,PDF,MEDIUM,300,PDF,G4,300,0,A4,OFF\r\n";
}

// The shell fixture's helpers, with a suite folder of this test's own.
class ProfileShell : public shelltest::ShellFixture {
protected:
    void SetUp() override {
        ::setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
        m_suite = std::make_unique<testsupport::TempSuite>();
        m_suite->addModule("enginefakedevora", "libdevora.so");
        m_devora = platform::os::Module("Devora.dll");
        ASSERT_TRUE(m_devora);
        m_devora.symbol<void (*)()>("FakeDevora_Reset")();
        const std::string rows =
            row("#01", "Scans to archive", "FTP", "ftp://192.0.2.20/scans", "21", "FTPNONE") +
            row("#02", "Team share", "CIFS", "\\\\fileserver\\team", "445", "CIFSNONE") +
            row("#03", "Reception", "FTP", "ftp://192.0.2.30/desk", "21", "FTPNONE");
        m_devora.symbol<void (*)(const char*)>("FakeDevora_SetProfileRows")(rows.c_str());
    }
    void TearDown() override {
        m_shell.reset();
        if (m_devora) {
            m_devora.symbol<void (*)()>("FakeDevora_WaitIdle")();
            m_devora.symbol<void (*)()>("FakeDevora_Reset")();
        }
        m_devora.reset();
        m_suite.reset();
    }

    platform::os::Module m_devora;
};

} // namespace

TEST_F(ProfileShell, CorvaneShowsTheDevicesProfilesAndTheProfilePage) {
    shell::Shell::Options options;
    options.variant = &shell::kCorvane;
    options.arguments = {kCorvaneLine};
    options.ui = &ui;
    m_shell = std::make_unique<shell::Shell>(std::move(options));
    ASSERT_TRUE(m_shell->start());
    shell::MainFrame* frame = m_shell->frame();
    // The read has ended when its worker has returned: the menu states come after the rows.
    const auto workerRuns = m_devora.symbol<BOOL (*)()>("Devora_WorkerIsRunning");
    ASSERT_TRUE(shelltest::waitFor([&] {
        return frame->ready() && frame->list()->reportView()->topLevelItemCount() == 3 &&
               shell::WindowRegistry::instance().dialogCount() == 0 && !workerRuns();
    }));
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Scan Profiles Arvel MFP 4200 (127.0.0.9)"));
    EXPECT_EQ(frame->statusPane(0)->text(), QStringLiteral("3 of 20 entries"));
    QTreeWidget* view = frame->list()->reportView();
    EXPECT_EQ(view->headerItem()->text(0), QStringLiteral("Name"));
    EXPECT_EQ(view->headerItem()->text(2), QStringLiteral("Target URL"));
    QStringList protocols;
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
        protocols << view->topLevelItem(i)->text(1);
    }
    EXPECT_TRUE(protocols.contains(QStringLiteral("Windows share (CIFS)")))
        << protocols.join(",").toStdString();
    // The protocol column fits the longest protocol's name.
    EXPECT_GE(view->header()->sectionSize(1),
              QFontMetrics(view->font()).horizontalAdvance(QStringLiteral("Windows share (CIFS)")) +
                  8);
    EXPECT_TRUE(ui.messageBoxes().empty());
    frame->resize(760, 420);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(frame));
    frame->repaint();
    EXPECT_TRUE(frame->grab().save(screenshotPath("profile-main")));

    // The team share, selected and edited: the page shows its values; choosing FTP puts in the
    // FTP port, as the engine answers the change.
    QTreeWidgetItem* team = nullptr;
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
        if (view->topLevelItem(i)->text(0) == QStringLiteral("Team share")) {
            team = view->topLevelItem(i);
        }
    }
    ASSERT_NE(team, nullptr);
    view->resize(600, 300);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(team).center());
    QAction* edit = findCommand(frame->menuBar(), 30002);
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->isEnabled());

    QString name, protocol, portBefore, portAfter;
    bool shown = false;
    whenDialogOpens(1, [&](shell::EngineDialog* dialog) {
        shown = dialog->page()->pageId() == 141;
        auto* nameEdit = qobject_cast<QLineEdit*>(dialog->page()->control(1050));
        auto* protocolCombo = qobject_cast<QComboBox*>(dialog->page()->control(1080));
        auto* portEdit = qobject_cast<QLineEdit*>(dialog->page()->control(1052));
        if (nameEdit && protocolCombo && portEdit) {
            name = nameEdit->text();
            protocol = protocolCombo->currentText();
            portBefore = portEdit->text();
            // Hidden controls (the grey format with greyscale off, the entry number) take their
            // captions with them.
            for (int id : {1090, 1094}) {
                QWidget* hidden = dialog->page()->control(id);
                EXPECT_TRUE(hidden && hidden->isHidden()) << id;
            }
            for (QLabel* label : dialog->findChildren<QLabel*>()) {
                if (label->text() == QStringLiteral("Grey file format:") ||
                    label->text() == QStringLiteral("Entry number:")) {
                    EXPECT_FALSE(label->isVisibleTo(dialog)) << label->text().toStdString();
                }
            }
            QCoreApplication::processEvents();
            dialog->repaint();
            dialog->grab().save(screenshotPath("profile-page"));
            // The whole screen, with the page over the main window (a real X server shows it).
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                QPixmap all = screen->grabWindow(0);
                if (!all.isNull()) {
                    all.save(screenshotPath("profile-screen"));
                }
            }
            protocolCombo->setCurrentIndex(protocolCombo->findText(QStringLiteral("FTP server")));
            QCoreApplication::processEvents();
            portAfter = portEdit->text();
        }
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    edit->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(name, QStringLiteral("Team share"));
    EXPECT_EQ(protocol, QStringLiteral("Windows share (CIFS)"));
    EXPECT_EQ(portBefore, QStringLiteral("445"));
    EXPECT_EQ(portAfter, QStringLiteral("21"));
    EXPECT_EQ(shell::WindowRegistry::instance().dialogCount(), 0);
    EXPECT_TRUE(ui.messageBoxes().empty());
}
