// A stand-in SNMP client for the snmpport tests: the same three entry points as ZUVOZURI, with
// objects and misbehaviour a test sets through the FakeSnmp_ exports (the test loads the same
// module by name). Replies come on the client's own thread, as ZUVOZURI delivers them.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zuvozuri/zuvozuri.h"

namespace {

// kNormal and kWrongObjectFirst both end in the agent's answer; kNoReply and kPostAnswer return
// from the post before anything is queued, so no callback follows them.
enum Behaviour : int32_t {
    kNormal = 0,
    kWrongObjectFirst = 1, // a reply naming another object, then the right one
    kWrongObjectOnly = 2,
    kNoReply = 3,
    kNullReply = 4,   // the client's "no reply came"
    kErrorStatus = 5, // the agent answers with the error status given
    kPostAnswer = 6,  // the post answers the (negative) value given
};

struct Object {
    int32_t type;
    std::string value;
};

// A reply that owns its texts. The bindings of a posted message belong to the poster, so the
// worker builds new ones from these strings just before the callback.
struct Pending {
    SNMP_MESSAGE header;
    std::string oid;
    int32_t errorStatus = 0;
    bool null = false;
    std::vector<std::pair<std::string, Object>> bindings;
    std::chrono::steady_clock::time_point due;
};

// Posting threads, the test's controls and the worker share all of this, and each holds lock while
// touching it. changed is signalled after a queued post and after each delivery.
struct State {
    std::mutex lock;
    std::condition_variable changed;
    std::map<std::string, Object> objects;
    int32_t behaviour = kNormal;
    int32_t argument = 0;
    bool version2 = false;
    int32_t delayMs = 0;
    int32_t closeAnswer = 1;
    int32_t posts = 0, opens = 0, closes = 0, delivered = 0;
    int32_t nextPort = 0;
    SNMP_MESSAGE last{};
    std::string lastOid, lastValue, lastAddress;
    int32_t lastType = 0;
    std::deque<Pending> queue;
    std::thread worker;
    bool running = false;
};

State& state() {
    // Allocated once and never freed: the detached worker still uses the lock and the queue while
    // the process ends, so a destructor run at exit would take them away under it.
    static auto* s = new State;
    return *s;
}

// Numeric order of dotted OIDs.
std::vector<unsigned long> parts(const std::string& oid) {
    // 1.3.10 becomes {1, 3, 10}, which compares above {1, 3, 9}; as texts the two would sort the
    // other way round.
    std::vector<unsigned long> out;
    std::size_t pos = oid[0] == '.' ? 1 : 0;
    while (pos < oid.size()) {
        // stoul stops at the next dot by itself. A part without digits makes it throw, so the OIDs
        // given here have to be numeric.
        out.push_back(std::stoul(oid.substr(pos)));
        pos = oid.find('.', pos);
        if (pos == std::string::npos)
            break;
        ++pos;
    }
    return out;
}

void work() {
    State& s = state();
    std::unique_lock<std::mutex> l(s.lock);
    while (true) {
        if (s.queue.empty()) {
            // The wait ends on a signal or after 20 ms, and the queue is looked at afresh either
            // way, so a spurious wake does no harm.
            s.changed.wait_for(l, std::chrono::milliseconds(20));
            continue;
        }
        // Only the front entry's due time counts. A reply queued later with a shorter delay waits
        // behind it, which keeps replies in the order of their posts.
        Pending p = s.queue.front();
        if (std::chrono::steady_clock::now() < p.due) {
            s.changed.wait_until(l, p.due);
            continue;
        }
        s.queue.pop_front();
        // The callback runs without the lock: the lock is not recursive, so a callback that posts
        // or closes would otherwise block on it for good.
        l.unlock();
        if (p.null) {
            p.header.callback(p.header.context, nullptr);
        } else {
            // These bindings point into the strings of p and are gone after the callback, so a
            // receiver has to copy what it keeps.
            std::vector<SNMP_VARBIND> bindings;
            for (auto& [oid, object] : p.bindings)
                bindings.push_back({oid.c_str(), object.type,
                                    static_cast<int32_t>(object.value.size()),
                                    const_cast<char*>(object.value.c_str())});
            SNMP_MESSAGE reply = p.header;
            reply.errorStatus = p.errorStatus;
            reply.bindingCount = static_cast<int32_t>(bindings.size());
            reply.bindings = bindings.data();
            p.header.callback(p.header.context, &reply);
        }
        l.lock();
        // Counted only when the callback has returned, whereas the entry left the queue before the
        // callback began.
        ++s.delivered;
        s.changed.notify_all();
    }
}

// The answer of the agent to one request (under the lock).
void answer(State& s, Pending& p) {
    const int32_t pdu = p.header.pduType;
    if (pdu == SNMP_PDU_SET) {
        // lastType and lastValue belong to this very request, because the post fills them and
        // calls here under one hold of the lock. A set also creates an object that was not there.
        s.objects[p.oid] = Object{s.lastType, s.lastValue};
        p.bindings.push_back({p.oid, s.objects[p.oid]});
        return;
    }
    if (pdu == SNMP_PDU_GET_NEXT) {
        const auto start = parts(p.oid);
        const std::pair<const std::string, Object>* next = nullptr;
        // The map sorts its keys as text, so the successor is found by a full scan for the
        // smallest OID above start. With objects 1.3.9 and 1.3.10, a request from 1.3.9 finds
        // 1.3.10.
        for (const auto& entry : s.objects) {
            const auto key = parts(entry.first);
            if (key > start && (!next || key < parts(next->first)))
                next = &entry;
        }
        // Past the last object, version 2 answers with a binding of the end-of-view type and
        // status 0; version 1 answers with no binding and status 2, noSuchName.
        if (next)
            p.bindings.push_back({next->first, next->second});
        else if (s.version2)
            p.bindings.push_back({p.oid, Object{SNMP_TYPE_END_OF_MIB_VIEW, ""}});
        else
            p.errorStatus = 2;
        return;
    }
    // The lookup drops a leading dot, but the reply names the object as the request spelled it.
    auto it = s.objects.find(p.oid[0] == '.' ? p.oid.substr(1) : p.oid);
    if (it != s.objects.end())
        p.bindings.push_back({p.oid, it->second});
    else if (s.version2)
        p.bindings.push_back({p.oid, Object{SNMP_TYPE_NO_SUCH_INSTANCE, ""}});
    else
        p.errorStatus = 2;
}

} // namespace

SUITE_API int32_t ZuvOzuri_OpenPort(int32_t kind, int32_t reserved) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    if (kind != 1 || reserved != 0)
        return 0;
    if (!s.running) {
        s.worker = std::thread(work);
        s.worker.detach();
        s.running = true;
    }
    ++s.opens;
    // Numbers start at 1, since 0 is the answer for a refused open.
    return ++s.nextPort;
}

SUITE_API int32_t ZuvOzuri_PostSnmpMessage(int32_t port, const SNMP_MESSAGE* m) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    ++s.posts;
    // This check comes before the first read of bindings[0] below. Refused messages are already in
    // the posts count but leave the last message as it was.
    if (port <= 0 || !m || !m->bindings || m->bindingCount != 1)
        return ZUVOZURI_POST_BAD_MESSAGE;
    // The copy still holds the caller's pointers, so the texts are copied separately and
    // FakeSnmp_LastMessage nulls the pointers it hands out.
    s.last = *m;
    s.lastAddress = m->address ? m->address : "";
    s.lastOid = m->bindings[0].oid;
    s.lastType = m->bindings[0].type;
    s.lastValue = m->bindings[0].value && m->bindings[0].length > 0
                      ? std::string(static_cast<const char*>(m->bindings[0].value),
                                    static_cast<std::size_t>(m->bindings[0].length))
                      : std::string();
    if (s.behaviour == kPostAnswer)
        return s.argument;
    if (s.behaviour == kNoReply)
        return 0;
    Pending p;
    p.header = *m;
    p.header.bindings = nullptr;
    p.oid = s.lastOid;
    p.due = std::chrono::steady_clock::now() + std::chrono::milliseconds(s.delayMs);
    if (s.behaviour == kNullReply) {
        p.null = true;
    } else if (s.behaviour == kErrorStatus) {
        p.errorStatus = s.argument;
    } else {
        // The wrong reply is copied from p before the answer is added, so it holds only the
        // foreign object. Queued first with the same due time, it is delivered first.
        if (s.behaviour == kWrongObjectFirst || s.behaviour == kWrongObjectOnly) {
            Pending wrong = p;
            wrong.bindings.push_back({"1.3.6.1.2.1.1.5.0", Object{SNMP_TYPE_OCTET_STRING, "x"}});
            s.queue.push_back(wrong);
        }
        answer(s, p);
    }
    // With kWrongObjectOnly the right answer is still worked out, so a set changes the object
    // although its own reply is dropped.
    if (s.behaviour != kWrongObjectOnly)
        s.queue.push_back(p);
    s.changed.notify_all();
    return 0;
}

SUITE_API int32_t ZuvOzuri_ClosePort(int32_t port) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    ++s.closes;
    // Replies still queued are delivered all the same: a client that calls back late.
    return port > 0 ? s.closeAnswer : 0;
}

// ---- the test's controls ----

SUITE_API void FakeSnmp_Reset() {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.objects.clear();
    s.behaviour = kNormal;
    s.argument = 0;
    s.version2 = false;
    s.delayMs = 0;
    s.closeAnswer = 1;
    // delivered, nextPort and the queue are left alone: a test compares delivered with an earlier
    // reading, and replies still queued arrive after the reset.
    s.posts = s.opens = s.closes = 0;
}

SUITE_API void FakeSnmp_SetObject(const char* oid, int32_t type, const char* value) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.objects[oid] = Object{type, value ? value : ""};
}

SUITE_API void FakeSnmp_SetBehaviour(int32_t behaviour, int32_t argument) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.behaviour = behaviour;
    // Read at the time of a post, so replies already queued keep the behaviour they were made
    // with.
    s.argument = argument;
}

SUITE_API void FakeSnmp_SetVersion2(int32_t on) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.version2 = on != 0;
}

SUITE_API void FakeSnmp_SetDelay(int32_t ms) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.delayMs = ms;
}

SUITE_API void FakeSnmp_SetCloseAnswer(int32_t answer) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.closeAnswer = answer;
}

// posts, opens, closes, replies delivered.
SUITE_API void FakeSnmp_Counters(int32_t* counters) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    counters[0] = s.posts;
    counters[1] = s.opens;
    counters[2] = s.closes;
    counters[3] = s.delivered;
}

// The last message posted (its address and its binding's OID, type and value separately).
SUITE_API void FakeSnmp_LastMessage(SNMP_MESSAGE* message, char* address, char* oid, int32_t* type,
                                    char* value, int32_t size) {
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    *message = s.last;
    message->bindings = nullptr;
    message->address = nullptr;
    std::snprintf(address, static_cast<std::size_t>(size), "%s", s.lastAddress.c_str());
    std::snprintf(oid, static_cast<std::size_t>(size), "%s", s.lastOid.c_str());
    *type = s.lastType;
    // Each buffer must hold size bytes. Longer texts are cut to size - 1, and a value is shown
    // only up to its first NUL.
    std::snprintf(value, static_cast<std::size_t>(size), "%s", s.lastValue.c_str());
}

// Waits (at most ms) until nothing is queued.
SUITE_API int32_t FakeSnmp_WaitIdle(int32_t ms) {
    State& s = state();
    std::unique_lock<std::mutex> l(s.lock);
    return s.changed.wait_for(l, std::chrono::milliseconds(ms), [&] { return s.queue.empty(); });
}
