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
        const CommandLine line = splitCommandLine(c.text);
        EXPECT_FALSE(line.empty) << c.text;
        EXPECT_EQ(line.part1, c.part1) << c.text;
        EXPECT_EQ(line.part2, c.part2) << c.text;
        EXPECT_EQ(line.part3, c.part3) << c.text;
        EXPECT_EQ(line.portName.has_value(), c.port != nullptr) << c.text;
        if (c.port) {
            EXPECT_EQ(*line.portName, c.port) << c.text;
        }
    }
    EXPECT_TRUE(splitCommandLine("").empty);
}

using VelmoraStartUp = AppFixture;

TEST_F(VelmoraStartUp, PrinterAndPortOpenTheMenuOfTheDevice) {
    ASSERT_TRUE(start(directLine()));
    EXPECT_TRUE(frame()->isVisible());
    EXPECT_EQ(S(frame()->windowTitle()), "Emmert - " + devsim().portName());
    EXPECT_EQ(app->context().info().getUserCode(), "USER01");
    EXPECT_EQ(app->progress(), nullptr) << "the progress box is gone once the window shows";
    EXPECT_EQ(view()->topLevelItemCount(), 5);
    EXPECT_EQ(labelText("Paper size"), "A4");
    EXPECT_TRUE(shownBoxes().empty());
    EXPECT_EQ(app->getInstancePropName(), "Velmora_Emmert_" + devsim().address());
    app.reset();

    // Without a title format the title is the printer name alone.
    std::string strings =
        testsupport::readFile(SUITE_SOURCE_DIR "/resources/velmora/ini/MenuStrEmmert.ini");
    strings.erase(strings.find("IDS_TITLE_BRISOLT="), strlen("IDS_TITLE_BRISOLT=%s - %s\n"));
    suite.writeFile("MenuStrEmmert.ini", strings);
    ASSERT_TRUE(start(directLine()));
    EXPECT_EQ(S(frame()->windowTitle()), "Emmert");
}

TEST_F(VelmoraStartUp, ModelAddressAndQueueAsTheSetupToolPassesThem) {
    testsupport::Cupsd cups;
    cups.addRawQueue("Office", "socket://" + devsim().address());
    cups.useForThisProcess();
    ASSERT_TRUE(start("Emmert," + devsim().address() + ",Office"));
    // The title shows the address as given; the connection is bound to the queue.
    EXPECT_EQ(S(frame()->windowTitle()), "Emmert - " + devsim().address());
    EXPECT_EQ(app->printer().port().getPrinterName(), "Office");
    EXPECT_EQ(labelText("Node name"), "Front desk");
}

TEST_F(VelmoraStartUp, AnEmptyLineOffersTheSupportedPrinters) {
    testsupport::Cupsd cups;
    cups.addRawQueue("Office", "socket://" + devsim().address());
    cups.addRawQueue("Reception", "socket://" + devsim().address());
    cups.useForThisProcess();
    // The raw queues' driver is a model the model file lists.
    suite.writeFile("MenuInitEmmert.INI", "[LIST]\r\nLocal Raw Printer=MenuDefEmmert.ini\r\n"
                                          "DEFAULT=MenuDefEmmert.ini\r\n[PORT]\r\n9100=1\r\n");
    bool shown = false;
    whenModal<PrinterSelectDialog>([&](PrinterSelectDialog* dialog) {
        shown = true;
        EXPECT_EQ(S(dialog->windowTitle()), kCaption);
        ASSERT_EQ(dialog->list()->count(), 2);
        EXPECT_EQ(dialog->list()->currentIndex(), 0);
        EXPECT_TRUE(saveScreenshot(dialog, "printer-select"));
        dialog->list()->setCurrentIndex(1);
        dialog->accept();
    });
    ASSERT_TRUE(start(""));
    EXPECT_TRUE(shown);
    EXPECT_EQ(S(frame()->windowTitle()), "Reception - " + devsim().portName());
    EXPECT_EQ(app->context().info().getPrinterModel(), "Local Raw Printer");
    EXPECT_EQ(labelText("Paper size"), "A4");
    app.reset();

    // Cancel ends the program without a word.
    whenModal<PrinterSelectDialog>([](PrinterSelectDialog* dialog) { dialog->reject(); });
    EXPECT_FALSE(start(""));
    EXPECT_EQ(app->frame(), nullptr);
    app.reset();

    // With one supported printer there is nothing to choose.
    cups.removeQueue("Reception");
    ASSERT_TRUE(start(""));
    EXPECT_EQ(S(frame()->windowTitle()), "Office - " + devsim().portName());
    app.reset();

    // With none, the start fails with its message.
    suite.writeFile("MenuInitEmmert.INI", "[LIST]\r\nDEFAULT=MenuDefEmmert.ini\r\n");
    ui.clear();
    EXPECT_FALSE(start(""));
    EXPECT_EQ(shownBoxes(), std::vector<std::string>{kCaption + "|" + text("IDS_MSG_NOTPRINTER")});
}

TEST_F(VelmoraStartUp, FailuresEndTheStartWithTheirMessage) {
    struct Case {
        std::string line;
        std::string message;
    } cases[] = {
        {",IP_" + devsim().address(), text("IDS_NOMATCH")},
        // Nothing listens at the address.
        {"Emmert,IP_" + testsupport::Devsim::uniqueLoopbackAddress(), text("IDS_NOT_OPEN_PRINTER")},
    };
    for (const Case& c : cases) {
        ui.clear();
        EXPECT_FALSE(start(c.line)) << c.line;
        EXPECT_EQ(shownBoxes(), std::vector<std::string>{kCaption + "|" + c.message}) << c.line;
        EXPECT_EQ(ui.messageBoxes().at(0).style,
                  platform::ui::kMbOk | platform::ui::kMbIconWarning);
        app.reset();
    }

    // No definition file can be named: the fixed text under an empty caption.
    suite.writeFile("MenuInitEmmert.INI", "[LIST]\r\n");
    ui.clear();
    EXPECT_FALSE(start(directLine()));
    EXPECT_EQ(shownBoxes(), std::vector<std::string>{"|SettingFile is Notfound"});
}

TEST_F(VelmoraStartUp, OneInstancePerPortRaisingTheOneOfTheSamePrinter) {
    ASSERT_TRUE(start(directLine()));
    frame()->showMinimized();
    ASSERT_TRUE(waitFor([&] { return frame()->isMinimized(); }));

    // A second start for the same printer and port raises the first and ends.
    std::unique_ptr<VelmoraApp> second = makeApp(model::kBuildEmmert110);
    EXPECT_FALSE(second->initInstance(directLine()));
    EXPECT_EQ(second->frame(), nullptr);
    EXPECT_TRUE(waitFor([&] { return !frame()->isMinimized(); }));

    // Another spelling of the port is the same port; another printer on it raises nothing.
    frame()->showMinimized();
    ASSERT_TRUE(waitFor([&] { return frame()->isMinimized(); }));
    std::unique_ptr<VelmoraApp> other = makeApp(model::kBuildEmmert110);
    EXPECT_FALSE(other->initInstance("Other," + devsim().address()));
    EXPECT_EQ(other->frame(), nullptr);
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_TRUE(frame()->isMinimized());
    EXPECT_TRUE(shownBoxes().empty());

    // Another port is free; once the first instance ends, its port is free too.
    std::unique_ptr<VelmoraApp> elsewhere = makeApp(model::kBuildEmmert110);
    EXPECT_EQ(elsewhere->checkSingleInstance("Emmert", "IP_127.0.0.9"), 1);
    app->exitInstance();
    std::unique_ptr<VelmoraApp> after = makeApp(model::kBuildEmmert110);
    EXPECT_EQ(after->checkSingleInstance("Emmert", devsim().portName()), 1);
}

} // namespace
} // namespace velmora::app::test
