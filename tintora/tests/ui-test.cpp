// The dialogs headless: the main dialog with its two pages built from the language module's
// templates, the wait box and the About box, driven as a user would, with a screenshot of each.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "main-dialog.h"
#include "settings.h"
#include "templates.h"
#include "testsupport/qt-application.h"
#include "tintora-test.h"

namespace {

using namespace tintora;
using tintora::ui::MainDialog;
using tintora_test::FakeDevice;
using tintora_test::TintoraTest;

// Widgets can only be built once a QApplication exists. The pointer is kept just to run the
// registration at static initialisation.
[[maybe_unused]] auto* const g_qt = testsupport::addQtApplication<QApplication>("tintora_ui_test");

void saveScreenshot(QWidget* widget, const QString& name) {
    // The folder is made first because saving a picture does not create it. The suffix from the
    // environment lets several runs keep their pictures side by side.
    QDir().mkpath(QStringLiteral(TINTORA_SCREENSHOT_DIR));
    QString suffix = qEnvironmentVariable("TINTORA_SCREENSHOT_SUFFIX");
    QString file = QStringLiteral(TINTORA_SCREENSHOT_DIR "/tintora-") + name + suffix + ".png";
    EXPECT_TRUE(widget->grab().save(file)) << file.toStdString();
}

// The search covers all descendants of root and needs both the object name and the widget type to
// match, so a control that changes its class is reported as missing.
template <typename T> T* control(QWidget* root, const char* objectName) {
    T* found = root->findChild<T*>(QString::fromLatin1(objectName));
    EXPECT_NE(found, nullptr) << objectName;
    return found;
}

class DialogTest : public TintoraTest {
protected:
    // The dialog goes first, while the device it was created on and the base fixture's suite
    // folder, modules and scripted UI are still alive.
    ~DialogTest() override { delete dialog; }

    // Pass false when the dialog is expected to close itself during start, as waiting for its
    // window to be exposed would then fail the test.
    void open(bool stays = true) {
        dialog = MainDialog::create(device);
        ASSERT_NE(dialog, nullptr);
        dialog->start();
        // The pages come once the firmware query (on a thread of its own) has answered.
        for (int i = 0; i < 2000 && !dialog->pagesReady() && (dialog->isVisible() || i < 20); ++i) {
            // Waiting runs the event loop, through which the query's answer gets back to the
            // dialog. The limit is 2000 rounds of 10 ms, about 20 seconds. A dialog that is not
            // visible ends the loop early, but not within the first 20 rounds.
            QTest::qWait(10);
        }
        if (stays) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        }
        QApplication::processEvents();
    }
    // Runs fn on the modal window the next box or dialog opens, then closes it.
    void onNextModal(std::function<void(QWidget*)> fn) {
        // The call that opens a modal window does not return until the window ends, so the work is
        // scheduled beforehand and runs inside that window's own event loop. Nothing here closes
        // the window: fn has to bring it to an end itself.
        QTimer::singleShot(100, [fn] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            fn(modal);
        });
    }

    FakeDevice device;
    MainDialog* dialog = nullptr;
};

TEST_F(DialogTest, TheColourPageShowsTheDevicesValuesAndFollowsTheUser) {
    open();
    EXPECT_EQ(dialog->windowTitle(), "Colour Adjustment Arvel MFP 4200 (IP_127.0.0.1)");
    // Both pages are there because the fake's scanner version 3.05 passes the firmware gate.
    ASSERT_EQ(dialog->tabs()->count(), 2);
    EXPECT_EQ(dialog->tabs()->tabText(0).toStdString(), loadText(169));
    QWidget* page = dialog->colourPage();
    auto* hue = control<QSlider>(page, "hueSlider");
    auto* hueEdit = control<QLineEdit>(page, "hueEdit");
    auto* saturationEdit = control<QLineEdit>(page, "saturationEdit");
    auto* restore = control<QPushButton>(page, "restoreButton");
    auto* apply = control<QPushButton>(page, "applyButton");
    EXPECT_EQ(hue->value(), 5);
    EXPECT_EQ(hue->minimum(), -100);
    EXPECT_EQ(hueEdit->text(), "5");
    EXPECT_EQ(saturationEdit->text(), "20");
    // Neither button may be enabled while the fields still equal the device's values.
    EXPECT_FALSE(restore->isEnabled() || apply->isEnabled());
    EXPECT_FALSE(control<QLabel>(page, "devicePreview")->pixmap().isNull());
    saveScreenshot(dialog, "colour-page");

    hue->setFocus();
    // Each PageUp moves the slider by 10, so three of them take it from 5 to 35, and the edit
    // field follows.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(hue, Qt::Key_PageUp);
    }
    EXPECT_EQ(hueEdit->text(), "35");
    EXPECT_TRUE(restore->isEnabled() && apply->isEnabled());
    saturationEdit->selectAll();
    // A lone minus replaces the selected 20. It is the start of a number but not one yet, so there
    // is something to restore and nothing to apply.
    QTest::keyClicks(saturationEdit, "-");
    EXPECT_TRUE(restore->isEnabled());
    EXPECT_FALSE(apply->isEnabled());
    // The digits complete the text to -40; the slider follows and Apply comes back.
    QTest::keyClicks(saturationEdit, "40");
    EXPECT_EQ(control<QSlider>(page, "saturationSlider")->value(), -40);
    EXPECT_TRUE(apply->isEnabled());
    saveScreenshot(dialog, "colour-page-edited");

    QTest::mouseClick(apply, Qt::LeftButton);
    ASSERT_EQ(device.coloursSet.size(), 1u);
    EXPECT_EQ(device.coloursSet[0], std::make_pair(std::string("35"), std::string("-40")));
    // After a successful apply the device holds the shown values, so there is nothing left to
    // apply.
    EXPECT_FALSE(apply->isEnabled());
}

TEST_F(DialogTest, TheDensityPageSendsAKeptTable) {
    open();
    dialog->tabs()->setCurrentIndex(1);
    EXPECT_EQ(dialog->logic().helpContext(), 1600);
    QWidget* page = dialog->densityPage();
    ASSERT_NE(page, nullptr);
    auto* send = control<QPushButton>(page, "sendButton");
    auto* file = control<QLineEdit>(page, "fileEdit");
    EXPECT_FALSE(send->isEnabled());
    // The typed name first stops at "kept.dat", which does not exist, so Send stays off. The last
    // letter completes the name of the file written here and turns it on.
    suite.writeFile("kept.data", std::string(3235, 't'));
    QTest::keyClicks(file, QString::fromStdString(suiteFile("kept.dat")));
    EXPECT_FALSE(send->isEnabled());
    QTest::keyClicks(file, "a");
    EXPECT_TRUE(send->isEnabled());
    saveScreenshot(dialog, "density-page");
    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_EQ(device.tablesSent.size(), 1u);
    EXPECT_EQ(boxTexts(), (std::vector<UINT>{1028, 1025}));

    // The fake's densities are all zero by default, so measured ones are set before Adjust is
    // clicked. Adjust sends a table by itself, which makes the count 2 without another click on
    // Send.
    device.density = tintora_test::measuredDensities();
    QTest::mouseClick(control<QPushButton>(page, "adjustButton"), Qt::LeftButton);
    EXPECT_EQ(device.tablesSent.size(), 2u);
    dialog->tabs()->setCurrentIndex(0);
    EXPECT_EQ(dialog->logic().helpContext(), 1500);
}

TEST_F(DialogTest, EnterNeverEndsTheDialogEscClosesItAsCloseDoes) {
    open();
    // A QDialog normally lets Enter press its default button, so the key is tried both on the
    // dialog and from inside an edit field.
    QTest::keyClick(dialog, Qt::Key_Return);
    QTest::keyClick(control<QLineEdit>(dialog->colourPage(), "hueEdit"), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(ui.messageBoxes().empty());
    // Esc asks about values not applied, as Close does; Cancel keeps the dialog.
    control<QSlider>(dialog->colourPage(), "hueSlider")->setValue(-60);
    ui.queueMessageBoxAnswer(platform::ui::kIdCancel);
    // Esc is sent to the edit field here and to the dialog below, as it has to work wherever the
    // focus is.
    QTest::keyClick(control<QLineEdit>(dialog->colourPage(), "hueEdit"), Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(boxTexts(), std::vector<UINT>{1024});
    // No closes the dialog and drops the value, so the device must have received nothing.
    ui.queueMessageBoxAnswer(platform::ui::kIdNo);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(device.coloursSet.empty());
}

TEST_F(DialogTest, AFailedFirmwareQueryShowsItsBoxOverTheWindowAndEndsIt) {
    device.revisionOk = false;
    open(false);
    QApplication::processEvents();
    EXPECT_EQ(device.revisionReads, 1);
    EXPECT_FALSE(dialog->isVisible());
    // The pages are built only after the firmware query succeeds. With none built, no colour read
    // is started either.
    EXPECT_EQ(dialog->tabs()->count(), 0);
    EXPECT_EQ(boxTexts(), std::vector<UINT>{3011});
    EXPECT_EQ(ui.messageBoxes()[0].owner, handleOf(dialog));
    EXPECT_EQ(device.colourReads, 0);
}

TEST_F(DialogTest, ClosingAsksAboutUnappliedValues) {
    open();
    control<QSlider>(dialog->colourPage(), "hueSlider")->setValue(-60);
    ui.queueMessageBoxAnswer(platform::ui::kIdCancel);
    // Closing the window and clicking the Close button must both ask: the first is cancelled here,
    // the second answered with Yes, which sends -60 and then closes.
    dialog->close();
    QApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(boxTexts(), std::vector<UINT>{1024});
    ui.queueMessageBoxAnswer(platform::ui::kIdYes);
    QTest::mouseClick(control<QPushButton>(dialog, "closeButton"), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_EQ(device.coloursSet.size(), 1u);
    EXPECT_EQ(device.coloursSet[0].first, "-60");
}

TEST_F(DialogTest, AFailedReadEndsTheDialog) {
    // An empty answer stands for a read that started but failed. The firmware query itself
    // succeeds in this test.
    device.colour.reset();
    open(false);
    QApplication::processEvents();
    EXPECT_FALSE(dialog->isVisible());
    // The dialog ends as accepted although the read failed, and shows the same text, 3011, as a
    // failed firmware query.
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(boxTexts(), std::vector<UINT>{3011});
}

TEST_F(DialogTest, OldScannerFirmwareOffersOnlyTheColourPage) {
    // The query copies the fake's revision into the program state, replacing the 3.05 set by the
    // fixture, so the gate sees major version 1.
    device.revision.scanner = "1.20";
    open();
    EXPECT_EQ(dialog->tabs()->count(), 1);
    EXPECT_EQ(dialog->densityPage(), nullptr);
}

TEST_F(DialogTest, TheWaitBoxCoversTheRead) {
    // The answer is held back so that the wait box stays open until the callback calls
    // finishColourRead.
    device.answerAtOnce = false;
    bool seen = false;
    // This is set up before open, because the colour read and its wait box come up while the
    // dialog is starting.
    onNextModal([&](QWidget* box) {
        seen = true;
        EXPECT_EQ(box->windowTitle().toStdString(), loadText(85));
        auto* label = box->findChild<QLabel*>("messageLabel");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), loadText(1012));
        QTest::keyClick(box, Qt::Key_Escape);
        EXPECT_TRUE(box->isVisible()) << "only the answer ends the wait";
        saveScreenshot(box, "wait-box");
        // Answering the read is what ends the wait box; without it the box would go on waiting.
        device.finishColourRead();
    });
    open();
    // The read ends on the device's answer; a loaded machine (sanitiser builds) takes longer.
    const bool shown = QTest::qWaitFor(
        [&] { return seen && control<QLineEdit>(dialog->colourPage(), "hueEdit")->text() == "5"; },
        10000);
    (void)shown;
    // The checks on the box sit in the callback, so this makes sure that it ran at all.
    EXPECT_TRUE(seen);
    EXPECT_EQ(control<QLineEdit>(dialog->colourPage(), "hueEdit")->text(), "5");
}

TEST_F(DialogTest, TheAboutBoxShowsVersionAndCompany) {
    open();
    bool seen = false;
    onNextModal([&](QWidget* box) {
        seen = true;
        EXPECT_EQ(box->windowTitle().toStdString(), loadText(166));
        auto* version = box->findChild<QLabel*>("versionLabel");
        ASSERT_NE(version, nullptr);
        EXPECT_TRUE(version->text().contains("1.00"));
        EXPECT_EQ(box->findChild<QLabel*>("companyLabel")->text().toStdString(), companyName());
        saveScreenshot(box, "about");
        // The click ends the modal box and lets aboutCommand return, so seen can be checked right
        // after it.
        QTest::mouseClick(box->findChild<QPushButton*>("okButton"), Qt::LeftButton);
    });
    dialog->aboutCommand();
    EXPECT_TRUE(seen);
}

} // namespace
