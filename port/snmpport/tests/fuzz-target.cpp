// The fuzz entry point: the SNMP access library's reading of replies, for the fixed-seed test and
// for libFuzzer.
#include "fuzz-target.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/os/lasterror.h"
#include "platform/os/loader.h"
#include "portsupport/snmp-results.h"
#include "snmp-script.h"
#include "snmpport/snmpport.h"
#include "testsupport/fuzz-driver.h"

namespace snmpport_fuzz {
namespace {

using namespace platform::os;
using snmpfuzz::ScriptReply;

constexpr const char* kDeviceIdOid = "1.3.6.1.4.1.11.2.3.9.1.1.7.0";
constexpr const char* kOnlineSuffix = ".1.1.1.1.2.30.0";
// The two suffixes are compared with the end of a requested OID, so what the library puts before
// them is not checked. The entry number, counted from 1, follows the last dot.
constexpr const char* kStatusSuffix = ".1.3.1.1.8.3.1.2.";
constexpr const char* kReadOid = "1.3.6.1.2.1.25.3.2.1.3.1";

// The library and the scripted client, loaded from the suite folder; the library's exports as
// its header declares them.
struct Library {
    template <typename F> void bind(Module& from, F& to, const char* name) {
        to = from.symbol<F>(name);
        // One missing export leaves bound false for good. The device is then not opened, the
        // handle stays null, and check reports the load failure instead of calling a null pointer.
        bound = bound && to;
    }
    Library() {
        bind(module, open, "SNMP_OpenDevice");
        bind(module, write, "SNMP_WriteData");
        bind(module, read, "SNMP_ReadData");
        bind(module, readNext, "SNMP_ReadDataNext");
        bind(module, deviceId, "SNMP_GetDeviceID");
        bind(module, printerStatus, "SNMP_GetPrinterStatus");
        bind(module, allStatus, "SNMP_GetAllPrinterStatus");
        bind(client, setScript, "FuzzSnmp_SetScript");
        bind(client, posted, "FuzzSnmp_Posted");
        if (bound) {
            setScript(nullptr, 0);
            open(&handle, nullptr, "127.0.0.44");
        }
    }

    Module module{"SNMPPORT.DLL"};
    // makeSuite writes this same name into the settings. The two have to agree, or the script
    // would be set in another module than the one the library posts to.
    Module client{"FUZZSNMPCLIENT.DLL"};
    bool bound = true;
    HANDLE handle = nullptr;
    decltype(&SNMP_OpenDevice) open = nullptr;
    decltype(&SNMP_WriteData) write = nullptr;
    decltype(&SNMP_ReadData) read = nullptr;
    decltype(&SNMP_ReadDataNext) readNext = nullptr;
    decltype(&SNMP_GetDeviceID) deviceId = nullptr;
    decltype(&SNMP_GetPrinterStatus) printerStatus = nullptr;
    decltype(&SNMP_GetAllPrinterStatus) allStatus = nullptr;
    void (*setScript)(const uint8_t*, size_t) = nullptr;
    int32_t (*posted)(int32_t, int32_t*, char*, int32_t) = nullptr;
};

Library& library() {
    // Loaded at the first check and not at start-up, because the suite folder has to exist by
    // then. All later inputs share the one handle.
    static Library l;
    return l;
}

bool sameOid(const std::string& a, const std::string& b) {
    // One leading dot is ignored on either side, so ".1.3.6" and "1.3.6" name the same object.
    const char* x = a.c_str() + (a.starts_with('.') ? 1 : 0);
    const char* y = b.c_str() + (b.starts_with('.') ? 1 : 0);
    return strcasecmp(x, y) == 0;
}

// What the library should make of one request and its scripted reply: its result and, when it
// took the reply, its bindings.
struct Outcome {
    int32_t pdu = 0;
    std::string oid;
    DWORD result = 0;
    std::vector<snmpfuzz::ScriptBinding> bindings;
    // The binding for an OID (the first one for none), as the reading steps take it.
    const snmpfuzz::ScriptBinding* find(const char* oid) const {
        // When a reply names the object twice, the first binding counts.
        for (const auto& b : bindings) {
            if (!oid || sameOid(b.oid, oid)) {
                return &b;
            }
        }
        return nullptr;
    }
};

Outcome outcomeOf(snmpfuzz::Script& script, int32_t pdu, const std::string& oid) {
    Outcome o{pdu, oid, 0, {}};
    // Taking a reply moves the script on, so this has to run exactly once for each posted request
    // and in the order of posting; otherwise later requests would be judged by the wrong replies.
    const ScriptReply reply = script.next(oid);
    switch (reply.kind) {
    case ScriptReply::kNotPosted:
        o.result = portsupport::errorOfSnmpPost(reply.postAnswer);
        return o;
    case ScriptReply::kNoReply:
        o.result = kErrorTimeout;
        return o;
    case ScriptReply::kErrorStatus:
        // An error status of 0 is no error: such a reply goes on to the binding checks like a
        // plain one.
        if (reply.errorStatus != 0) {
            o.result = portsupport::errorOfSnmpStatus(reply.errorStatus);
            return o;
        }
        break;
    case ScriptReply::kBindings:
        break;
    }
    // A get or set takes only a reply that names its object; the wait then ends without one.
    bool names = false;
    for (const auto& b : reply.bindings) {
        names = names || sameOid(b.oid, oid);
    }
    // A get-next is exempt because its reply names the object after the one asked for. For a get
    // or set, a foreign name counts as no reply at all, hence the timeout.
    if (pdu != SNMP_PDU_GET_NEXT && !names) {
        o.result = kErrorTimeout;
        return o;
    }
    o.bindings = reply.bindings;
    // One exception type in any binding turns the whole request into noSuchName, even when another
    // binding holds a good value. The bindings stay in the outcome, so callers look at result
    // first.
    for (const auto& b : o.bindings) {
        if (b.type == SNMP_TYPE_NO_SUCH_OBJECT || b.type == SNMP_TYPE_NO_SUCH_INSTANCE ||
            b.type == SNMP_TYPE_END_OF_MIB_VIEW) {
            o.result = portsupport::kErrorSnmpNoSuchName;
        }
    }
    return o;
}

// The requests of the last call, each with its outcome from the script.
class Exchange {
public:
    Exchange(Library& l, snmpfuzz::Script& script) : m_library(l), m_script(script) {}

    std::vector<Outcome> take() {
        std::vector<Outcome> outcomes;
        int32_t pdu = 0;
        char oid[512];
        const int32_t count = m_library.posted(-1, &pdu, oid, sizeof oid);
        // m_seen carries over from step to step, so each call yields only the requests posted
        // since the one before. Every step has to call take() once, or its requests would be
        // counted against the next step.
        for (; m_seen < count; ++m_seen) {
            m_library.posted(m_seen, &pdu, oid, sizeof oid);
            outcomes.push_back(outcomeOf(m_script, pdu, oid));
        }
        return outcomes;
    }

private:
    Library& m_library;
    snmpfuzz::Script& m_script;
    int32_t m_seen = 0;
};

// A value as a reading step hands it over: 0 and nothing for an empty one, 122 and nothing for
// one that does not fit the buffer with room to spare, else the bytes.
struct Copy {
    DWORD result = 0;
    std::string bytes;
    int type = 0;
};
Copy copyOf(const snmpfuzz::ScriptBinding* b, DWORD size) {
    if (!b || b->value.empty()) {
        return {};
    }
    // The comparison keeps one byte free for a NUL: with a buffer of 8, seven bytes fit and eight
    // give 122.
    if (b->value.size() >= size) {
        return {kErrorInsufficientBuffer, "", 0};
    }
    return {0, b->value, b->type};
}

// A buffer holds the bytes and zeros after them.
bool holds(const char* buffer, size_t size, const std::string& bytes) {
    if (bytes.size() > size || std::memcmp(buffer, bytes.data(), bytes.size()) != 0) {
        return false;
    }
    // The callers fill their buffers with 'x' beforehand, so this shows that the library zeroed
    // the rest. After a failure bytes is empty and the whole buffer must be zero.
    for (size_t i = bytes.size(); i < size; ++i) {
        if (buffer[i] != 0) {
            return false;
        }
    }
    return true;
}

// A status text: the object's value when there is one shorter than 40 bytes.
struct Status {
    DWORD result = 0;
    std::string text;
};
Status statusOf(const Outcome& o) {
    // The request's own error comes first, then a missing or empty value, then the length limit:
    // 39 bytes are still a status, 40 are invalid data.
    if (o.result) {
        return {o.result, ""};
    }
    const auto* b = o.find(o.oid.c_str());
    if (!b || b->value.empty()) {
        return {kErrorNotFound, ""};
    }
    if (b->value.size() >= 40) {
        return {kErrorInvalidData, ""};
    }
    return {0, b->value};
}

// A status entry: its whole text a decimal number of 32 bits (signed or not).
std::optional<DWORD> entryValue(const std::string& text) {
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // The end must be the string's full size, not just a NUL: "10" followed by a NUL and one more
    // byte stops at 2 of 4 and is refused, as is "12a". The range lets -1 through, which becomes
    // 4294967295, and refuses 4294967296.
    if (end == text.c_str() || end != text.c_str() + text.size() || v < INT32_MIN ||
        v > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<DWORD>(v);
}

std::string checkRead(Library& l, Exchange& x, DWORD size) {
    std::vector<char> buffer(size, 'x');
    // Starting values that no expected result has here, so an output the library forgot to set
    // shows up. On failure, type and length both have to come back as 0.
    int type = -1;
    DWORD length = 99;
    const DWORD result = l.read(l.handle, kReadOid, &type, buffer.data(), size, &length);
    const std::vector<Outcome> o = x.take();
    if (o.size() != 1 || o[0].pdu != SNMP_PDU_GET || o[0].oid != kReadOid) {
        return "a read that did not ask for its object once";
    }
    // A failed request hides any bindings: only its error is expected, with no bytes and type 0.
    const Copy expected =
        o[0].result ? Copy{o[0].result, "", 0} : copyOf(o[0].find(kReadOid), size);
    if (result != expected.result || length != expected.bytes.size() || type != expected.type ||
        !holds(buffer.data(), size, expected.bytes)) {
        return "a read that answered other than its object's value (buffer " +
               std::to_string(size) + ")";
    }
    return "";
}

std::string checkReadNext(Library& l, Exchange& x, DWORD oidSize) {
    char oid[64] = {};
    std::strcpy(oid, "1.3.6.1.2.1.1");
    char buffer[128];
    std::memset(buffer, 'x', sizeof buffer);
    int type = -1;
    DWORD length = 99;
    const DWORD result = l.readNext(l.handle, oid, oidSize, &type, buffer, sizeof buffer, &length);
    const std::vector<Outcome> o = x.take();
    // oidSize also limits how much of the starting OID is read. With 10, the 13 characters of
    // 1.3.6.1.2.1.1 are asked for as "1.3.6.1.2.", and that cut text is what the request must
    // carry.
    if (o.size() != 1 || o[0].pdu != SNMP_PDU_GET_NEXT ||
        o[0].oid != std::string("1.3.6.1.2.1.1").substr(0, oidSize ? oidSize : 64)) {
        return "a get-next that did not ask from its object once";
    }
    const auto* b = o[0].result ? nullptr : o[0].find(nullptr);
    Copy expected = o[0].result ? Copy{o[0].result, "", 0} : copyOf(b, sizeof buffer);
    std::string nextOid = "1.3.6.1.2.1.1";
    if (b && expected.result == 0 && oidSize != 0) {
        // The found object's name needs room for its NUL too. With oidSize 10, a name of ten or
        // more characters gives 122 and an empty OID, yet the value and its length are still
        // expected in the buffer.
        nextOid = b->oid.size() < oidSize ? b->oid : "";
        if (b->oid.size() >= oidSize) {
            expected.result = kErrorInsufficientBuffer;
        }
    }
    if (result != expected.result || length != expected.bytes.size() || type != expected.type ||
        !holds(buffer, sizeof buffer, expected.bytes)) {
        return "a get-next that answered other than the value of the object after";
    }
    // The name is compared only when a value could be handed over; after a failed request or a
    // value too long for the buffer, the OID's content is left open.
    if (oidSize != 0 && b && copyOf(b, sizeof buffer).result == 0 &&
        !holds(oid, std::min<size_t>(oidSize, sizeof oid), nextOid)) {
        return "a get-next that named another object than the one it read";
    }
    return "";
}

std::string checkDeviceId(Library& l, Exchange& x) {
    char buffer[96];
    std::memset(buffer, 'x', sizeof buffer);
    DWORD length = 99;
    const DWORD result = l.deviceId(l.handle, buffer, sizeof buffer, &length);
    const std::vector<Outcome> o = x.take();
    if (o.size() != 1 || o[0].oid != kDeviceIdOid) {
        return "a device-ID read that did not ask for the device ID once";
    }
    // Unlike the read step, the call has no type output, so only the result, the length and the
    // bytes are compared.
    const Copy expected =
        o[0].result ? Copy{o[0].result, "", 0} : copyOf(o[0].find(kDeviceIdOid), sizeof buffer);
    if (result != expected.result || length != expected.bytes.size() ||
        !holds(buffer, sizeof buffer, expected.bytes)) {
        return "a device ID other than the device's answer";
    }
    return "";
}

std::string checkPrinterStatus(Library& l, Exchange& x) {
    DWORD status = 7, online = 7;
    const DWORD result = l.printerStatus(l.handle, &status, &online);
    const std::vector<Outcome> o = x.take();
    if (o.empty() || !o[0].oid.ends_with(kOnlineSuffix)) {
        return "a printer status that did not ask for the online flag first";
    }
    const Status flag = statusOf(o[0]);
    DWORD expected = flag.result;
    DWORD expectedStatus = 0;
    if (!flag.result) {
        // The entry is asked for only after a usable online flag, so two requests are right here
        // and exactly one when the flag failed.
        if (o.size() != 2 || !o[1].oid.ends_with(std::string(kStatusSuffix) + "1")) {
            return "a printer status that did not ask for the first status entry";
        }
        const Status entry = statusOf(o[1]);
        const std::optional<DWORD> value = entry.result ? std::nullopt : entryValue(entry.text);
        // The entry's own error wins; a value that was read but is no whole number gives 13,
        // invalid data.
        expected = entry.result ? entry.result : value ? DWORD{0} : DWORD{kErrorInvalidData};
        expectedStatus = value.value_or(0);
    } else if (o.size() != 1) {
        return "a printer status that asked on after the online flag failed";
    }
    // Offline needs a full success and a value of exactly five bytes spelling FALSE in any case.
    // The size test matters: FALSE followed by a NUL and an x has seven bytes and counts as
    // online. Any failure makes both outputs 0.
    const DWORD expectedOnline =
        expected == 0 && flag.text.size() == 5 && strncasecmp(flag.text.c_str(), "FALSE", 5) == 0
            ? 0
            : (expected == 0 ? 1 : 0);
    if (result != expected || status != (expected ? 0 : expectedStatus) ||
        online != expectedOnline) {
        return "a printer status other than the device's answers";
    }
    return "";
}

std::string checkAllStatus(Library& l, Exchange& x) {
    DWORD values[5];
    // The fill pattern makes an untouched slot differ from the zero that has to follow the last
    // value.
    std::memset(values, 0xA5, sizeof values);
    DWORD returned = 99;
    const DWORD result = l.allStatus(l.handle, values, 5, &returned);
    const std::vector<Outcome> o = x.take();
    std::vector<DWORD> expected;
    DWORD failure = 0;
    size_t n = 0;
    for (; n < o.size(); ++n) {
        if (!o[n].oid.ends_with(std::string(kStatusSuffix) + std::to_string(n + 1))) {
            return "a status walk that skipped an entry";
        }
        const Status entry = statusOf(o[n]);
        const std::optional<DWORD> value = entry.result ? std::nullopt : entryValue(entry.text);
        if (!value) {
            failure = entry.result ? entry.result : DWORD{kErrorInvalidData};
            break;
        }
        // Five slots hold at most four values and the closing zero. Further good entries are still
        // walked and checked for their numbers, but not kept.
        if (expected.size() < 4) {
            expected.push_back(*value);
        }
    }
    // After a break, n is the index of the failed entry, which must be the last request: 1002,
    // 4001 and then no reply give n = 2 and three requests. A walk without any failed entry leaves
    // n equal to the count and is accepted only at 1024 requests.
    if (n + 1 != o.size() && o.size() != 1024) {
        return "a status walk that went on past a failed entry";
    }
    // A failure ending the walk is reported only when no value came before it; with one value or
    // more, the result is 0.
    if (returned != expected.size() || result != (expected.empty() ? failure : 0) ||
        !std::equal(expected.begin(), expected.end(), values) || values[expected.size()] != 0) {
        return "status values other than the device's entries";
    }
    return "";
}

std::string checkWrite(Library& l, Exchange& x) {
    const char value[] = "42";
    // The length 2 leaves out the array's NUL. A write has no outputs to compare, so its result
    // alone must match the reply's outcome.
    const DWORD result = l.write(l.handle, kReadOid, SNMP_TYPE_INTEGER, value, 2);
    const std::vector<Outcome> o = x.take();
    if (o.size() != 1 || o[0].pdu != SNMP_PDU_SET || o[0].oid != kReadOid) {
        return "a write that did not set its object once";
    }
    return result == o[0].result ? "" : "a write answered other than the device did";
}

} // namespace

std::unique_ptr<porttest::TempSuite> makeSuite() {
    return std::make_unique<porttest::TempSuite>(
        porttest::TempSuite::withSetting(porttest::TempSuite::shippedSettings(), "DLLFileName",
                                         "MODULE_QORSNMP_DLL", "FUZZSNMPCLIENT.DLL"),
        std::initializer_list<std::string>{"fuzzsnmpclient"});
}

std::string check(const uint8_t* data, size_t size) {
    Library& l = library();
    if (!l.handle) {
        return "the library or its scripted client did not load: " + moduleLoadError();
    }
    // The scripted client and the model here read the same bytes, each moving on one reply per
    // request, which keeps them in step through the whole check.
    l.setScript(data, size);
    snmpfuzz::Script script(data, size);
    Exchange x(l, script);
    // A braced list is evaluated from left to right, so the steps use up the replies in this fixed
    // order, on which the seed scripts rely. All eight steps run before the first result is looked
    // at; the earliest failure is then the one returned.
    for (const std::string& broken :
         {checkRead(l, x, 256), checkRead(l, x, 8), checkReadNext(l, x, 64),
          checkReadNext(l, x, 10), checkDeviceId(l, x), checkPrinterStatus(l, x),
          checkAllStatus(l, x), checkWrite(l, x)}) {
        if (!broken.empty()) {
            return broken;
        }
    }
    return "";
}

} // namespace snmpport_fuzz

SUITE_FUZZ_ENTRY_POINT_IN_SUITE(snmpport_fuzz::check, snmpport_fuzz::makeSuite)
