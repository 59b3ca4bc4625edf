// The address list printed through a CUPS queue: a private scheduler with a raw queue whose
// device is a socket of this test, which receives the jobs; they are read back with pdftotext.
#include "textprint/textprint.h"

#include "platform/os/loader.h"
#include "testsupport/cupsd-fixture.h"
#include "testsupport/job-receiver.h"

#include <QGuiApplication>

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Prints one list text holding both groups and entries through the library's entry point and
// checks the two jobs that reach the test's own socket. The receiver comes first because the queue
// needs its address, and the process is pointed at the private scheduler before the Qt application
// starts. Without pdftotext the test is skipped.
TEST(TextprintCups, AddressListPrintsOnAQueue) {
    if (!testsupport::havePdfToText()) {
        GTEST_SKIP() << "poppler-utils is not installed";
    }
    testsupport::JobReceiver receiver;
    testsupport::Cupsd cups;
    const std::string queue = "Textprint-" + std::to_string(getpid());
    cups.addRawQueue(queue, receiver.deviceUri());
    cups.useForThisProcess();

    // Has to happen before the application object is built, which reads the variable then; a value
    // already in the environment wins.
    if (!std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    int argc = 1;
    char name[] = "textprint_cups";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);

    platform::os::Module strings("BrisoltStrResENU.dll");
    ASSERT_TRUE(strings) << platform::os::moduleLoadError();
    std::string text = "Short Number,Name,FaxNumber,Members\r\n";
    // Seven groups at five a page make two pages.
    for (int g = 1; g <= 7; ++g) {
        text += "G0" + std::to_string(g) + ",Group " + std::to_string(g) + ",,#01;#02\r\n";
    }
    // The numbers 0 to 119 with short addresses fill 50, 50 and 20 rows, hence three pages.
    for (int n = 0; n < 120; ++n) {
        char line[64];
        std::snprintf(line, sizeof line, "#%02d,Name %03d,0123-4567-%03d\r\n", n, n, n);
        text += line;
    }
    ASSERT_EQ(Unicode_PrintData(strings.handle(), PRINTDATA_KIND_FAX, 9, queue.c_str(),
                                text.c_str(), static_cast<DWORD>(text.size()), "Phone Bool List"),
              1);

    const std::vector<std::string> jobs = receiver.waitForJobs(2, 90s);
    ASSERT_EQ(jobs.size(), 2u) << cups.errorLog();
    struct Expect {
        const char* title;
        int pages;
    };
    // The entry document is expected first although the groups lead the text. Each title is the
    // one on the document's last page.
    const Expect expected[] = {{"Fax Number List - Page 3 of 3", 3},
                               {"Group List - Page 2 of 2", 2}};
    for (size_t i = 0; i < 2; ++i) {
        const auto pages = testsupport::pdfPages(jobs[i]);
        ASSERT_TRUE(pages);
        ASSERT_EQ(pages->size(), static_cast<size_t>(expected[i].pages));
        EXPECT_NE(pages->back().find(expected[i].title), std::string::npos)
            << pages->back().substr(0, 400);
        // Paper code 9 is A4: 595 x 842 points.
        EXPECT_NE(jobs[i].find("/MediaBox [0 0 595"), std::string::npos);
    }
}

} // namespace
