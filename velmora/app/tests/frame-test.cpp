// The main frame's commands against the simulated device through the real printer connection:
// writing the changed values, reading them again, the administrator mode with the password
// dialog, button items, errors shown from the program's error object, closing with changes,
// the window's rectangle, item help and the menus.
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QToolBar>

#include "app-fixture.h"
#include "dialogs.h"
#include "item-widgets.h"
#include "menu-state.h"
#include "testsupport/peer-process.h"
#include "velmora/model/ini.h"

namespace velmora::app::test {
namespace {

namespace ui = platform::ui;
const std::string kCaption = "Printer Menu Settings";

// Chooses the entry of a list editor with the given text, as the keyboard would.
void choose(QWidget* editor, const QString& text) {
    auto* list = qobject_cast<MenuComboBox*>(editor);
    ASSERT_NE(list, nullptr);
    const int index = list->findText(text);
    ASSERT_GE(index, 0) << S(text);
    list->setCurrentIndex(index);
    emit list->activated(index);
}

// Replaces an edit's text by typing.
void type(QWidget* editor, const QString& text) {
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(editor)) {
        spin->selectAll();
        QTest::keyClicks(spin, text);
        return;
    }
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

using VelmoraFrame = AppFixture;

TEST_F(VelmoraFrame, ChangedValuesAreWrittenToTheDeviceAndReadBack) {
    ASSERT_TRUE(start(directLine()));
    choose(select("Paper size"), "Letter");
    type(select("Copies"), "25");
    type(select("Node name"), "Back office");
    type(select("Gateway"), "192.0.2.254");
    select("Network mode");
    frame()->commandAction(MainFrame::Command::Save)->trigger();
    // The frame's boxes take the printer model as caption (none here: no queue names it).
    EXPECT_EQ(shownBoxes(), std::vector<std::string>{"|" + text("IDS_MSG_SAVESUCCESS")});
    const testsupport::Json menu = velmora::test::executedState(devsim(), 1)["menu"];
    EXPECT_EQ(menu["variables"][0]["value"], "LETTER");
    EXPECT_EQ(menu["variables"][1]["value"], "25");
    EXPECT_EQ(menu["settings"]["QORNODENAME"], "\"Back office\"");
    EXPECT_EQ(menu["settings"]["QORGATEWAY"], "\"192.0.2.254\"");
    EXPECT_FALSE(menuModel().isAnyValueChanged());
    EXPECT_EQ(view()->labelOf(rowOf("Copies"))->textColor(), QColor(120, 120, 120));

    // Saving with nothing changed shows nothing.
    ui.clear();
    frame()->commandAction(MainFrame::Command::Save)->trigger();
    EXPECT_TRUE(shownBoxes().empty());

    // Read again: the device's values.
    frame()->commandAction(MainFrame::Command::Load)->trigger();
    EXPECT_EQ(app->progress(), nullptr);
    EXPECT_EQ(labelText("Paper size"), "Letter");
    EXPECT_EQ(labelText("Node name"), "Back office");
    EXPECT_EQ(labelText("Gateway"), "192.0.2.254");

    // A device that is gone: the write fails and the changes stay.
    type(select("Node name"), "Later");
    devsim().stop();
    frame()->commandAction(MainFrame::Command::Save)->trigger();
    EXPECT_EQ(shownBoxes(), std::vector<std::string>{"|" + text("IDS_MSG_SAVEFAILED")});
    EXPECT_EQ(ui.messageBoxes()[0].style, ui::kMbOk);
    EXPECT_TRUE(menuModel().isAnyValueChanged());

    // And reading fails with the program's error, the tree as it was.
    ui.clear();
    frame()->commandAction(MainFrame::Command::Load)->trigger();
    EXPECT_EQ(shownBoxes(),
              std::vector<std::string>{kCaption + "|" + text("IDS_NOT_OPEN_PRINTER")});
    EXPECT_EQ(ui.messageBoxes()[0].style, ui::kMbOk | ui::kMbIconWarning);
    EXPECT_EQ(app->progress(), nullptr);
    EXPECT_EQ(labelText("Paper size"), "Letter");
}

TEST_F(VelmoraFrame, AdministratorItemsBehindTheDevicePassword) {
    ASSERT_TRUE(start(directLine()));
    QAction* admin = frame()->commandAction(MainFrame::Command::Admin);
    EXPECT_EQ(rowOf("Administrator"), -1);

    // A wrong password first: the message, and the dialog again for the right one.
    int asked = 0;
    whenModal<PasswordDialog>([&](PasswordDialog* dialog) {
        ++asked;
        EXPECT_EQ(S(dialog->windowTitle()), kCaption);
        whenModal<PasswordDialog>([&](PasswordDialog* again) {
            ++asked;
            EXPECT_EQ(again->edit()->text(), "wrong") << "the text stays for another try";
            EXPECT_TRUE(saveScreenshot(again, "password"));
            again->edit()->setText("emmert");
            again->accept();
        });
        QTest::keyClicks(dialog->edit(), "wrong");
        QTest::keyClick(dialog->edit(), Qt::Key_Return);
    });
    ui.queueMessageBoxAnswer(ui::kIdYes); // show the administrator items?
    admin->trigger();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(admin->isChecked());
    EXPECT_TRUE(frame()->passwordInput().edit()->text().isEmpty())
        << "the password is kept with the port, not in the dialog";
    const std::vector<std::string> boxes = shownBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "|" + text("IDS_MSG_ADDADMIN"));
    EXPECT_EQ(boxes[1], kCaption + "|" + text("IDS_WRONG_PASS"));
    EXPECT_GE(rowOf("Administrator"), 0);
    EXPECT_EQ(labelText("Mail server password"), "********");
    EXPECT_EQ(labelText("Panel lock"), "Off");

    // Leaving with a changed administrator value writes it first.
    choose(select("Panel lock"), "On");
    ui.clear();
    admin->trigger();
    EXPECT_EQ(shownBoxes(), (std::vector<std::string>{"|" + text("IDS_MSG_CHANGEADMIN"),
                                                      "|" + text("IDS_MSG_CHANGEADMINSUCCESS")}));
    EXPECT_FALSE(admin->isChecked());
    EXPECT_EQ(rowOf("Administrator"), -1);
    EXPECT_EQ(velmora::test::executedState(devsim(), 1)["menu"]["qorVariables"][1]["value"], "ON");

    // The password is kept with the port now: entering again asks for none.
    bool askedAgain = false;
    whenModal<PasswordDialog>([&](PasswordDialog* dialog) {
        askedAgain = true;
        dialog->reject();
    });
    ui.clear();
    ui.queueMessageBoxAnswer(ui::kIdYes);
    admin->trigger();
    EXPECT_FALSE(askedAgain);
    EXPECT_TRUE(admin->isChecked());
    // And leaving without changes just removes the items.
    ui.clear();
    admin->trigger();
    EXPECT_TRUE(shownBoxes().empty());
    EXPECT_EQ(rowOf("Administrator"), -1);

    // Answering No to the question changes nothing.
    ui.queueMessageBoxAnswer(ui::kIdNo);
    admin->trigger();
    EXPECT_FALSE(admin->isChecked());
    EXPECT_EQ(rowOf("Administrator"), -1);
}

TEST_F(VelmoraFrame, AButtonItemFromTheKeyboard) {
    ASSERT_TRUE(start(directLine()));
    select("Configuration page");
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_Return);
    auto* button = qobject_cast<ButtonEx*>(view()->editorOf(rowOf("Configuration page")));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Print");
    QTest::keyClick(button, Qt::Key_Space);
    // The view's boxes take the printer name as caption.
    EXPECT_EQ(shownBoxes(), (std::vector<std::string>{"Emmert|" + text("MSG_PRINTCONFIG"),
                                                      "Emmert|" + text("MSG_PRINTCONFIGDONE")}));
    EXPECT_TRUE(waitFor([&] {
        for (const auto& entry : devsim().history()) {
            if (entry["command"].get<std::string>().find("QORPRINTCONFIG") != std::string::npos) {
                return true;
            }
        }
        return false;
    }));
}

TEST_F(VelmoraFrame, ClosingWithChangesAndTheWindowRectangle) {
    ASSERT_TRUE(start(directLine()));
    type(select("Copies"), "7");
    frame()->setGeometry(40, 50, 500, 400);
    ui.queueMessageBoxAnswer(ui::kIdCancel);
    EXPECT_FALSE(frame()->close());
    EXPECT_TRUE(frame()->isVisible());
    ui.queueMessageBoxAnswer(ui::kIdNo);
    EXPECT_TRUE(frame()->close());
    EXPECT_EQ(shownBoxes(), (std::vector<std::string>{"|" + text("IDS_MSG_ENDSAVE"),
                                                      "|" + text("IDS_MSG_ENDSAVE")}));
    EXPECT_EQ(devsim().state()["menu"]["executeCount"], 0) << "No writes nothing";
    app.reset();

    // The next start restores the rectangle from the definition file.
    ASSERT_TRUE(start(directLine()));
    EXPECT_EQ(frame()->geometry(), QRect(40, 50, 500, 400));
    // Closing with Yes writes the changes.
    type(select("Copies"), "8");
    ui.queueMessageBoxAnswer(ui::kIdYes);
    EXPECT_TRUE(frame()->close());
    EXPECT_EQ(velmora::test::executedState(devsim(), 1)["menu"]["variables"][1]["value"], "8");
    app.reset();

    // A rectangle past the desktop's edge keeps its size and is centred.
    model::ProgramContext context(model::kBuildEmmert110);
    model::DefinitionFile definition(context);
    definition.openDefinitionFile();
    definition.writeString("WINDOWPOS", "R", "100000");
    definition.writeString("WINDOWPOS", "X", "99000");
    ASSERT_TRUE(start(directLine()));
    const QRect desktop = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(frame()->size(), QSize(1000, 400));
    EXPECT_LE(std::abs(frame()->geometry().center().x() - desktop.center().x()), 1);
}

TEST_F(VelmoraFrame, MenusItemHelpAndAbout) {
    ASSERT_TRUE(start(directLine()));
    // Every command has a mnemonic in its menu, and the frequent ones a key of their own.
    QStringList titles;
    for (QAction* menu : frame()->menuBar()->actions()) {
        titles << menu->text();
        for (QAction* action : menu->menu()->actions()) {
            EXPECT_TRUE(action->isSeparator() || action->text().contains(u'&'))
                << S(action->text());
        }
    }
    EXPECT_EQ(titles, QStringList({"&File", "&Settings", "&View", "&Help"}));
    EXPECT_EQ(frame()->commandAction(MainFrame::Command::Exit)->text(), "E&xit");
    EXPECT_EQ(frame()->commandAction(MainFrame::Command::Exit)->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(frame()->commandAction(MainFrame::Command::Load)->shortcut(), QKeySequence::Refresh);
    EXPECT_EQ(frame()->commandAction(MainFrame::Command::ItemHelp)->shortcut(),
              QKeySequence(QKeySequence::HelpContents));
    EXPECT_TRUE(frame()->menuBar()->actions()[2]->menu()->actions().contains(
        frame()->commandAction(MainFrame::Command::Admin)));
    EXPECT_EQ(frame()->toolBar()->actions().size(), 5);

    // The compiled help file's name stands for the HTML page of the program's folder.
    frame()->commandAction(MainFrame::Command::ItemHelp)->trigger();
    EXPECT_EQ(ui.helpPages(),
              std::vector<std::string>{(suite.path() / "MenuEmmert.html").string()});

    bool shown = false;
    whenModal<AboutDialog>([&](AboutDialog* about) {
        shown = true;
        EXPECT_EQ(S(about->windowTitle()), "About Printer Menu Settings");
        EXPECT_EQ(S(about->versionLine()), "Printer Menu Settings, version 1.0");
        EXPECT_TRUE(saveScreenshot(about, "about"));
        about->accept();
    });
    frame()->commandAction(MainFrame::Command::About)->trigger();
    EXPECT_TRUE(shown);
    app.reset();

    // Without administrator items the display menu offers no administrator command.
    std::string definition =
        testsupport::readFile(SUITE_SOURCE_DIR "/resources/velmora/ini/MenuDefEmmert.ini");
    definition.replace(definition.find("ADMINNUM=3"), 10, "ADMINNUM=0");
    suite.writeFile("MenuDefEmmert.ini", definition);
    // And the model file can take the toolbar and the minimise box away.
    std::string init =
        testsupport::readFile(SUITE_SOURCE_DIR "/resources/velmora/ini/MenuInitEmmert.INI");
    init.replace(init.find("NOTMINI="), 8, "NOTMINI=0");
    init.replace(init.find("NOTTOOLBAR="), 11, "NOTTOOLBAR=1");
    init.replace(init.find("SIZE="), 5, "SIZE=14");
    suite.writeFile("MenuInitEmmert.INI", init);
    ASSERT_TRUE(start(directLine()));
    EXPECT_FALSE(frame()->menuBar()->actions()[2]->menu()->actions().contains(
        frame()->commandAction(MainFrame::Command::Admin)));
    EXPECT_FALSE(frame()->toolBar()->isVisible());
    EXPECT_FALSE(frame()->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(frame()->windowFlags() & Qt::WindowCloseButtonHint);
    // [FONT] SIZE alone sets the tree's size in points and leaves the face to the system.
    EXPECT_EQ(view()->font().pointSize(), 14);
    EXPECT_EQ(view()->font().family(), QApplication::font().family());
    // The toolbar command brings the toolbar back.
    frame()->commandAction(MainFrame::Command::Toolbar)->trigger();
    EXPECT_TRUE(frame()->toolBar()->isVisible());
}

TEST_F(VelmoraFrame, InRegistryModeTheRectangleLivesInTheRegistry) {
    // The user's store of this test only.
    testsupport::TempFolder config("velmora-config");
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = previous ? previous : "";
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    std::string init =
        testsupport::readFile(SUITE_SOURCE_DIR "/resources/velmora/ini/MenuInitEmmert.INI");
    init.replace(init.find("PRINTERMODEL="), 13, "PRINTERMODEL=EMMERT");
    suite.writeFile("MenuInitEmmert.INI", init);

    ASSERT_TRUE(start(directLine()));
    EXPECT_TRUE(app->registry().isRegistryMode());
    EXPECT_EQ(app->registry().getKeyName(), "SOFTWARE\\Veririd\\EMMERT\\Velmora");
    frame()->setGeometry(30, 40, 450, 380);
    EXPECT_TRUE(frame()->close());
    const model::WindowRect stored = app->registry().readWindowPos();
    EXPECT_EQ(stored.x, "30");
    EXPECT_EQ(stored.y, "40");
    EXPECT_EQ(stored.r, "480");
    EXPECT_EQ(stored.b, "420");
    app.reset();
    ASSERT_TRUE(start(directLine()));
    EXPECT_EQ(frame()->geometry(), QRect(30, 40, 450, 380));
    app.reset();

    // The definition file kept no rectangle.
    model::ProgramContext context(model::kBuildEmmert110);
    model::DefinitionFile definition(context);
    definition.openDefinitionFile();
    EXPECT_EQ(definition.getWindowPosX(), "");
    if (previous) {
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

} // namespace
} // namespace velmora::app::test
