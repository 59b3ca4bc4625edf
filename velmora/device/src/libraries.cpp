// The real libraries and services of the printer connection, loaded by name from the suite
// folder.
#include "velmora/device/libraries.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

#include "cmdmaker/cmdmaker.h"
#include "dvlink/dvlink.h"
#include "platform/os/loader.h"
#include "platform/spooler/spooler.h"
#include "velmora/device/memshare.h"

namespace velmora::device {

namespace os = platform::os;

namespace {

// Wraps libraries found by name in objects behind the interfaces that the port code calls. Each
// wrapper keeps its module beside the entry points looked up in it, so both have the same
// lifetime. DeviceEnvironment::standard() ties this together: its loader functions do nothing
// until called, then look up the entry points and return a wrapper, or null when something
// required is absent. Driver support is accepted without its entry points and then answers 0,
// while the dispatcher, direct, SNMP and password wrappers call their pointers unchecked and so
// are refused when one is missing.
class LoadedDispatcher : public LegacyDispatcher {
public:
    using Entry = PFN_DVLINK_DeviceIO_IF;
    LoadedDispatcher(os::Module module, Entry entry)
        : m_module(std::move(module)), m_entry(entry) {}
    // The second argument has two meanings. LocalPortAccess::open passes a mode number there
    // because no handle exists yet, and the later calls pass the handle; the cast serves both, as
    // the entry point has one HANDLE parameter.
    int32_t DeviceIO_IF(uint32_t code, uintptr_t handleOrMode, uintptr_t* slots) override {
        return m_entry(code, reinterpret_cast<HANDLE>(handleOrMode), slots);
    }

private:
    os::Module m_module;
    Entry m_entry;
};

class LoadedDriverSupport : public DriverSupport {
public:
    // Either pointer may be null, so the two methods test before they call.
    LoadedDriverSupport(os::Module module, PFN_GetStatusCodeFromReadData parse,
                        PFN_StatusBufferFree release)
        : m_module(std::move(module)), m_parse(parse), m_free(release) {}
    BOOL GetStatusCodeFromReadData(int* format, const char* data, DWORD length,
                                   STATUS_BUFFER** list, int* count, int* pages) override {
        // A missing parser answers 0, which LocalPortAccess::reportStatus takes as a reply without
        // a status. The port itself stays usable.
        return m_parse ? m_parse(format, data, length, list, count, pages) : 0;
    }
    BOOL StatusBufferFree(STATUS_BUFFER* list) override { return m_free ? m_free(list) : 0; }

private:
    os::Module m_module;
    PFN_GetStatusCodeFromReadData m_parse;
    PFN_StatusBufferFree m_free;
};

class LoadedDirectIp : public DirectIpLibrary {
public:
    explicit LoadedDirectIp(os::Module module) : m_module(std::move(module)) {}
    // Must return true before any other method is called, because those use the pointers without a
    // test. One missing name makes the whole library unusable, and loadDirectIp then drops the
    // object.
    bool bind() {
        m_open = m_module.symbol<QOR9100_OPEN>("Qor9100_Open");
        m_close = m_module.symbol<QOR9100_CLOSE>("Qor9100_Close");
        m_write = m_module.symbol<QOR9100_WRITE>("Qor9100_Write");
        m_read = m_module.symbol<QOR9100_READ>("Qor9100_Read");
        m_cancel = m_module.symbol<QOR9100_CANCEL>("Qor9100_Cancel");
        // The three transfers the program does not use must be there all the same.
        return m_open && m_close && m_write && m_read && m_cancel &&
               m_module.symbol<QOR9100_WRITE_FILE>("Qor9100_WriteFile") &&
               m_module.symbol<QOR9100_READ_FILE>("Qor9100_ReadFile") &&
               m_module.symbol<QOR9100_PROGRESS>("Qor9100_Progress");
    }
    int32_t open(const char* address, QOR9100_CALLBACK callback, UINT_PTR user) override {
        return m_open(address, callback, user);
    }
    int32_t close(const char* address) override { return m_close(address); }
    // The last two arguments of the entry point are not offered to callers: they go in as null and
    // 0, here and in read.
    int32_t write(const char* address, const void* data, DWORD* length) override {
        return m_write(address, data, length, nullptr, 0);
    }
    int32_t read(const char* address, void* buffer, DWORD* size) override {
        return m_read(address, buffer, size, nullptr, 0);
    }
    int32_t cancel(const char* address) override { return m_cancel(address); }

private:
    os::Module m_module;
    QOR9100_OPEN m_open = nullptr;
    QOR9100_CLOSE m_close = nullptr;
    QOR9100_WRITE m_write = nullptr;
    QOR9100_READ m_read = nullptr;
    QOR9100_CANCEL m_cancel = nullptr;
};

class LoadedSnmpClient : public SnmpClient {
public:
    // The three pointers must not be null; loadSnmpClient checks them before it builds the object.
    LoadedSnmpClient(os::Module module, ZUVOZURI_OPEN_PORT open, ZUVOZURI_POST_SNMP_MESSAGE post,
                     ZUVOZURI_CLOSE_PORT close)
        : m_module(std::move(module)), m_open(open), m_post(post), m_close(close) {}
    int32_t openPort(int32_t kind, int32_t reserved) override { return m_open(kind, reserved); }
    int32_t postSnmpMessage(int32_t port, const SNMP_MESSAGE* message) override {
        return m_post(port, message);
    }
    int32_t closePort(int32_t port) override { return m_close(port); }

private:
    os::Module m_module;
    ZUVOZURI_OPEN_PORT m_open;
    ZUVOZURI_POST_SNMP_MESSAGE m_post;
    ZUVOZURI_CLOSE_PORT m_close;
};

class LoadedPasswordCommands : public PasswordCommands {
public:
    using Entry = int (*)(const char*, int, BYTE*, int*);
    LoadedPasswordCommands(os::Module module, Entry entry)
        : m_module(std::move(module)), m_entry(entry) {}
    // Passes everything straight through, a null out included: certifyPassword calls once without
    // a buffer to learn the size and once more with one.
    int MakePasswordCertificationCommnad(const char* password, int length, BYTE* out,
                                         int* outSize) override {
        return m_entry(password, length, out, outSize);
    }

private:
    os::Module m_module;
    Entry m_entry;
};

// Compares text only, so a host name does not count as loopback even if it resolves to one. An
// empty or shorter address simply compares unequal.
bool isLoopbackAddress(std::string_view address) {
    return address.substr(0, 4) == "127.";
}

class SystemNetwork : public NetworkProbe {
public:
    // Needs a loopback interface that is up and, besides it, either another usable interface or a
    // loopback target. With only loopback up, a device address starting with "127." gives true and
    // one starting with "192." gives false.
    bool hasNetwork(std::string_view deviceAddress) override {
        ifaddrs* list = nullptr;
        // A failed query counts as no network. There is no list to free in that case.
        if (::getifaddrs(&list) != 0) {
            return false;
        }
        bool loopback = false, other = false;
        for (const ifaddrs* i = list; i; i = i->ifa_next) {
            if (!(i->ifa_flags & IFF_UP)) {
                continue;
            }
            // Loopback is recognised by its flag alone. Other interfaces must carry an IPv4 or
            // IPv6 address, and ifa_addr may be null, so it is tested before the family is read.
            if (i->ifa_flags & IFF_LOOPBACK) {
                loopback = true;
            } else if (i->ifa_addr &&
                       (i->ifa_addr->sa_family == AF_INET || i->ifa_addr->sa_family == AF_INET6)) {
                other = true;
            }
        }
        ::freeifaddrs(list);
        return loopback && (other || isLoopbackAddress(deviceAddress));
    }
};

class Spooler : public SpoolerJobs {
public:
    // Only the paused bit counts as offline; a queue that is not found is reported as not offline.
    bool isOffline(const std::string& printer) override {
        const auto queue = platform::spooler::findPrinterQueue(printer);
        return queue && (queue->status & platform::spooler::kStatusPaused);
    }
    // Nothing is written between start and finish, so the job carries no data. The id is handed
    // out only when both steps succeeded, which lets the caller wait for exactly this job.
    std::optional<int> startEmptyJob(const std::string& printer) override {
        auto job = platform::spooler::RawJob::start(printer, "");
        if (!job || !job->finish()) {
            return std::nullopt;
        }
        return job->id();
    }
    std::optional<bool> isActive(int job) override { return platform::spooler::jobIsActive(job); }
    bool cancel(int job) override { return platform::spooler::cancelJob(job); }
};

} // namespace

// Nothing is loaded here. Each loader opens its library anew when it is called, so a missing
// library shows up as a null result at that moment and not while the environment is built.
DeviceEnvironment DeviceEnvironment::standard() {
    DeviceEnvironment environment;
    environment.loadDispatcher = [](std::string_view name) -> std::unique_ptr<LegacyDispatcher> {
        os::Module module(name);
        auto entry = module.symbol<LoadedDispatcher::Entry>("DeviceIO_IF");
        if (!module || !entry) {
            return nullptr;
        }
        return std::make_unique<LoadedDispatcher>(std::move(module), entry);
    };
    environment.loadDriverSupport = [](std::string_view name) -> std::unique_ptr<DriverSupport> {
        os::Module module(name);
        if (!module) {
            return nullptr;
        }
        // Both lookups come before the module is moved into the wrapper. A name that is not found
        // is stored as null and does not fail the load.
        auto parse = module.symbol<PFN_GetStatusCodeFromReadData>("GetStatusCodeFromReadData");
        auto release = module.symbol<PFN_StatusBufferFree>("StatusBufferFree");
        return std::make_unique<LoadedDriverSupport>(std::move(module), parse, release);
    };
    environment.loadSharedInfo = [](std::string_view name) -> std::unique_ptr<SharedInfoLibrary> {
        auto library = std::make_unique<LoadedSharedInfo>();
        // Fails only when the library itself cannot be loaded; single missing entry points are
        // answered with 0 by the wrapper.
        if (!library->load(name)) {
            return nullptr;
        }
        return library;
    };
    environment.loadDirectIp = []() -> std::unique_ptr<DirectIpLibrary> {
        os::Module module("Zorvik.DLL");
        if (!module) {
            return nullptr;
        }
        auto library = std::make_unique<LoadedDirectIp>(std::move(module));
        // When bind fails, library still owns the object and destroys it, module included, on
        // return.
        return library->bind() ? std::move(library) : nullptr;
    };
    environment.loadSnmpClient = []() -> std::unique_ptr<SnmpClient> {
        os::Module module("ZUVOZURI.DLL");
        auto open = module.symbol<ZUVOZURI_OPEN_PORT>("ZuvOzuri_OpenPort");
        auto post = module.symbol<ZUVOZURI_POST_SNMP_MESSAGE>("ZuvOzuri_PostSnmpMessage");
        auto close = module.symbol<ZUVOZURI_CLOSE_PORT>("ZuvOzuri_ClosePort");
        // One test covers the library and its three entry points, since the wrapper could not
        // open, post or close without them.
        if (!module || !open || !post || !close) {
            return nullptr;
        }
        return std::make_unique<LoadedSnmpClient>(std::move(module), open, post, close);
    };
    environment.loadPasswordCommands = []() -> std::unique_ptr<PasswordCommands> {
        os::Module module("cmdmaker.dll");
        auto entry =
            module.symbol<LoadedPasswordCommands::Entry>("MakePasswordCertificationCommnad");
        if (!module || !entry) {
            return nullptr;
        }
        return std::make_unique<LoadedPasswordCommands>(std::move(module), entry);
    };
    // Neither object has fields: every call asks the system again, so a change of network or queue
    // is seen at the next call.
    environment.network = std::make_shared<SystemNetwork>();
    environment.spooler = std::make_shared<Spooler>();
    return environment;
}

} // namespace velmora::device
