// The local transport through the legacy dispatcher, the shared information (the program's mark,
// the language monitor, status publication, the kept password), the start of the language
// monitor, the SNMP transport, and the password certification.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "device-fixture.h"
#include "monitor-fake.h"
#include "platform/os/lasterror.h"
#include "velmora/device/pjl.h"

namespace velmora::device::test {
namespace {

using model::ProgramError;

// A legacy dispatcher that records its calls and answers reads from a queue.
struct DispatcherLog {
    // The operation code of each call in order; a test clears it to show that a later step makes
    // no call at all.
    std::vector<uint32_t> codes;
    std::vector<std::string> openNames; // printer and port names of each open
    std::string written;
    // One entry serves one read, from the front.
    std::deque<std::string> replies;
    int32_t openResult = 0;
};

// The log is shared with the test, which can therefore read it although the dispatcher itself is
// handed over to the code under test.
class FakeDispatcher : public LegacyDispatcher {
public:
    explicit FakeDispatcher(std::shared_ptr<DispatcherLog> log) : m_log(std::move(log)) {}
    // Code 1 opens, 8 writes and 9 reads; other codes succeed without doing anything. The slots
    // carry pointers and lengths as plain integers, and slots[2] points to where the result goes:
    // the handle for an open, the byte count for a write or read.
    int32_t DeviceIO_IF(uint32_t code, uintptr_t handle, uintptr_t* slots) override {
        m_log->codes.push_back(code);
        switch (code) {
        case 1:
            m_log->openNames.push_back(reinterpret_cast<const char*>(slots[0]));
            m_log->openNames.push_back(reinterpret_cast<const char*>(slots[1]));
            *reinterpret_cast<uintptr_t*>(slots[2]) = 77;
            return m_log->openResult;
        case 8:
            // 77 is the handle given out by the open, so this shows that the caller passes it on
            // to its writes.
            EXPECT_EQ(handle, 77u);
            m_log->written.append(reinterpret_cast<const char*>(slots[0]), slots[1]);
            *reinterpret_cast<DWORD*>(slots[2]) = static_cast<DWORD>(slots[1]);
            return 0;
        // Copies at most slots[1] bytes of the next reply and then drops that reply. With an empty
        // queue the read still succeeds, with a count of 0, which is how a silent device looks.
        case 9: {
            DWORD n = 0;
            if (!m_log->replies.empty()) {
                std::string& next = m_log->replies.front();
                n = static_cast<DWORD>(std::min<size_t>(next.size(), slots[1]));
                std::memcpy(reinterpret_cast<char*>(slots[0]), next.data(), n);
                m_log->replies.pop_front();
            }
            *reinterpret_cast<DWORD*>(slots[2]) = n;
            return 0;
        }
        default:
            return 0;
        }
    }

private:
    std::shared_ptr<DispatcherLog> m_log;
};

// Joins a scripted environment to the fake dispatcher and the standard shared-information loader,
// so that the tests work on a real block for the port.
class LocalPort : public testing::Test {
protected:
    void SetUp() override {
        // The loader captures the fixture and notes each library name it is asked for. Every load
        // gets a new dispatcher, but all of them write to the same log.
        environment.loadDispatcher = [this](std::string_view name) {
            dispatcherNames.emplace_back(name);
            return std::make_unique<FakeDispatcher>(log);
        };
        environment.loadSharedInfo = DeviceEnvironment::standard().loadSharedInfo;
        context.info().setPortName(port);
    }

    testsupport::TempSuite suite;
    std::shared_ptr<Script> script = std::make_shared<Script>();
    std::shared_ptr<DispatcherLog> log = std::make_shared<DispatcherLog>();
    std::vector<std::string> dispatcherNames;
    platform::os::ManualClock clock;
    model::ProgramContext context{model::kBuildEmmert110};
    // Initialised from script and clock, so it has to be declared after both.
    DeviceEnvironment environment = scriptedEnvironment(script, &clock);
    // Shared information is found by port name; a name of its own keeps a test away from blocks
    // that belong to others.
    std::string port = lmshare::testing::uniquePort("USB");
};

TEST_F(LocalPort, ExchangesThroughTheDispatcherAndMarksThePort) {
    PrintPort printer(context, environment);
    printer.setPrinter("Emmert");
    EXPECT_EQ(printer.getPortFlags(), model::kPortFlagLocal | model::kPortFlagUsb1);
    // The dispatcher is loaded by setPrinter already, before the port is opened.
    EXPECT_EQ(dispatcherNames, (std::vector<std::string>{"dvlink112.DLL"}));
    lmshare::testing::MonitorFake monitor(port);
    ASSERT_TRUE(monitor.ok());

    ASSERT_TRUE(printer.open());
    // The open passes the port name in both places; the printer name Emmert does not reach the
    // dispatcher.
    EXPECT_EQ(log->openNames, (std::vector<std::string>{port, port}));
    // The bit with value 2 is set while the program has the port open, and the close further down
    // clears it again.
    EXPECT_EQ(monitor.snapshot().operationBits & 2u, 2u) << "the program's mark";
    log->replies = {replyTo("@PJL DINQUIRE QORUSER", "USER01\r\n")};
    EXPECT_EQ(printer.readUserCode(), "USER01");
    // Compares everything written so far, so the query must have gone out exactly once and with
    // its framing.
    EXPECT_EQ(log->written, pjl::buildPjlJob("@PJL DINQUIRE QORUSER"));
    printer.close();
    EXPECT_EQ(monitor.snapshot().operationBits & 2u, 0u);

    // While the language monitor works with the port, the port is not touched.
    monitor.update([](lmshare::Block& b) { b.monitorWord2 = 1; });
    // Forgets the calls of the first session, so that the empty list below speaks for the refused
    // one alone.
    log->codes.clear();
    EXPECT_TRUE(printer.open()) << "a refused open counts as opened";
    std::string reply;
    // A return of 0 means that no reply was read; callers cannot learn of the refusal from open,
    // which returned true.
    EXPECT_EQ(printer.transact("@PJL INFO ID", reply, 200), 0);
    EXPECT_TRUE(log->codes.empty());
    printer.close();

    // The device password is kept for this user in the port's block.
    EXPECT_TRUE(printer.setDevicePassword("p\xC3\xA4ss"));
    EXPECT_EQ(printer.getDevicePassword(), "p\xC3\xA4ss");
    // A password of 32 characters is refused as a whole and not cut, and the one kept before stays
    // in place.
    EXPECT_FALSE(printer.setDevicePassword(std::string(32, 'x'))) << "longer than the field";
    EXPECT_EQ(printer.getDevicePassword(), "p\xC3\xA4ss");
}

// The two libraries differ in weight: without the dispatcher setPrinter throws, while without
// shared information the port still opens and merely has no kept password.
TEST_F(LocalPort, MissingLibraries) {
    environment.loadDispatcher = [](std::string_view) { return nullptr; };
    PrintPort printer(context, environment);
    try {
        printer.setPrinter("Emmert");
        FAIL();
    } catch (const ProgramError& e) {
        EXPECT_EQ(e.text(), "AccDLL not found");
    }
    // Without the shared-information library the port is used all the same.
    SetUp();
    // Has to follow the repeated SetUp, which brings back the fake dispatcher but also sets the
    // standard shared-information loader again.
    environment.loadSharedInfo = [](std::string_view) { return nullptr; };
    PrintPort unshared(context, environment);
    unshared.setPrinter("Emmert");
    EXPECT_TRUE(unshared.open());
    EXPECT_EQ(unshared.getDevicePassword(), "");
    unshared.close();
}

// The kick starts the language monitor with an empty job and takes away only that job.
TEST_F(LocalPort, LanguageMonitorKickDeletesOnlyItsOwnJob) {
    // Finds no block at the first lookup and one at each later lookup, as if the monitor had come
    // up in between. The handle 1 is a mere token that no method here dereferences.
    struct NoBlockFirst : SharedInfoLibrary {
        int tries = 0;
        BOOL GetShareInformation(const char*, LMSHARE_HANDLE* share) override {
            if (++tries == 1) {
                return 0;
            }
            *share = reinterpret_cast<LMSHARE_HANDLE>(1);
            return 1;
        }
        // Fails throughout, so binding can succeed only through the counted lookup above.
        BOOL GetShareInformationEx(const char*, LMSHARE_HANDLE*) override { return 0; }
        BOOL FreeShareInformation(LMSHARE_HANDLE) override { return 1; }
        BOOL AP_ApplicationStatusOn(LMSHARE_HANDLE, DWORD, DWORD) override { return 1; }
        BOOL AP_ApplicationStatusOff(LMSHARE_HANDLE, DWORD, DWORD) override { return 1; }
        BOOL AP_SetPrinterStatus(LMSHARE_HANDLE, DWORD, DWORD, DWORD) override { return 1; }
        BOOL AP_SetStatusCodeAll(LMSHARE_HANDLE, const DWORD*, DWORD*) override { return 1; }
        BOOL LM_GetMonitorStatus(LMSHARE_HANDLE, DWORD*, DWORD*) override { return 0; }
        BOOL AP_GetDevicePassword(LMSHARE_HANDLE, char*, DWORD*) override { return 0; }
        BOOL AP_SetDevicePassword(LMSHARE_HANDLE, const char*) override { return 0; }
    };
    // The raw pointer is for reading tries after ownership has moved on. The loader below can hand
    // the library over only once; a second call would return null.
    auto* shared = new NoBlockFirst;
    std::unique_ptr<SharedInfoLibrary> owned(shared);
    environment.loadSharedInfo = [&](std::string_view) { return std::move(owned); };
    suite.writeFile("MenuInitEmmert.INI", "[OPT]\nLMSTART=1\n");
    script->jobActive = [](int) { return true; }; // the job stays in the queue
    LocalPortAccess local(context, environment);
    local.setup("Office", port, model::kPortFlagLocal | model::kPortFlagUsb1, port);
    EXPECT_EQ(shared->tries, 2) << "bound again after the kick";
    // A single job with the number 41 was created, so the kick is not repeated.
    EXPECT_EQ(script->createdJobs, (std::vector<int>{41}));
    ASSERT_FALSE(script->cancelledJobs.empty());
    // A job that stays in the queue may be cancelled more than once, so the test checks which job
    // each call names and not how many calls there are.
    for (int job : script->cancelledJobs) {
        EXPECT_EQ(job, 41);
    }
    // The clock is a manual one: at least 21 s of waiting are counted without the test taking that
    // long.
    EXPECT_GE(clock.sleptMs(), 21000u);
}

TEST(VelmoraMemshare, StatusCodesPublished) {
    // The reverse of a local port's lookup: only GetShareInformationEx succeeds, so the open below
    // must have bound through it. The status calls are kept for comparison.
    struct Recorder : SharedInfoLibrary {
        std::vector<DWORD> printerStatus;
        std::vector<DWORD> codes;
        BOOL GetShareInformation(const char*, LMSHARE_HANDLE*) override { return 0; }
        BOOL GetShareInformationEx(const char*, LMSHARE_HANDLE* share) override {
            *share = reinterpret_cast<LMSHARE_HANDLE>(1);
            return 1;
        }
        BOOL FreeShareInformation(LMSHARE_HANDLE) override { return 1; }
        BOOL AP_ApplicationStatusOn(LMSHARE_HANDLE, DWORD, DWORD) override { return 1; }
        BOOL AP_ApplicationStatusOff(LMSHARE_HANDLE, DWORD, DWORD) override { return 1; }
        BOOL AP_SetPrinterStatus(LMSHARE_HANDLE, DWORD a, DWORD b, DWORD c) override {
            printerStatus = {a, b, c};
            return 1;
        }
        BOOL AP_SetStatusCodeAll(LMSHARE_HANDLE, const DWORD* c, DWORD* n) override {
            // On entry n holds the number of codes; they are copied because the array belongs to
            // the caller.
            codes.assign(c, c + *n);
            return 1;
        }
        BOOL LM_GetMonitorStatus(LMSHARE_HANDLE, DWORD*, DWORD*) override { return 0; }
        BOOL AP_GetDevicePassword(LMSHARE_HANDLE, char*, DWORD*) override { return 0; }
        BOOL AP_SetDevicePassword(LMSHARE_HANDLE, const char*) override { return 0; }
    };
    auto* recorder = new Recorder;
    std::unique_ptr<SharedInfoLibrary> owned(recorder);
    DeviceEnvironment environment;
    environment.loadSharedInfo = [&](std::string_view) { return std::move(owned); };
    SharedInfoBinding share(environment);
    ASSERT_TRUE(share.open("lmshare110.DLL", "IP_192.0.2.7", ""));

    // Without further entries the code itself is repeated in third place, and two zeros end the
    // list. The second argument of setStatus arrives as the last of the three status values.
    STATUS_BUFFER plain{};
    plain.code = 10001;
    share.setStatus(plain, 1);
    EXPECT_EQ(recorder->printerStatus, (std::vector<DWORD>{10001, 0, 1}));
    EXPECT_EQ(recorder->codes, (std::vector<DWORD>{10001, 0, 10001, 0, 0}));

    // The chain is built from its tail. The zeroed next of the third entry ends it, and the
    // entries must outlive the setStatus calls, since they are linked by address.
    STATUS_ENTRY third{};
    third.index = 3;
    third.code = 40003;
    STATUS_ENTRY second{};
    second.index = 2;
    second.code = 40002;
    second.next = &third;
    STATUS_ENTRY first{};
    first.index = 1;
    first.code = 40001;
    first.next = &second;
    STATUS_BUFFER listed{};
    listed.code = 40000;
    listed.entries = &first;
    // The head of the chain has index 1, and its code 40001 is not published. The second place
    // stays 0, and 40002 and 40003 follow it.
    share.setStatus(listed, 0);
    EXPECT_EQ(recorder->codes, (std::vector<DWORD>{40000, 0, 40002, 40003, 0, 0}));
    // Now 40002 heads the chain with index 2 and moves to the second place, both in the list and
    // in the printer status; the third place becomes 0 and 40003 follows.
    listed.entries = &second; // the first further code has index 2
    share.setStatus(listed, 0);
    EXPECT_EQ(recorder->printerStatus, (std::vector<DWORD>{40000, 40002, 0}));
    EXPECT_EQ(recorder->codes, (std::vector<DWORD>{40000, 40002, 0, 40003, 0, 0}));
}

// An SNMP client that answers every get with a value and records the sets.
class FakeSnmp : public SnmpClient {
public:
    // One element per set request, holding its pairs of object identifier and value in the order
    // sent.
    std::vector<std::vector<std::pair<std::string, std::string>>> sets;
    std::string answer = "USER07";
    // The number 3 is what postSnmpMessage then expects as its port.
    int32_t openPort(int32_t, int32_t) override { return 3; }
    int32_t postSnmpMessage(int32_t port, const SNMP_MESSAGE* message) override {
        if (port != 3) {
            return ZUVOZURI_POST_BAD_PORT;
        }
        std::vector<std::pair<std::string, std::string>> variables;
        for (int32_t i = 0; i < message->bindingCount; ++i) {
            const SNMP_VARBIND& b = message->bindings[i];
            variables.emplace_back(b.oid,
                                   std::string(static_cast<const char*>(b.value ? b.value : ""),
                                               static_cast<size_t>(b.length)));
        }
        if (message->pduType == SNMP_PDU_SET) {
            sets.push_back(variables);
        }
        // The reply starts as a copy of the request, but its bindings get storage of their own,
        // since the request is const. Only the first binding receives the answer, so a request
        // needs at least one.
        SNMP_MESSAGE reply = *message;
        std::vector<SNMP_VARBIND> bindings(message->bindings,
                                           message->bindings + message->bindingCount);
        bindings[0].value = answer.data();
        bindings[0].length = static_cast<int32_t>(answer.size());
        reply.bindings = bindings.data();
        // The callback runs on a second thread and is waited for, so the reply and its bindings
        // live long enough. A caller that held a lock needed by its callback while posting would
        // hang here.
        std::thread([&reply, message] { message->callback(message->context, &reply); }).join();
        return 0;
    }
    int32_t closePort(int32_t) override { return 1; }
};

TEST(VelmoraSnmp, UserCodeAndSettingsAsRequests) {
    testsupport::TempSuite suite;
    auto script = std::make_shared<Script>();
    model::ProgramContext context(model::kBuildEmmert110);
    DeviceEnvironment environment = scriptedEnvironment(script, nullptr);
    auto* client = new FakeSnmp;
    std::unique_ptr<SnmpClient> owned(client);
    environment.loadSnmpClient = [&]() { return std::move(owned); };
    // With 9100 set to 0 the network port is served by SNMP requests, so the user code read below
    // is the client's answer.
    suite.writeFile("MenuInitEmmert.INI", "[PORT]\n9100=0\n");
    context.info().setPortName("IP_192.0.2.8");
    PrintPort printer(context, environment);
    printer.setPrinter("Emmert");
    EXPECT_EQ(printer.getPortFlags(), model::kPortFlagNetwork);
    EXPECT_EQ(printer.readUserCode(), "USER07");
    // The device ID stays empty although the client would answer any get.
    EXPECT_EQ(printer.readDeviceId(), "");

    // Each setting is a comma-separated text that starts with the object identifier. The first has
    // an empty last field and takes ECO from the value at the same position; the second brings its
    // own 7, so the value given for it is not used.
    ASSERT_EQ(printer.writeSettings({"1.3.6.1.4.1.99999.5.1,4,,", "1.3.6.1.4.1.99999.5.2,2,,7"},
                                    {"ECO", "ignored"}),
              1);
    // Both settings travel in one request and keep their order.
    ASSERT_EQ(client->sets.size(), 1u);
    EXPECT_EQ(client->sets[0],
              (std::vector<std::pair<std::string, std::string>>{{"1.3.6.1.4.1.99999.5.1", "ECO"},
                                                                {"1.3.6.1.4.1.99999.5.2", "7"}}));
    // PJL jobs are not exchanged on such ports.
    std::string reply;
    ASSERT_TRUE(printer.open());
    EXPECT_EQ(printer.transact("@PJL INFO ID", reply, 200), 0);
    printer.close();
    // The client would still answer, so the empty code comes from the network being reported as
    // down.
    script->network = false;
    EXPECT_EQ(printer.readUserCode(), "");
}

// Follows the result codes of one certification, then the retries, then the dialogue built on
// them. The standard shared-information loader is used because the last part needs a kept
// password.
TEST(VelmoraPassword, CertificationResults) {
    testsupport::TempSuite suite;
    auto script = std::make_shared<Script>();
    platform::os::ManualClock clock;
    model::ProgramContext context(model::kBuildEmmert110);
    DeviceEnvironment environment = scriptedEnvironment(script, &clock);
    environment.loadSharedInfo = DeviceEnvironment::standard().loadSharedInfo;
    context.info().setPortName("IP_" + testsupport::Devsim::uniqueLoopbackAddress());
    PrintPort printer(context, environment);
    printer.setPrinter("Emmert");
    const std::string echo = "@PJL QORRESOURCEREADDATA LOCATION=\"DEVICESETUP\"";
    std::deque<std::string> answers;
    // Each job takes one answer from the queue; once it is empty the device stays silent. Tests
    // therefore queue answers in the order of the jobs they expect.
    script->answer = [&](const std::string&) {
        std::vector<std::string> out;
        if (!answers.empty()) {
            out.push_back(answers.front());
            answers.pop_front();
        }
        return out;
    };
    answers = {echo + "\r\n\x01\x01\r\n\f"};
    EXPECT_EQ(printer.certifyPassword("emmert"), 1);
    answers = {echo + "\r\n\x01\x00\r\n\f"};
    EXPECT_EQ(printer.certifyPassword("wrong"), 0);
    // A reply that echoes another command gives -2, which sets it apart from a refusal, 0, and
    // from silence, -1.
    answers = {"@PJL ECHO something else\r\n\f"};
    EXPECT_EQ(printer.certifyPassword("x"), -2);
    answers.clear();
    // Cleared so that the count below covers this call only.
    script->jobs.clear();
    EXPECT_EQ(certifyWithRetries(printer, "late"), -1);
    EXPECT_EQ(script->jobs.size(), 6u) << "six tries when nothing comes back";
    answers = {echo + "\r\n\x01\x00\r\n\f"};
    script->jobs.clear();
    EXPECT_EQ(certifyWithRetries(printer, "wrong"), 0);
    EXPECT_EQ(script->jobs.size(), 1u) << "a refusal is not repeated";

    // Entering the administrator mode: a kept password is certified again, and forgotten when
    // the device refuses it; the password the user then gives counts once it is certified.
    ASSERT_TRUE(printer.setDevicePassword("stale"));
    // The answers go to the kept password, then to typo, then to emmert: refused, refused,
    // accepted.
    answers = {echo + "\r\n\x01\x00\r\n\f", echo + "\r\n\x01\x00\r\n\f",
               echo + "\r\n\x01\x01\r\n\f"};
    ScriptedPrompt prompt({"typo", "emmert"});
    EXPECT_EQ(enterAdministratorMode(printer, prompt), AdminEntry::Accepted);
    EXPECT_EQ(prompt.asked, 2);
    // Two passwords were refused but only one message appears: the refusal of the kept one is not
    // shown, as the user did not type it.
    EXPECT_EQ(prompt.messages, (std::vector<std::string>{"IDS_WRONG_PASS"}));
    EXPECT_EQ(printer.getDevicePassword(), "emmert");
    answers = {echo + "\r\n\x01\x01\r\n\f"};
    ScriptedPrompt silent({});
    EXPECT_EQ(enterAdministratorMode(printer, silent), AdminEntry::Accepted);
    EXPECT_EQ(silent.asked, 0) << "the kept password was certified again";
    // A prompt without entries stands for a user who cancels. The refused password is forgotten
    // even then.
    ScriptedPrompt cancel({});
    answers = {echo + "\r\n\x01\x00\r\n\f"};
    EXPECT_EQ(enterAdministratorMode(printer, cancel), AdminEntry::Cancelled);
    EXPECT_EQ(printer.getDevicePassword(), "");
}

} // namespace
} // namespace velmora::device::test
