// System services: version and rights, display size, language, host name and address, local
// time and FILETIME arithmetic, drive kinds and folders.
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "copy-out.h"
#include "file-time.h"
#include "files.h"
#include "platform/os/codepage.h"
#include "platform/os/export-guard.h"
#include "platform/os/security.h"
#include "tools/system.h"
#include "tools/text.h"

namespace tools {
namespace {

// Answers questions about the machine and converts between calendar dates and FILETIME values, for
// callers that pass their own buffers. Most exports check their pointers, ask the operating system
// or a platform helper, and report failure by 0 or a default. The two date conversions share a
// pair of day-count functions based on 1970 and move the result to the 1601 start of FILETIME by
// adding or subtracting kEpochDays. The display exports read the kernel's connector files anew on
// each call.
constexpr size_t kFolderPathMax = 247;
constexpr const char* kSystemFolder = "/usr/lib";

// The preferred mode of the first connected display, from the kernel's display connectors.
bool displayMode(int* width, int* height) {
    std::error_code ec;
    std::vector<std::filesystem::path> connectors;
    // With the error code given, a folder that cannot be opened yields an empty loop and so a
    // false result, not an exception.
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/drm", ec)) {
        connectors.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes the same connector win on each call when
    // several displays are connected.
    std::sort(connectors.begin(), connectors.end());
    for (const auto& connector : connectors) {
        std::ifstream status(connector / "status");
        std::string state;
        // Entries without a status file fail to read and are skipped here. The comparison is for
        // the whole word, as "disconnected" contains "connected".
        if (!(status >> state) || state != "connected") {
            continue;
        }
        std::ifstream modes(connector / "modes");
        std::string mode;
        int w = 0, h = 0;
        // The first line of modes counts, so "1920x1080" gives 1920 and 1080. A connected display
        // without a usable line is passed over for the next one, and the outputs are written only
        // on success.
        if (std::getline(modes, mode) && std::sscanf(mode.c_str(), "%dx%d", &w, &h) == 2 && w > 0 &&
            h > 0) {
            *width = w;
            *height = h;
            return true;
        }
    }
    return false;
}

// A non-empty text into out, zero-filled, when it fits.
bool copyText(const std::string& text, char* out, DWORD outSize) {
    // Cleared first, so a failed call leaves an empty string; callers have already ruled out a
    // null out and a size of 0.
    std::memset(out, 0, outSize);
    return !text.empty() && copyWhole(text, out, outSize);
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day at the end: January and February
    // belong to the year before. 1970-01-01 becomes year 1969, month index 10.
    y -= m <= 2;
    // A 400-year era has 146097 days. Subtracting 399 first makes the division round down for
    // negative years, so yoe stays within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // (153 * index + 2) / 5 gives the days before a month counted from March: 0, 31, 61, 92. For
    // January, index 10, it gives 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01: era 4, yoe 369 and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil, with the same March-based years. Day 0 gives era 4 and doe 135080,
// then yoe 369, doy 306 and month index 10, which is 1 January; the year is raised to 1970 at the
// end.
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take out the leap days before the division by 365, so that the last day of a
    // leap year does not spill into the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// m must be 1 to 12, as it indexes the table. February has 29 days in 2000 but 28 in 1900.
unsigned daysInMonth(int64_t y, unsigned m) {
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDays = 134774;

double intervalsBetween(FILETIME a, FILETIME b) {
    // The unsigned difference is read as signed, so an earlier a gives a negative result: 5 and 8
    // give -3. A double is exact up to 2^53 intervals, about 28 years; longer spans are rounded.
    return static_cast<double>(static_cast<int64_t>(fileTimeValue(a) - fileTimeValue(b)));
}

} // namespace
} // namespace tools

using platform::os::guarded;
using platform::os::guardedVoid;
using platform::os::kResultOnly;

SUITE_API int GetOSVer(void) {
    return OSVER_NT;
}

SUITE_API int GetCurrentUserGroup(void) {
    return guarded(kResultOnly, USER_GROUP_USERS, [] {
        return platform::os::isAdministrator() ? USER_GROUP_ADMINS : USER_GROUP_USERS;
    });
}

SUITE_API BOOL GetDisplaySize(int* width, int* height) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        if (!width || !height) {
            return 0;
        }
        return tools::displayMode(width, height) ? 1 : 0;
    });
}

SUITE_API int GetDisplayWidth(void) {
    int width = 0, height = 0;
    // Width and height asked for separately are two readings; GetDisplaySize takes both from the
    // same mode line.
    return GetDisplaySize(&width, &height) ? width : 0;
}

SUITE_API int GetDisplayHeight(void) {
    int width = 0, height = 0;
    return GetDisplaySize(&width, &height) ? height : 0;
}

SUITE_API BOOL LanguageIsJapanese(void) {
    return guarded<BOOL>(kResultOnly, 1, [] {
        std::string code = platform::os::userLanguageCode();
        // An unknown language counts as Japanese, and CompareNoCase is true on a match, not 0 as
        // with strcmp.
        return code.empty() || CompareNoCase(code.c_str(), "JPN") ? 1 : 0;
    });
}

SUITE_API BOOL LanguageIs2Byte(void) {
    return guarded<BOOL>(kResultOnly, 1, [] {
        std::string code = platform::os::userLanguageCode();
        // As above, an empty code counts as two-byte. The list below is consulted only when the
        // platform's own test says no.
        if (code.empty() || platform::os::isTwoByteLanguage()) {
            return 1;
        }
        for (const char* dbcs : {"JPN", "CHN", "CHT", "KOR"}) {
            if (CompareNoCase(code.c_str(), dbcs)) {
                return 1;
            }
        }
        return 0;
    });
}

SUITE_API BOOL GetHostNameEx(char* out, DWORD outSize) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        if (!out || outSize == 0) {
            return 0;
        }
        return tools::copyText(platform::os::hostName(), out, outSize) ? 1 : 0;
    });
}

SUITE_API BOOL GetComputerNameExEx(char* out, DWORD* size) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        if (!out || !size) {
            return 0;
        }
        std::memset(out, 0, *size);
        std::string name = platform::os::hostName();
        // Only the part before the first dot is kept: "node1.lan" gives "node1". Without a dot,
        // find returns npos and the whole name stays.
        name = name.substr(0, name.find('.'));
        if (name.empty()) {
            return 0;
        }
        // size goes in as the buffer's capacity. For "node1" a buffer of 5 fails and size becomes
        // 6, with the terminator; on success size becomes 5, without it.
        if (name.size() + 1 > *size) {
            *size = static_cast<DWORD>(name.size() + 1);
            return 0;
        }
        // The terminator comes from the clearing above, as only the characters are copied.
        std::memcpy(out, name.data(), name.size());
        *size = static_cast<DWORD>(name.size());
        return 1;
    });
}

SUITE_API BOOL GetIPAddress(char* out, DWORD outSize) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        if (!out || outSize == 0) {
            return 0;
        }
        std::memset(out, 0, outSize);
        std::string host = platform::os::hostName();
        if (host.empty()) {
            return 0;
        }
        addrinfo hints = {};
        hints.ai_family = AF_INET;
        // Asking for one socket type keeps the resolver from listing the same address once per
        // type. Only the first IPv4 address is used, which may be a loopback one.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
            return 0;
        }
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        // The address lies in the resolver's list, so it is turned into text before the list is
        // freed.
        const bool ok = ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
        ::freeaddrinfo(found);
        return ok && tools::copyText(text, out, outSize) ? 1 : 0;
    });
}

SUITE_API void LocalTimeGet(SYSTEMTIME* out) {
    guardedVoid(kResultOnly, [&] {
        if (!out) {
            return;
        }
        timespec now = {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        tm local = {};
        ::localtime_r(&now.tv_sec, &local);
        out->wYear = static_cast<WORD>(local.tm_year + 1900);
        out->wMonth = static_cast<WORD>(local.tm_mon + 1);
        out->wDayOfWeek = static_cast<WORD>(local.tm_wday);
        out->wDay = static_cast<WORD>(local.tm_mday);
        out->wHour = static_cast<WORD>(local.tm_hour);
        out->wMinute = static_cast<WORD>(local.tm_min);
        // A leap second can be reported as 60; it is held at 59, the highest second
        // CalculateSystemTimeToFileTime accepts.
        out->wSecond = static_cast<WORD>(std::min(local.tm_sec, 59));
        out->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1'000'000);
    });
}

SUITE_API BOOL CalculateFileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* out) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        if (!fileTime || !out) {
            return 0;
        }
        const uint64_t value = tools::fileTimeValue(*fileTime);
        // Values with the top bit set are refused. The rest still reach into the year 30828, which
        // the year check below cuts off; out is untouched in both cases.
        if (value >= 0x8000000000000000ull) {
            return 0;
        }
        const uint64_t perDay = 86'400ull * tools::kIntervalsPerSecond;
        const int64_t days = static_cast<int64_t>(value / perDay);
        uint64_t rest = value % perDay;
        int64_t year = 0;
        unsigned month = 0, day = 0;
        tools::civilFromDays(days - tools::kEpochDays, year, month, day);
        if (year > 30827) {
            return 0;
        }
        out->wYear = static_cast<WORD>(year);
        out->wMonth = static_cast<WORD>(month);
        out->wDay = static_cast<WORD>(day);
        // Sunday is 0, so day 0 gives 1. For 1970-01-01, day 134774, the result is 4, a Thursday.
        out->wDayOfWeek = static_cast<WORD>((days + 1) % 7); // 1601-01-01 was a Monday
        out->wHour = static_cast<WORD>(rest / (3600ull * tools::kIntervalsPerSecond));
        rest %= 3600ull * tools::kIntervalsPerSecond;
        out->wMinute = static_cast<WORD>(rest / (60ull * tools::kIntervalsPerSecond));
        rest %= 60ull * tools::kIntervalsPerSecond;
        out->wSecond = static_cast<WORD>(rest / tools::kIntervalsPerSecond);
        rest %= tools::kIntervalsPerSecond;
        // A millisecond is 10,000 intervals; what is left below that is dropped, so a round trip
        // can lose it.
        out->wMilliseconds = static_cast<WORD>(rest / 10'000);
        return 1;
    });
}

SUITE_API BOOL CalculateSystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* out) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        if (!systemTime || !out) {
            return 0;
        }
        const SYSTEMTIME& t = *systemTime;
        // The month is tested before daysInMonth uses it as an index. wDayOfWeek is not looked at,
        // so a wrong one does no harm.
        if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 ||
            t.wDay > tools::daysInMonth(t.wYear, t.wMonth) || t.wHour > 23 || t.wMinute > 59 ||
            t.wSecond > 59 || t.wMilliseconds > 999) {
            return 0;
        }
        const int64_t days = tools::daysFromCivil(t.wYear, t.wMonth, t.wDay) + tools::kEpochDays;
        // The year check keeps this from going negative: 1601-01-01 is day 0, and 1970-01-01
        // 00:00:01 gives 134774 * 86400 + 1 = 11644473601 seconds.
        const int64_t seconds = days * 86'400 + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
        const uint64_t value = static_cast<uint64_t>(seconds) * tools::kIntervalsPerSecond +
                               static_cast<uint64_t>(t.wMilliseconds) * 10'000;
        *out = tools::makeFileTime(value);
        return 1;
    });
}

SUITE_API double CalculateSubstructOfFILETIMEToSecond(FILETIME a, FILETIME b) {
    // Positive when a is the later time; 15,000,000 intervals give 1.5.
    return tools::intervalsBetween(a, b) / 10'000'000.0;
}

SUITE_API double CalculateSubstructOfFILETIMEToMinute(FILETIME a, FILETIME b) {
    return CalculateSubstructOfFILETIMEToSecond(a, b) / 60.0;
}

SUITE_API double CalculateSubstructOfFILETIMEToHour(FILETIME a, FILETIME b) {
    return CalculateSubstructOfFILETIMEToMinute(a, b) / 60.0;
}

SUITE_API UINT GetDriveTypeEx(const char* rootPath) {
    return guarded<UINT>(kResultOnly, DRIVE_UNKNOWN, [&]() -> UINT {
        return rootPath ? tools::driveTypeOf(rootPath) : DRIVE_UNKNOWN;
    });
}

SUITE_API UINT GetSystemDirectoryEx(char* out, UINT outSize) {
    return guarded<UINT>(kResultOnly, 0, [&]() -> UINT {
        if (!out || outSize == 0) {
            return 0;
        }
        const size_t n = std::strlen(tools::kSystemFolder);
        // A result of outSize or more means the buffer was too small: "/usr/lib" needs 9 bytes and
        // returns 9 then, but 8 when it was copied. A short buffer is left as it was.
        if (n + 1 > outSize) {
            return static_cast<UINT>(n + 1);
        }
        std::memset(out, 0, outSize);
        std::memcpy(out, tools::kSystemFolder, n);
        return static_cast<UINT>(n);
    });
}

SUITE_API BOOL CreateFolder(const char* parentPath, const char* name) {
    return guarded<BOOL>(kResultOnly, 0, [&]() -> BOOL {
        if (!parentPath || !*parentPath || !name || !*name) {
            return 0;
        }
        std::string path = parentPath;
        if (path.back() != '/') {
            path += '/';
        }
        path += name;
        // The limit counts the joined path with its slash but without the terminator: 247
        // characters pass, 248 do not.
        if (path.size() > tools::kFolderPathMax) {
            return 0;
        }
        // Makes the last folder only, so a missing parent fails; the process umask narrows the
        // mode. A name that is already there counts as success, so the call can be repeated.
        if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) {
            return 1;
        }
        return 0;
    });
}
