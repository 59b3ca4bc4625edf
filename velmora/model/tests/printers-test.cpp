// Printer queues on a private CUPS scheduler: local queues, the supported-printer test by model
// list or by capability file, and the printer choice.
#include <gtest/gtest.h>

#include "menu-fixture.h"
#include "testsupport/cupsd-fixture.h"
#include "velmora/model/printers.h"

namespace velmora::model::test {
namespace {

// Runs queue lookup, the support test and the printer choice against two raw queues, then reads
// print files from the temp suite folder. The support test consults INI and capability files that
// are rewritten between calls, so each expectation holds only for the files as they stand at that
// point, and the order of the steps matters.
TEST(VelmoraPrinters, SupportedQueuesAndTheChoice) {
    MenuFixture f;
    testsupport::Cupsd cups;
    cups.addRawQueue("Office", "socket://127.0.0.1");
    cups.addRawQueue("Desk", "socket://127.0.0.2");
    cups.useForThisProcess();

    PrinterQueues printers(f.context);
    std::vector<std::string> local;
    printers.enumLocalPrinters(local);
    // The names come back sorted, not in the order the queues were added; the preselected index
    // further down counts on that.
    EXPECT_EQ(local, (std::vector<std::string>{"Desk", "Office"}));
    EXPECT_EQ(printers.getLocalCount(), 2);
    EXPECT_EQ(printers.getPortName("Office"), "IP_127.0.0.1");
    EXPECT_EQ(printers.getDriverName("Office"), "Local Raw Printer");
    EXPECT_EQ(printers.getDriverName("office"), "") << "queue names compare exactly";
    EXPECT_EQ(printers.getDriverFolder("Office"), "");

    // Outside registry mode a queue is supported when the model file lists its driver.
    EXPECT_EQ(printers.isSupportedPrinter("Office"), 0);
    // The key is the driver name, not the queue name, so this one entry covers both queues.
    f.writeIni("MenuInitEmmert.INI", "[LIST]\nLocal Raw Printer=MenuDefEmmert.ini\n");
    EXPECT_EQ(printers.isSupportedPrinter("Office"), 1);
    // Unlike the exact queue lookup above, the wanted name matches here without regard to case:
    // OFFICE finds Office at index 1. An unknown name falls back to index 0.
    PrinterChoice choice = fillPrinterList(printers, "OFFICE");
    EXPECT_EQ(choice.printers, (std::vector<std::string>{"Desk", "Office"}));
    EXPECT_EQ(choice.preselected, 1u);
    EXPECT_EQ(fillPrinterList(printers, "Gone").preselected, 0u);

    // In registry mode the driver's capability file names the model code, compared without case.
    f.writeIni("MenuInitEmmert.INI", "[OPT]\nPRINTERMODEL=EMMERT\n");
    EXPECT_EQ(printers.getCapabilityFileName("Office"), "");
    // The lookup takes two steps: the driver name gives a section name, and that section holds the
    // code.
    f.writeIni("Emmert.CAP", "[Capability]\nLocal Raw Printer=EmmertCaps\n"
                             "[EmmertCaps]\nStatusMonitorSupportCode=emmert\n");
    EXPECT_EQ(printers.getCapabilityFileName("Office"), (f.suite.path() / "Emmert.CAP").string());
    EXPECT_EQ(printers.getCapabilityValue("Office", "StatusMonitorSupportCode"), "emmert");
    EXPECT_EQ(printers.isSupportedPrinter("Office"), 1);
    f.writeIni("Emmert.CAP", "[Capability]\nOther Driver=EmmertCaps\n");
    EXPECT_EQ(printers.isSupportedPrinter("Office"), 0);
    try {
        fillPrinterList(printers, "");
        FAIL() << "a choice without supported printers";
    } catch (const ProgramError& e) {
        EXPECT_EQ(e.key(), "IDS_MSG_NOTPRINTER");
    }
}

TEST(VelmoraPrinters, PrintFilesAreBareNamesOfTheSuiteFolder) {
    MenuFixture f;
    std::string bytes = "untouched";
    EXPECT_EQ(ProgramFolderFile("../etc/passwd").readFile(bytes), 0u);
    EXPECT_EQ(ProgramFolderFile("Absent.prn").readFile(bytes), 0u);
    EXPECT_EQ(bytes, "untouched");
    // A missing file and an empty one both return 0; only the buffer tells them apart, since the
    // empty file clears it.
    f.suite.writeFile("Empty.prn", "");
    EXPECT_EQ(ProgramFolderFile("Empty.prn").readFile(bytes), 0u);
    EXPECT_EQ(bytes, "");
    EXPECT_GT(ProgramFolderFile("EmmertTestPage.prn").readFile(bytes), 0u);
}

} // namespace
} // namespace velmora::model::test
