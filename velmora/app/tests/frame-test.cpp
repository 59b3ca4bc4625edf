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
void Choose(QWidget* editor, const QString& text) {
    auto* list = qobject_cast<MenuComboBox*>(editor);
    ASSERT_NE(list, nullptr);
    const int index = list->findText(text);
    ASSERT_GE(index, 0) << S(text);
    list->setCurrentIndex(index);
    emit list->activated(index);
}

// Replaces an edit's text by typing.
void Type(QWidget* editor, const QString& text) {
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
    ASSERT_TRUE(Start(DirectLine()));
    Choose(Select("Paper size"), "Letter");
    Type(Select("Copies"), "25");
    Type(Select("Node name"), "Back office");
    Type(Select("Gateway"), "192.0.2.254");
    Select("Network mode");
    Frame()->Action(MainFrame::Command::Save)->trigger();
    // The frame's boxes take the printer model as caption (none here: no queue names it).
    EXPECT_EQ(Boxes(), std::vector<std::string>{"|" + Text("IDS_MSG_SAVESUCCESS")});
    const testsupport::Json menu = velmora::test::ExecutedState(Device(), 1)["menu"];
    EXPECT_EQ(menu["variables"][0]["value"], "LETTER");
    EXPECT_EQ(menu["variables"][1]["value"], "25");
    EXPECT_EQ(menu["settings"]["QORNODENAME"], "\"Back office\"");
    EXPECT_EQ(menu["settings"]["QORGATEWAY"], "\"192.0.2.254\"");
    EXPECT_FALSE(Model().IsAnyValueChanged());
    EXPECT_EQ(View()->LabelOf(RowOf("Copies"))->TextColor(), QColor(120, 120, 120));

    // Saving with nothing changed shows nothing.
    ui.clear();
    Frame()->Action(MainFrame::Command::Save)->trigger();
    EXPECT_TRUE(Boxes().empty());

    // Read again: the device's values.
    Frame()->Action(MainFrame::Command::Load)->trigger();
    EXPECT_EQ(app->Progress(), nullptr);
    EXPECT_EQ(LabelText("Paper size"), "Letter");
    EXPECT_EQ(LabelText("Node name"), "Back office");
    EXPECT_EQ(LabelText("Gateway"), "192.0.2.254");

    // A device that is gone: the write fails and the changes stay.
    Type(Select("Node name"), "Later");
    Device().stop();
    Frame()->Action(MainFrame::Command::Save)->trigger();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"|" + Text("IDS_MSG_SAVEFAILED")});
    EXPECT_EQ(ui.messageBoxes()[0].style, ui::kMbOk);
    EXPECT_TRUE(Model().IsAnyValueChanged());

    // And reading fails with the program's error, the tree as it was.
    ui.clear();
    Frame()->Action(MainFrame::Command::Load)->trigger();
    EXPECT_EQ(Boxes(), std::vector<std::string>{kCaption + "|" + Text("IDS_NOT_OPEN_PRINTER")});
    EXPECT_EQ(ui.messageBoxes()[0].style, ui::kMbOk | ui::kMbIconWarning);
    EXPECT_EQ(app->Progress(), nullptr);
    EXPECT_EQ(LabelText("Paper size"), "Letter");
}

TEST_F(VelmoraFrame, AdministratorItemsBehindTheDevicePassword) {
    ASSERT_TRUE(Start(DirectLine()));
    QAction* admin = Frame()->Action(MainFrame::Command::Admin);
    EXPECT_EQ(RowOf("Administrator"), -1);

    // A wrong password first: the message, and the dialog again for the right one.
    int asked = 0;
    WhenModal<PasswordDialog>([&](PasswordDialog* dialog) {
        ++asked;
        EXPECT_EQ(S(dialog->windowTitle()), kCaption);
        WhenModal<PasswordDialog>([&](PasswordDialog* again) {
            ++asked;
            EXPECT_EQ(again->Edit()->text(), "wrong") << "the text stays for another try";
            EXPECT_TRUE(SaveScreenshot(again, "password"));
            again->Edit()->setText("emmert");
            again->accept();
        });
        QTest::keyClicks(dialog->Edit(), "wrong");
        QTest::keyClick(dialog->Edit(), Qt::Key_Return);
    });
    ui.queueMessageBoxAnswer(ui::kIdYes); // show the administrator items?
    admin->trigger();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(admin->isChecked());
    EXPECT_TRUE(Frame()->PasswordInput().Edit()->text().isEmpty())
        << "the password is kept with the port, not in the dialog";
    const std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "|" + Text("IDS_MSG_ADDADMIN"));
    EXPECT_EQ(boxes[1], kCaption + "|" + Text("IDS_WRONG_PASS"));
    EXPECT_GE(RowOf("Administrator"), 0);
    EXPECT_EQ(LabelText("Mail server password"), "********");
    EXPECT_EQ(LabelText("Panel lock"), "Off");

    // Leaving with a changed administrator value writes it first.
    Choose(Select("Panel lock"), "On");
    ui.clear();
    admin->trigger();
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"|" + Text("IDS_MSG_CHANGEADMIN"),
                                                 "|" + Text("IDS_MSG_CHANGEADMINSUCCESS")}));
    EXPECT_FALSE(admin->isChecked());
    EXPECT_EQ(RowOf("Administrator"), -1);
    EXPECT_EQ(velmora::test::ExecutedState(Device(), 1)["menu"]["qorVariables"][1]["value"], "ON");

    // The password is kept with the port now: entering again asks for none.
    bool askedAgain = false;
    WhenModal<PasswordDialog>([&](PasswordDialog* dialog) {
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
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(RowOf("Administrator"), -1);

    // Answering No to the question changes nothing.
    ui.queueMessageBoxAnswer(ui::kIdNo);
    admin->trigger();
    EXPECT_FALSE(admin->isChecked());
    EXPECT_EQ(RowOf("Administrator"), -1);
}

TEST_F(VelmoraFrame, AButtonItemFromTheKeyboard) {
    ASSERT_TRUE(Start(DirectLine()));
    Select("Configuration page");
    View()->setFocus();
    QTest::keyClick(View(), Qt::Key_Return);
    auto* button = qobject_cast<ButtonEx*>(View()->EditorOf(RowOf("Configuration page")));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Print");
    QTest::keyClick(button, Qt::Key_Space);
    // The view's boxes take the printer name as caption.
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Emmert|" + Text("MSG_PRINTCONFIG"),
                                                 "Emmert|" + Text("MSG_PRINTCONFIGDONE")}));
    EXPECT_TRUE(WaitFor([&] {
        for (const auto& entry : Device().history()) {
            if (entry["command"].get<std::string>().find("QORPRINTCONFIG") != std::string::npos) {
                return true;
            }
        }
        return false;
    }));
}

TEST_F(VelmoraFrame, ClosingWithChangesAndTheWindowRectangle) {
    ASSERT_TRUE(Start(DirectLine()));
    Type(Select("Copies"), "7");
    Frame()->setGeometry(40, 50, 500, 400);
    ui.queueMessageBoxAnswer(ui::kIdCancel);
    EXPECT_FALSE(Frame()->close());
    EXPECT_TRUE(Frame()->isVisible());
    ui.queueMessageBoxAnswer(ui::kIdNo);
    EXPECT_TRUE(Frame()->close());
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"|" + Text("IDS_MSG_ENDSAVE"),
                                                 "|" + Text("IDS_MSG_ENDSAVE")}));
    EXPECT_EQ(Device().state()["menu"]["executeCount"], 0) << "No writes nothing";
    app.reset();

    // The next start restores the rectangle from the definition file.
    ASSERT_TRUE(Start(DirectLine()));
    EXPECT_EQ(Frame()->geometry(), QRect(40, 50, 500, 400));
    // Closing with Yes writes the changes.
    Type(Select("Copies"), "8");
    ui.queueMessageBoxAnswer(ui::kIdYes);
    EXPECT_TRUE(Frame()->close());
    EXPECT_EQ(velmora::test::ExecutedState(Device(), 1)["menu"]["variables"][1]["value"], "8");
    app.reset();

    // A rectangle past the desktop's edge keeps its size and is centred.
    model::ProgramContext context(model::kBuildEmmert110);
    model::CMenuIni definition(context);
    definition.OpenDefinitionFile();
    definition.WriteString("WINDOWPOS", "R", "100000");
    definition.WriteString("WINDOWPOS", "X", "99000");
    ASSERT_TRUE(Start(DirectLine()));
    const QRect desktop = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(Frame()->size(), QSize(1000, 400));
    EXPECT_LE(std::abs(Frame()->geometry().center().x() - desktop.center().x()), 1);
}

TEST_F(VelmoraFrame, MenusItemHelpAndAbout) {
    ASSERT_TRUE(Start(DirectLine()));
    // Every command has a mnemonic in its menu, and the frequent ones a key of their own.
    QStringList titles;
    for (QAction* menu : Frame()->menuBar()->actions()) {
        titles << menu->text();
        for (QAction* action : menu->menu()->actions()) {
            EXPECT_TRUE(action->isSeparator() || action->text().contains(u'&'))
                << S(action->text());
        }
    }
    EXPECT_EQ(titles, QStringList({"&Settings", "&View", "&Help"}));
    EXPECT_EQ(Frame()->Action(MainFrame::Command::Load)->shortcut(), QKeySequence::Refresh);
    EXPECT_EQ(Frame()->Action(MainFrame::Command::ItemHelp)->shortcut(),
              QKeySequence(QKeySequence::HelpContents));
    EXPECT_TRUE(Frame()->menuBar()->actions()[1]->menu()->actions().contains(
        Frame()->Action(MainFrame::Command::Admin)));
    EXPECT_EQ(Frame()->ToolBar()->actions().size(), 5);

    // The compiled help file's name stands for the HTML page of the program's folder.
    Frame()->Action(MainFrame::Command::ItemHelp)->trigger();
    EXPECT_EQ(ui.helpPages(),
              std::vector<std::string>{(suite.path() / "MenuEmmert.html").string()});

    bool shown = false;
    WhenModal<AboutDialog>([&](AboutDialog* about) {
        shown = true;
        EXPECT_EQ(S(about->windowTitle()), "About Printer Menu Settings");
        EXPECT_EQ(S(about->VersionLine()), "Printer Menu Settings, version 1.0");
        EXPECT_TRUE(SaveScreenshot(about, "about"));
        about->accept();
    });
    Frame()->Action(MainFrame::Command::About)->trigger();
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
    ASSERT_TRUE(Start(DirectLine()));
    EXPECT_FALSE(Frame()->menuBar()->actions()[1]->menu()->actions().contains(
        Frame()->Action(MainFrame::Command::Admin)));
    EXPECT_FALSE(Frame()->ToolBar()->isVisible());
    EXPECT_FALSE(Frame()->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(Frame()->windowFlags() & Qt::WindowCloseButtonHint);
    // [FONT] SIZE alone sets the tree's size in points and leaves the face to the system.
    EXPECT_EQ(View()->font().pointSize(), 14);
    EXPECT_EQ(View()->font().family(), QApplication::font().family());
    // The toolbar command brings the toolbar back.
    Frame()->Action(MainFrame::Command::Toolbar)->trigger();
    EXPECT_TRUE(Frame()->ToolBar()->isVisible());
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

    ASSERT_TRUE(Start(DirectLine()));
    EXPECT_TRUE(app->Registry().IsRegistryMode());
    EXPECT_EQ(app->Registry().GetKeyName(), "SOFTWARE\\Veririd\\EMMERT\\Velmora");
    Frame()->setGeometry(30, 40, 450, 380);
    EXPECT_TRUE(Frame()->close());
    const model::WindowRect stored = app->Registry().ReadWindowPos();
    EXPECT_EQ(stored.x, "30");
    EXPECT_EQ(stored.y, "40");
    EXPECT_EQ(stored.r, "480");
    EXPECT_EQ(stored.b, "420");
    app.reset();
    ASSERT_TRUE(Start(DirectLine()));
    EXPECT_EQ(Frame()->geometry(), QRect(30, 40, 450, 380));
    app.reset();

    // The definition file kept no rectangle.
    model::ProgramContext context(model::kBuildEmmert110);
    model::CMenuIni definition(context);
    definition.OpenDefinitionFile();
    EXPECT_EQ(definition.GetWindowPosX(), "");
    if (previous) {
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

} // namespace
} // namespace velmora::app::test
