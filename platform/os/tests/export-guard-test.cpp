// The export barrier: every kind of exception becomes the export's failure result, reported as
// the export's rule says (last error, log line), and a body that returns passes its result and
// the last error it set through untouched.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "platform/os/export-guard.h"
#include "test-util.h"

namespace os = platform::os;
using os::test::ScopedEnv;

namespace {

// The first test sends each pairing of rule and exception through run(), which plants this value
// as the last error, lets a body throw under the barrier and returns what a caller would see. The
// other tests call the guards directly. Reading this value back afterwards shows that a rule left
// the last error alone.
constexpr uint32_t kUnset = 4711; // the last error before the call

enum class Throw { BadAlloc, Runtime, Other };

void raise(Throw kind) {
    switch (kind) {
    case Throw::BadAlloc:
        throw std::bad_alloc();
    case Throw::Runtime:
        throw std::runtime_error("disk on fire");
    case Throw::Other:
        // An int does not derive from std::exception, so only a catch-all handler stops it, and it
        // has no what() text to log.
        throw 7;
    }
}

struct Outcome {
    int result;
    uint32_t lastError;
    std::string log;
};

Outcome run(const os::OnException* on, Throw kind) {
    ScopedEnv level("VERIRID_LOG_LEVEL", "1");
    os::setLastError(kUnset);
    testing::internal::CaptureStderr();
    // The 1 is never reached, since raise() throws for each kind; the return type is what the
    // guard needs.
    const auto body = [&]() -> int {
        raise(kind);
        return 1;
    };
    // A null rule picks the overload without one, so the default is tested as an export that names
    // no rule gets it.
    const int result = on ? os::guarded(*on, -1, body) : os::guarded(-1, body);
    // Read before the captured text is fetched, because the file work in that call could change
    // the last error.
    const uint32_t error = os::lastError();
    return {result, error, testing::internal::GetCapturedStderr()};
}

} // namespace

TEST(ExportGuard, EachRuleReportsEachExceptionAsItsExportsDo) {
    // The table stores this object's address, so it must outlive the loop over the cases.
    const os::OnException named = os::loggedAs("devora", "Devora_GetPassword");
    const std::string namedLine = "devora: Devora_GetPassword failed unexpectedly\n";
    struct Case {
        const char* rule;
        const os::OnException* on; // nullptr: the default rule
        Throw kind;
        uint32_t lastError;
        std::string log;
    };
    const Case cases[] = {
        {"default", nullptr, Throw::BadAlloc, os::kErrorNotEnoughMemory, ""},
        {"default", nullptr, Throw::Runtime, os::kErrorGenFailure,
         "export: unexpected failure: disk on fire\n"},
        {"default", nullptr, Throw::Other, os::kErrorGenFailure, ""},
        {"result only", &os::kResultOnly, Throw::BadAlloc, kUnset, ""},
        {"result only", &os::kResultOnly, Throw::Runtime, kUnset, ""},
        {"result only", &os::kResultOnly, Throw::Other, kUnset, ""},
        {"no memory", &os::kNoMemoryError, Throw::BadAlloc, os::kErrorNotEnoughMemory, ""},
        {"no memory", &os::kNoMemoryError, Throw::Runtime, os::kErrorNotEnoughMemory, ""},
        {"no memory", &os::kNoMemoryError, Throw::Other, os::kErrorNotEnoughMemory, ""},
        {"named", &named, Throw::BadAlloc, kUnset, namedLine},
        {"named", &named, Throw::Runtime, kUnset, namedLine},
        {"named", &named, Throw::Other, kUnset, namedLine},
    };
    for (const Case& c : cases) {
        // Kinds print as numbers from 0, so a failure under "no memory, exception 1" means
        // Throw::Runtime.
        SCOPED_TRACE(std::string(c.rule) + ", exception " + std::to_string(int(c.kind)));
        const Outcome got = run(c.on, c.kind);
        EXPECT_EQ(got.result, -1);
        EXPECT_EQ(got.lastError, c.lastError);
        EXPECT_EQ(got.log, c.log);
    }
}

TEST(ExportGuard, ReturningBodyKeepsItsResultAndLastError) {
    for (const os::OnException& on : {os::OnException{}, os::kResultOnly, os::kNoMemoryError,
                                      os::loggedAs("devora", "Devora_SetPassword")}) {
        os::setLastError(kUnset);
        EXPECT_EQ(os::guarded(on, -1,
                              [] {
                                  // The body replaces the planted value, so a guard that cleared
                                  // or restored the last error on success would fail here.
                                  os::setLastError(os::kErrorInvalidParameter);
                                  return 5;
                              }),
                  5);
        EXPECT_EQ(os::lastError(), os::kErrorInvalidParameter);
    }
    // The type is spelled out because nullptr has a type of its own. Comparing with a std::string
    // compares characters, not addresses.
    EXPECT_EQ(os::guarded<const char*>(nullptr, [] { return "text"; }), std::string("text"));
}

TEST(ExportGuard, CodeAndVoidExportsReportTheirExceptions) {
    // Here the error code is the return value itself. A lambda that only throws would deduce void,
    // hence the explicit return type.
    EXPECT_EQ(os::guardedCode([]() -> uint32_t { throw std::bad_alloc(); }),
              os::kErrorNotEnoughMemory);
    EXPECT_EQ(os::guardedCode([]() -> uint32_t { throw 7; }), os::kErrorGenFailure);
    EXPECT_EQ(os::guardedCode([]() -> uint32_t { return os::kErrorBusy; }), os::kErrorBusy);

    os::setLastError(kUnset);
    os::guardedVoid([] { throw std::bad_alloc(); });
    EXPECT_EQ(os::lastError(), os::kErrorNotEnoughMemory);
    // Planted again, or the code left by the guard above would still be there to read.
    os::setLastError(kUnset);
    os::guardedVoid(os::kResultOnly, [] { throw std::bad_alloc(); });
    EXPECT_EQ(os::lastError(), kUnset);
}
