// The colour adjust program on a real desktop (Xvfb with a window manager) at 100 % and 200 %
// scale, driven by real clicks: Help opens the section of the suite's HTML help for the page
// shown. A screenshot of the dialog goes under build/screenshots.
//
// The test program runs itself once per scale on a desktop of its own; the runs inside do the
// work (they skip when started on their own).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTabBar>
#include <QTabWidget>

#include "main-dialog.h"
#include "testsupport/desktop-steps.h"
#include "testsupport/qt-application.h"
#include "tintora-test.h"

namespace {

using tintora::ui::MainDialog;

[[maybe_unused]] auto* const g_qt =
    testsupport::addQtApplication<QApplication>("tintora_desktop_test");

class TintoraDesktop : public tintora_test::TintoraTest {
protected:
    void SetUp() override {
        if (testsupport::desktopScale().empty()) {
            GTEST_SKIP() << "runs on a desktop, started by TintoraDesktopRuns";
        }
    }
    ~TintoraDesktop() override { delete dialog; }

    tintora_test::FakeDevice device;
    MainDialog* dialog = nullptr;
};

// Runs the event loop until pred holds (at most 20 s: a bound against a hang).
bool waitFor(const std::function<bool()>& pred) {
    for (int i = 0; i < 2000 && !pred(); ++i) {
        QTest::qWait(10);
    }
    return pred();
}

QAbstractButton* helpButton(QWidget* root) {
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        // The dialog's own Help (the pages use the same control number for their own buttons).
        if (button->text() == QStringLiteral("&Help")) {
            return button;
        }
    }
    return nullptr;
}

TEST_F(TintoraDesktop, HelpOpensTheSectionOfThePageShown) {
    dialog = MainDialog::create(device);
    ASSERT_NE(dialog, nullptr);
    dialog->start();
    ASSERT_TRUE(testsupport::activate(dialog));
    QAbstractButton* help = helpButton(dialog);
    ASSERT_NE(help, nullptr);
    ASSERT_EQ(dialog->tabs()->count(), 2);

    // The colour page, then the density page (its tab clicked), each with a click on Help.
    ASSERT_TRUE(testsupport::clickAt(help, help->rect().center()));
    ASSERT_TRUE(testsupport::settled(dialog) &&
                waitFor([&] { return ui.helpPages().size() == 1; }));
    QTabBar* tabs = dialog->tabs()->tabBar();
    ASSERT_TRUE(testsupport::clickAt(tabs, tabs->tabRect(1).center()));
    ASSERT_TRUE(waitFor([&] { return dialog->tabs()->currentIndex() == 1; }));
    ASSERT_TRUE(testsupport::clickAt(help, help->rect().center()));
    ASSERT_TRUE(waitFor([&] { return ui.helpPages().size() == 2; }));
    EXPECT_EQ(ui.helpPages()[0], suiteFile("BrisoltENU.html") + "#1500");
    EXPECT_EQ(ui.helpPages()[1], suiteFile("BrisoltENU.html") + "#1600");

    QDir().mkpath(QStringLiteral(TINTORA_SCREENSHOT_DIR));
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->grab().save(
        QStringLiteral(TINTORA_SCREENSHOT_DIR "/tintora-desktop-density-page-%1.png")
            .arg(QString::fromStdString(testsupport::desktopScale()))));
}

TEST(TintoraDesktopRuns, AtOneHundredAndTwoHundredPercent) {
    testsupport::runTestsOnDesktops("TintoraDesktop.*");
}

} // namespace
