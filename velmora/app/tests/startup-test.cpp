// Start-up: the command line's forms, the printer choice of an empty line, the single instance
// per port, and the errors that end the start.
#include <QComboBox>

#include "app-fixture.h"
#include "dialogs.h"
#include "testsupport/cupsd-fixture.h"
#include "testsupport/peer-process.h"

#include <cstring>

namespace velmora::app::test {
namespace {

const std::string kCaption = "Printer Menu Settings"; // IDS_TITLE_MAIN of the sample

TEST(VelmoraCommandLine, Forms) {
    struct Case {
        const char* text;
        const char *part1, *part2, *part3;
        const char* port; // nullptr: not named at once
    } cases[] = {
        {"Office", "Office", "", "", nullptr},
        {"Emmert,IP_127.1.2.3", "Emmert", "", "", "IP_127.1.2.3"},
        {"Emmert,", "Emmert", "", "", ""},
        {",IP_127.1.2.3", "", "", "", "IP_127.1.2.3"},
        {"Emmert,IP_127.1.2.3,Office", "Emmert", "IP_127.1.2.3", "Office", nullptr},
        {"Emmert,IP_127.1.2.3,Office,2", "Emmert", "IP_127.1.2.3", "Office,2", nullptr},
    };
    for (const Case& c : cases) {
        const CommandLine line = SplitCommandLine(c.text);
        EXPECT_FALSE(line.empty) << c.text;
        EXPECT_EQ(line.part1, c.part1) << c.text;
        EXPECT_EQ(line.part2, c.part2) << c.text;
        EXPECT_EQ(line.part3, c.part3) << c.text;
        EXPECT_EQ(line.portName.has_value(), c.port != nullptr) << c.text;
        if (c.port) {
            EXPECT_EQ(*line.portName, c.port) << c.text;
        }
    }
    EXPECT_TRUE(SplitCommandLine("").empty);
}

using VelmoraStartUp = AppFixture;

TEST_F(VelmoraStartUp, PrinterAndPortOpenTheMenuOfTheDevice) {
    ASSERT_TRUE(Start(DirectLine()));
    EXPECT_TRUE(Frame()->isVisible());
    EXPECT_EQ(S(Frame()->windowTitle()), "Emmert - " + Device().portName());
    EXPECT_EQ(app->Context().Info().GetUserCode(), "USER01");
    EXPECT_EQ(app->Progress(), nullptr) << "the progress box is gone once the window shows";
    EXPECT_EQ(View()->topLevelItemCount(), 5);
    EXPECT_EQ(LabelText("Paper size"), "A4");
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(app->GetInstancePropName(), "Velmora_Emmert_" + Device().address());
    app.reset();

    // Without a title format the title is the printer name alone.
    std::string strings =
        testsupport::readFile(SUITE_SOURCE_DIR "/resources/velmora/ini/MenuStrEmmert.ini");
    strings.erase(strings.find("IDS_TITLE_BRISOLT="), strlen("IDS_TITLE_BRISOLT=%s - %s\n"));
    suite.writeFile("MenuStrEmmert.ini", strings);
    ASSERT_TRUE(Start(DirectLine()));
    EXPECT_EQ(S(Frame()->windowTitle()), "Emmert");
}

TEST_F(VelmoraStartUp, ModelAddressAndQueueAsTheSetupToolPassesThem) {
    testsupport::Cupsd cups;
    cups.addRawQueue("Office", "socket://" + Device().address());
    cups.useForThisProcess();
    ASSERT_TRUE(Start("Emmert," + Device().address() + ",Office"));
    // The title shows the address as given; the connection is bound to the queue.
    EXPECT_EQ(S(Frame()->windowTitle()), "Emmert - " + Device().address());
    EXPECT_EQ(app->Printer().Port().GetPrinterName(), "Office");
    EXPECT_EQ(LabelText("Node name"), "Front desk");
}

TEST_F(VelmoraStartUp, AnEmptyLineOffersTheSupportedPrinters) {
    testsupport::Cupsd cups;
    cups.addRawQueue("Office", "socket://" + Device().address());
    cups.addRawQueue("Reception", "socket://" + Device().address());
    cups.useForThisProcess();
    // The raw queues' driver is a model the model file lists.
    suite.writeFile("MenuInitEmmert.INI", "[LIST]\r\nLocal Raw Printer=MenuDefEmmert.ini\r\n"
                                          "DEFAULT=MenuDefEmmert.ini\r\n[PORT]\r\n9100=1\r\n");
    bool shown = false;
    WhenModal<PrinterSelectDialog>([&](PrinterSelectDialog* dialog) {
        shown = true;
        EXPECT_EQ(S(dialog->windowTitle()), kCaption);
        ASSERT_EQ(dialog->List()->count(), 2);
        EXPECT_EQ(dialog->List()->currentIndex(), 0);
        EXPECT_TRUE(SaveScreenshot(dialog, "printer-select"));
        dialog->List()->setCurrentIndex(1);
        dialog->accept();
    });
    ASSERT_TRUE(Start(""));
    EXPECT_TRUE(shown);
    EXPECT_EQ(S(Frame()->windowTitle()), "Reception - " + Device().portName());
    EXPECT_EQ(app->Context().Info().GetPrinterModel(), "Local Raw Printer");
    EXPECT_EQ(LabelText("Paper size"), "A4");
    app.reset();

    // Cancel ends the program without a word.
    WhenModal<PrinterSelectDialog>([](PrinterSelectDialog* dialog) { dialog->reject(); });
    EXPECT_FALSE(Start(""));
    EXPECT_EQ(app->Frame(), nullptr);
    app.reset();

    // With one supported printer there is nothing to choose.
    cups.removeQueue("Reception");
    ASSERT_TRUE(Start(""));
    EXPECT_EQ(S(Frame()->windowTitle()), "Office - " + Device().portName());
    app.reset();

    // With none, the start fails with its message.
    suite.writeFile("MenuInitEmmert.INI", "[LIST]\r\nDEFAULT=MenuDefEmmert.ini\r\n");
    ui.clear();
    EXPECT_FALSE(Start(""));
    EXPECT_EQ(Boxes(), std::vector<std::string>{kCaption + "|" + Text("IDS_MSG_NOTPRINTER")});
}

TEST_F(VelmoraStartUp, FailuresEndTheStartWithTheirMessage) {
    struct Case {
        std::string line;
        std::string message;
    } cases[] = {
        {",IP_" + Device().address(), Text("IDS_NOMATCH")},
        // Nothing listens at the address.
        {"Emmert,IP_" + testsupport::Devsim::uniqueLoopbackAddress(), Text("IDS_NOT_OPEN_PRINTER")},
    };
    for (const Case& c : cases) {
        ui.clear();
        EXPECT_FALSE(Start(c.line)) << c.line;
        EXPECT_EQ(Boxes(), std::vector<std::string>{kCaption + "|" + c.message}) << c.line;
        EXPECT_EQ(ui.messageBoxes().at(0).style,
                  platform::ui::kMbOk | platform::ui::kMbIconWarning);
        app.reset();
    }

    // No definition file can be named: the fixed text under an empty caption.
    suite.writeFile("MenuInitEmmert.INI", "[LIST]\r\n");
    ui.clear();
    EXPECT_FALSE(Start(DirectLine()));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"|SettingFile is Notfound"});
}

TEST_F(VelmoraStartUp, OneInstancePerPortRaisingTheOneOfTheSamePrinter) {
    ASSERT_TRUE(Start(DirectLine()));
    Frame()->showMinimized();
    ASSERT_TRUE(WaitFor([&] { return Frame()->isMinimized(); }));

    // A second start for the same printer and port raises the first and ends.
    std::unique_ptr<VelmoraApp> second = MakeApp(model::kBuildEmmert110);
    EXPECT_FALSE(second->InitInstance(DirectLine()));
    EXPECT_EQ(second->Frame(), nullptr);
    EXPECT_TRUE(WaitFor([&] { return !Frame()->isMinimized(); }));

    // Another spelling of the port is the same port; another printer on it raises nothing.
    Frame()->showMinimized();
    ASSERT_TRUE(WaitFor([&] { return Frame()->isMinimized(); }));
    std::unique_ptr<VelmoraApp> other = MakeApp(model::kBuildEmmert110);
    EXPECT_FALSE(other->InitInstance("Other," + Device().address()));
    EXPECT_EQ(other->Frame(), nullptr);
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_TRUE(Frame()->isMinimized());
    EXPECT_TRUE(Boxes().empty());

    // Another port is free; once the first instance ends, its port is free too.
    std::unique_ptr<VelmoraApp> elsewhere = MakeApp(model::kBuildEmmert110);
    EXPECT_EQ(elsewhere->CheckSingleInstance("Emmert", "IP_127.0.0.9"), 1);
    app->ExitInstance();
    std::unique_ptr<VelmoraApp> after = MakeApp(model::kBuildEmmert110);
    EXPECT_EQ(after->CheckSingleInstance("Emmert", Device().portName()), 1);
}

} // namespace
} // namespace velmora::app::test
