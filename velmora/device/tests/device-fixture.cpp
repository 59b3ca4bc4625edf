// Test helpers of the printer connection.
#include "device-fixture.h"

#include <cstring>
#include <thread>

namespace velmora::device::test {

namespace {

// Doubles that stand in for the printer connection's libraries, plus the fixture for the simulated
// device. The doubles share one Script: a test sets how the device behaves there and reads back
// what was written, opened or cancelled. A write collects bytes until a whole job is present, asks
// the script for its reply and queues the blocks that later reads hand out. The direct-IP and
// driver-support doubles hold the script's mutex during their calls that use it, so callbacks run
// from there must not lock it again.
class ScriptedDirectIp : public DirectIpLibrary {
public:
    explicit ScriptedDirectIp(std::shared_ptr<Script> script) : m_script(std::move(script)) {}
    int32_t open(const char*, QOR9100_CALLBACK callback, UINT_PTR user) override {
        std::lock_guard lock(m_script->mutex);
        ++m_script->opens;
        if (m_script->connectReport) {
            const QOR9100_RESULT result{m_script->connectStatus, 0, 0, nullptr};
            // The report arrives on another thread, as a callback from outside the caller's
            // thread, but the join makes sure it has run before open returns. Without
            // connectReport, open still returns OK and the caller has to give up waiting by
            // itself.
            std::thread([callback, user, result] { callback(&result, user); }).join();
        }
        return QOR9100_OK;
    }
    int32_t close(const char*) override {
        std::lock_guard lock(m_script->mutex);
        ++m_script->closes;
        return 0;
    }
    int32_t write(const char*, const void* data, DWORD* length) override {
        std::lock_guard lock(m_script->mutex);
        size_t taken = *length;
        // Each write uses up one entry as its upper limit. With takes {4, 0, 100}, ten bytes go
        // out as 4, 0 and 6.
        if (!m_script->takes.empty()) {
            taken = std::min<size_t>(taken, m_script->takes.front());
            m_script->takes.pop_front();
        }
        const std::string bytes(static_cast<const char*>(data), taken);
        m_script->jobs.push_back(bytes);
        *length = static_cast<DWORD>(taken);
        // The device answers each whole job, however the writes cut it.
        m_script->stream += bytes;
        const std::string uel = "\x1b%-12345X";
        // A job runs from one UEL to the next, both included. Bytes that don't start with a UEL,
        // such as plain file data, stay in the stream and hold back the answers to later jobs
        // until a test clears it.
        while (m_script->stream.rfind(uel, 0) == 0) {
            // The search starts behind the opening UEL, which would otherwise be found as its own
            // end.
            const size_t end = m_script->stream.find(uel, uel.size());
            if (end == std::string::npos) {
                break;
            }
            const std::string job = m_script->stream.substr(0, end + uel.size());
            m_script->stream.erase(0, end + uel.size());
            if (m_script->answer) {
                for (std::string& block : m_script->answer(job)) {
                    m_script->blocks.push_back(std::move(block));
                }
            }
        }
        // The failure comes after the bytes are recorded and the length is set, so a caller can
        // see an error together with a partial count and must go on from there.
        if (m_script->failWrites > 0) {
            --m_script->failWrites;
            return QOR9100_ERROR_SEND;
        }
        return m_script->writeStatus;
    }
    int32_t read(const char*, void* buffer, DWORD* size) override {
        std::lock_guard lock(m_script->mutex);
        // Checked before the queue, so a lost connection hides blocks that are still waiting.
        if (m_script->readFails) {
            *size = 0;
            return QOR9100_ERROR_RECEIVE;
        }
        if (m_script->blocks.empty() && m_script->chatter && *size > 0) {
            *static_cast<char*>(buffer) = 'x';
            *size = 1;
            return QOR9100_STATUS_RECEIVED;
        }
        if (m_script->blocks.empty()) {
            *size = 0;
            return 0;
        }
        std::string& block = m_script->blocks.front();
        // A block larger than the buffer is spread over several reads: 10 bytes read 4 at a time
        // give 4, 4 and 2. An empty block makes one read that brings nothing, a pause between two
        // others.
        const size_t n = std::min<size_t>(*size, block.size());
        std::memcpy(buffer, block.data(), n);
        block.erase(0, n);
        if (block.empty()) {
            m_script->blocks.pop_front();
        }
        *size = static_cast<DWORD>(n);
        return n == 0 ? 0 : QOR9100_STATUS_RECEIVED;
    }
    int32_t cancel(const char*) override {
        std::lock_guard lock(m_script->mutex);
        ++m_script->cancels;
        return 0;
    }

private:
    std::shared_ptr<Script> m_script;
};

class RecordingSupport : public DriverSupport {
public:
    explicit RecordingSupport(std::shared_ptr<Script> script) : m_script(std::move(script)) {}
    // Keeps the reply for the test and hands out no list, so StatusBufferFree has nothing to
    // release.
    BOOL GetStatusCodeFromReadData(int*, const char* data, DWORD length, STATUS_BUFFER** list, int*,
                                   int*) override {
        std::lock_guard lock(m_script->mutex);
        m_script->statusReplies.emplace_back(data, length);
        *list = nullptr;
        return 0;
    }
    BOOL StatusBufferFree(STATUS_BUFFER*) override { return 1; }

private:
    std::shared_ptr<Script> m_script;
};

class ScriptedNetwork : public NetworkProbe {
public:
    explicit ScriptedNetwork(std::shared_ptr<Script> script) : m_script(std::move(script)) {}
    bool hasNetwork(std::string_view) override { return m_script->network; }

private:
    std::shared_ptr<Script> m_script;
};

class ScriptedSpooler : public SpoolerJobs {
public:
    explicit ScriptedSpooler(std::shared_ptr<Script> script) : m_script(std::move(script)) {}
    bool isOffline(const std::string&) override { return false; }
    std::optional<int> startEmptyJob(const std::string&) override {
        m_script->createdJobs.push_back(41);
        return 41;
    }
    std::optional<bool> isActive(int job) override { return m_script->jobActive(job); }
    bool cancel(int job) override {
        m_script->cancelledJobs.push_back(job);
        return true;
    }

private:
    std::shared_ptr<Script> m_script;
};

} // namespace

DeviceEnvironment scriptedEnvironment(const std::shared_ptr<Script>& script,
                                      platform::os::Clock* clock) {
    DeviceEnvironment environment;
    environment.loadDispatcher = [](std::string_view) { return nullptr; };
    // The loaders capture the shared pointer, so the script lives as long as the environment, and
    // each double they create works on the same state.
    environment.loadDriverSupport = [script](std::string_view) {
        return std::make_unique<RecordingSupport>(script);
    };
    environment.loadSharedInfo = [](std::string_view) { return nullptr; };
    environment.loadDirectIp = [script]() { return std::make_unique<ScriptedDirectIp>(script); };
    environment.loadSnmpClient = []() { return nullptr; };
    // The password commands are the standard ones, not a double.
    environment.loadPasswordCommands = DeviceEnvironment::standard().loadPasswordCommands;
    environment.network = std::make_shared<ScriptedNetwork>(script);
    environment.spooler = std::make_shared<ScriptedSpooler>(script);
    // The clock is not owned and may be null; a given one must outlive the environment.
    environment.clock = clock;
    environment.answerWaitMs = 200;
    return environment;
}

// The answer brings its own line end: "@PJL INFO ID" with "1\r\n" gives "@PJL INFO ID\r\n1\r\n\f".
std::string replyTo(const std::string& command, const std::string& answer) {
    return command + "\r\n" + answer + "\f";
}

DeviceFixture::DeviceFixture(testsupport::DevsimOptions options)
    : device(std::move(options)), context(model::kBuildEmmert110),
      environment(DeviceEnvironment::standard()), printer(context, environment),
      model(context, printer) {
    platform::ui::install(&ui);
}

// Runs before the members are destroyed, so the installed pointer never refers to a dead ui.
DeviceFixture::~DeviceFixture() {
    platform::ui::install(nullptr);
}

void DeviceFixture::openDirect() {
    // Set first, because the call below is given the printer's name but not its port.
    context.info().setPortName(device.portName());
    openPrinterPort(context, printer, "Emmert", "");
}

std::optional<std::string> ScriptedPrompt::askPassword() {
    // Counts requests that find no password left too; those return nullopt, which ends the entry
    // as cancelled.
    ++asked;
    if (m_answers.empty()) {
        return std::nullopt;
    }
    std::string next = m_answers.front();
    m_answers.pop_front();
    return next;
}

} // namespace velmora::device::test
