// The search.
#include "search.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

#include "device-info.h"
#include "platform/devnode/device-id.h"
#include "platform/os/log.h"
#include "snmp.h"

namespace dediviza {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Drives one search as a single-threaded loop over two maps, sessions by the address asked and
// devices by the address that answered. Each pass sends a round if one is due, moves answered
// devices on towards their report, tests for the end and then polls the sockets. Answers come back
// through onAnswer while a session is read, and only change a Device; the next pass acts on it. A
// device goes from answers to MAC lookup to report, and its reported flag keeps it from being
// reported twice.
constexpr std::size_t kMaxDevices = 256;
// Upper bound of one poll, so the time-based steps run at least about this often even when nothing
// arrives.
constexpr int kPollSliceMs = 20;

// The tag given with a request comes back with its answer and tells onAnswer which field to fill.
enum Ask : uint32_t { kAskDeviceId = 1, kAskSysDescr = 2, kAskMac = 3 };

// Unknown until the device is ready for its lookup, Asked while a request to the device is open,
// Done when the address is known or given up.
enum class MacState { Unknown, Asked, Done };

struct Device {
    bool idAnswered = false;
    bool descrAnswered = false;
    std::string deviceId;
    std::string sysDescr;
    MacState macState = MacState::Unknown;
    std::string mac;
    Clock::time_point macAskedAt;
    int macTries = 0;
    bool reported = false;

    // Counts answers, not values: an error answer completes the question too, so a device lacking
    // one object is not asked for it again.
    bool complete() const { return idAnswered && descrAnswered; }
    // A device that gave neither text is not reported, even when it has answered both questions.
    bool hasData() const { return !deviceId.empty() || !sysDescr.empty(); }
};

// Text up to its first NUL.
std::string textOf(const SnmpAnswer& a) {
    if (a.errorStatus != 0 || !a.hasValue)
        return {};
    return a.value.substr(0, a.value.find('\0'));
}

// The device ID's own description wins; the system description fills in when it is missing or
// empty.
FoundDevice hitOf(Ipv4 address, const Device& d) {
    // Keys count without case and without the blanks around them.
    const platform::devnode::DeviceIdFields fields =
        platform::devnode::parseDeviceId(d.deviceId, platform::devnode::DeviceIdKeys::Lenient);
    const std::string description = fields.description.value_or("");
    FoundDevice f;
    f.address = dotted(address);
    f.mac = d.mac;
    f.model = fields.model.value_or("");
    f.manufacturer = fields.manufacturer.value_or("");
    f.description = description.empty() ? d.sysDescr : description;
    f.maker = makerValue(f.manufacturer);
    return f;
}

class Searcher {
public:
    Searcher(const SearchPlan& plan, int wakeFd, const std::atomic<bool>& stop,
             const std::function<void(const FoundDevice&)>& report)
        : m_plan(plan), m_wakeFd(wakeFd), m_stop(stop), m_report(report) {}

    // With the default plan, rounds go out at 0, 1000 and 2000 ms and the search turns quiet at
    // about 3000 ms. Devices that must be asked for their MAC address can add two waits of 1000
    // ms. The deadline cuts all of this short.
    bool run() {
        const Clock::time_point start = Clock::now();
        const Clock::time_point deadline = start + milliseconds(m_plan.limitMs);
        // Opens the sessions up front. A failed one is logged here, and the search goes on with
        // the others.
        for (Ipv4 t : m_plan.targets)
            session(t);
        Clock::time_point nextRound = start;
        Clock::time_point lastSend = start;
        int round = 0;
        while (!m_stop) {
            const Clock::time_point now = Clock::now();
            if (now >= deadline)
                break;
            if (round < m_plan.rounds && now >= nextRound) {
                sendRound();
                ++round;
                lastSend = now;
                nextRound = now + milliseconds(m_plan.roundMs);
            }
            // Quiet means that all rounds are sent and the final wait is over; from then on
            // devices are reported with whatever they answered.
            const bool quiet =
                round >= m_plan.rounds && now >= lastSend + milliseconds(m_plan.finalWaitMs);
            // Must run before the end test: it starts the MAC lookup of devices that have just
            // completed, and macPending then keeps the loop alive for them.
            if (!advanceDevices(now, quiet))
                return false;
            // A broadcast address is normally not the source of an answer, so it does not settle
            // and the search runs through to quiet. Directly asked addresses can end it early.
            if ((quiet || allTargetsSettled()) && !macPending())
                break;
            if (!wait(std::min(deadline, now + milliseconds(kPollSliceMs))))
                return false;
        }
        if (m_stop)
            return false;
        // What is still unreported at the end is reported with what it has.
        for (auto& [address, d] : m_devices)
            if (!d.reported && d.hasData() && !report(address, d))
                return false;
        return true;
    }

private:
    // Returns the one session kept for peer, opening it on first use. A failed open is stored as a
    // null pointer, so it is neither retried nor logged again, and callers must check the result.
    SnmpSession* session(Ipv4 peer) {
        auto it = m_sessions.find(peer);
        if (it != m_sessions.end())
            return it->second.get();
        auto s = SnmpSession::open(peer, m_plan.settings,
                                   [this](uint32_t tag, const SnmpAnswer& a) { onAnswer(tag, a); });
        if (!s)
            platform::os::logMessage(platform::os::LogLevel::Warning, "dediviza",
                                     "cannot open an SNMP session to " + dotted(peer));
        SnmpSession* raw = s.get();
        m_sessions.emplace(peer, std::move(s));
        return raw;
    }

    void onAnswer(uint32_t tag, const SnmpAnswer& a) {
        // Keyed by the answering address, not the one asked, so one broadcast request can yield
        // many devices.
        auto it = m_devices.find(a.source);
        if (it == m_devices.end()) {
            // Once the map is full, answers from new addresses are dropped, while known devices
            // are still updated.
            if (m_devices.size() >= kMaxDevices)
                return;
            it = m_devices.emplace(a.source, Device{}).first;
        }
        Device& d = it->second;
        switch (tag) {
        case kAskDeviceId:
            // The first answer counts; repeats from later rounds or from a second request do not
            // overwrite it.
            if (!d.idAnswered)
                d.deviceId = textOf(a);
            d.idAnswered = true;
            break;
        case kAskSysDescr:
            if (!d.descrAnswered)
                d.sysDescr = textOf(a);
            d.descrAnswered = true;
            break;
        case kAskMac:
            // Accepted only while a request is open, so a late answer cannot change a device whose
            // lookup is over. After a repeat, an answer to either request will do.
            if (d.macState == MacState::Asked) {
                d.macState = MacState::Done;
                if (a.errorStatus == 0 && a.hasValue)
                    d.mac = formatMac(a.value).value_or("");
            }
            break;
        }
    }

    bool settled(Ipv4 target) const {
        auto it = m_devices.find(target);
        return it != m_devices.end() && it->second.complete();
    }

    bool allTargetsSettled() const {
        return std::all_of(m_plan.targets.begin(), m_plan.targets.end(),
                           [this](Ipv4 t) { return settled(t); });
    }

    bool macPending() const {
        return std::any_of(m_devices.begin(), m_devices.end(),
                           [](const auto& e) { return e.second.macState == MacState::Asked; });
    }

    // Both questions are repeated even if one was answered, since only a device with both answers
    // counts as settled.
    void sendRound() {
        for (Ipv4 t : m_plan.targets) {
            if (settled(t))
                continue;
            if (SnmpSession* s = session(t)) {
                s->get(kDeviceIdOid, kAskDeviceId);
                s->get(kSysDescrOid, kAskSysDescr);
            }
        }
    }

    // Moves each device that has answered (all it was asked, or all it will answer once the
    // rounds are over) through its MAC address to its report. False when stopped. The
    // neighbour table is read once for all the devices a pass looks up in it.
    bool advanceDevices(Clock::time_point now, bool quiet) {
        // Filled on the first lookup of the pass. An empty table is remembered as well, so a
        // failed read is not repeated for each device.
        std::optional<std::string> neighbours;
        for (auto& [address, d] : m_devices) {
            if (d.reported || !d.hasData() || (!d.complete() && !quiet))
                continue;
            if (d.macState == MacState::Unknown) {
                if (!neighbours)
                    neighbours = readNeighbourTable();
                if (auto mac = macFromNeighbourTable(*neighbours, dotted(address))) {
                    d.mac = *mac;
                    d.macState = MacState::Done;
                } else {
                    // The table has no usable entry, so the device itself is asked. If that cannot
                    // be sent, the state is Done at once and the device is reported below in the
                    // same pass.
                    askMac(address, d, now);
                }
            } else if (d.macState == MacState::Asked &&
                       now >= d.macAskedAt + milliseconds(m_plan.macWaitMs)) {
                // With two tries and 1000 ms each, a silent device is given up after about two
                // seconds and reported without a MAC address.
                if (d.macTries < m_plan.macTries)
                    askMac(address, d, now);
                else
                    d.macState = MacState::Done;
            }
            if (d.macState == MacState::Done && !report(address, d))
                return false;
        }
        return true;
    }

    // Opens a session to the device's own address if there is none, as for a device found by
    // broadcast. Each request sent restarts the wait and uses up one try.
    void askMac(Ipv4 address, Device& d, Clock::time_point now) {
        SnmpSession* s = session(address);
        if (!s || !s->get(kIfPhysAddressOid, kAskMac)) {
            d.macState = MacState::Done;
            return;
        }
        d.macState = MacState::Asked;
        d.macAskedAt = now;
        ++d.macTries;
    }

    bool report(Ipv4 address, Device& d) {
        // Marked before the callback runs. The stop flag is read again afterwards, because the
        // callback itself may have closed the search.
        d.reported = true;
        if (m_stop)
            return false;
        m_report(hitOf(address, d));
        return !m_stop;
    }

    // Waits until a session's socket or the wake descriptor is readable, or until `until`, and
    // reads what arrived. False when woken.
    bool wait(Clock::time_point until) {
        std::vector<pollfd> fds;
        std::vector<SnmpSession*> owners;
        // The wake descriptor sits at index 0 with a null owner, so fds and owners keep matching
        // indexes and the read loop can start at 1.
        fds.push_back({m_wakeFd, POLLIN, 0});
        owners.push_back(nullptr);
        for (auto& [peer, s] : m_sessions) {
            if (s && s->socket() >= 0) {
                fds.push_back({s->socket(), POLLIN, 0});
                owners.push_back(s.get());
            }
        }
        const auto ms = std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
        // The remaining time may already be negative, and poll would take a negative timeout as
        // endless, so it is held at 0 or more.
        const int r = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(ms, 0)));
        // A timeout or an interrupted poll is no reason to stop; the loop checks the clock and the
        // flag again.
        if (r <= 0)
            return true;
        if (fds[0].revents & POLLIN)
            return false;
        // Sockets with an error are read too; left alone, they would make each following poll
        // return at once.
        for (std::size_t i = 1; i < fds.size(); ++i)
            if (fds[i].revents & (POLLIN | POLLERR))
                owners[i]->read();
        return true;
    }

    // The plan, flag and report function are held by reference, so they must outlive the Searcher;
    // runSearch ensures this by keeping it local to the call.
    const SearchPlan& m_plan;
    int m_wakeFd;
    const std::atomic<bool>& m_stop;
    const std::function<void(const FoundDevice&)>& m_report;
    std::map<Ipv4, std::unique_ptr<SnmpSession>> m_sessions;
    std::map<Ipv4, Device> m_devices;
};

} // namespace

bool runSearch(const SearchPlan& plan, int wakeFd, const std::atomic<bool>& stop,
               const std::function<void(const FoundDevice&)>& report) {
    Searcher searcher(plan, wakeFd, stop, report);
    return searcher.run();
}

} // namespace dediviza
