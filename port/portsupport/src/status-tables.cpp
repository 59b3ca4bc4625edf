// Status tables: the built-in tables, the status table file and the rating of a code.
#include "status-tables.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "internal.h"
#include "platform/os/profile.h"
#include "port-tables.h"
#include "portsupport/binding.h"
#include "portsupport/portsupport.h"
#include "portsupport/status.h"

namespace portsupport::detail {
namespace {

struct NamedValue {
    const char* name;
    uint32_t value;
};

// The spooler's printer-status flags, by the names the status table file uses.
constexpr NamedValue kCategories[] = {
    {"0", 0x0},
    {"PRINTER_STATUS_PAUSED", 0x1},
    {"PRINTER_STATUS_ERROR", 0x2},
    {"PRINTER_STATUS_PENDING_DELETION", 0x4},
    {"PRINTER_STATUS_PAPER_JAM", 0x8},
    {"PRINTER_STATUS_PAPER_OUT", 0x10},
    {"PRINTER_STATUS_MANUAL_FEED", 0x20},
    {"PRINTER_STATUS_PAPER_PROBLEM", 0x40},
    {"PRINTER_STATUS_OFFLINE", 0x80},
    {"PRINTER_STATUS_IO_ACTIVE", 0x100},
    {"PRINTER_STATUS_BUSY", 0x200},
    {"PRINTER_STATUS_PRINTING", 0x400},
    {"PRINTER_STATUS_OUTPUT_BIN_FULL", 0x800},
    {"PRINTER_STATUS_NOT_AVAILABLE", 0x1000},
    {"PRINTER_STATUS_WAITING", 0x2000},
    {"PRINTER_STATUS_PROCESSING", 0x4000},
    {"PRINTER_STATUS_INITIALIZING", 0x8000},
    {"PRINTER_STATUS_WARMING_UP", 0x10000},
    {"PRINTER_STATUS_TONER_LOW", 0x20000},
    {"PRINTER_STATUS_NO_TONER", 0x40000},
    {"PRINTER_STATUS_PAGE_PUNT", 0x80000},
    {"PRINTER_STATUS_USER_INTERVENTION", 0x100000},
    {"PRINTER_STATUS_OUT_OF_MEMORY", 0x200000},
    {"PRINTER_STATUS_DOOR_OPEN", 0x400000},
    {"PRINTER_STATUS_SERVER_UNKNOWN", 0x800000},
    {"PRINTER_STATUS_POWER_SAVE", 0x1000000},
    {"PRINTER_STATUS_SERVER_OFFLINE", 0x2000000},
    {"PRINTER_STATUS_DRIVER_UPDATE_NEEDED", 0x4000000},
};

// Unlike kCategories this table has no "0" row, so a level in the file must be written by name; a
// numeric level makes the whole line invalid.
constexpr NamedValue kLevels[] = {
    {"STATUS_NORMAL", STATUS_NORMAL},
    {"STATUS_WARNING", STATUS_WARNING},
    {"STATUS_WARNING_LIFE", STATUS_WARNING_LIFE},
    {"STATUS_WARNING_NEARLIFE", STATUS_WARNING_NEARLIFE},
    {"STATUS_WARNING_CHECK", STATUS_WARNING_CHECK},
    {"STATUS_WARNING_NEAR", STATUS_WARNING_NEAR},
    {"STATUS_WARNING_BG", STATUS_WARNING_BG},
    {"STATUS_ALARM", STATUS_ALARM},
    {"STATUS_FATAL_ERROR", STATUS_FATAL_ERROR},
};

// Used when the settings give no other name for the status table file.
constexpr const char* kDefaultStatusFile = "VKSTATUS.DAT";
constexpr int kMissLimit = 30;
// The section buffer starts at 16 KiB and doubles at most six times to reach this size; what was
// read by then is used as it is.
constexpr std::size_t kSectionLimit = 1024 * 1024;
// The manual-feed codes rated by the online flag rather than by the tables.
constexpr uint32_t kManualFeedLow = 41100;
// Both ends belong to the range, so 41100 and 41199 are themselves manual-feed codes.
constexpr uint32_t kManualFeedHigh = 41199;
constexpr uint32_t kCategoryManualFeed = 0x20;
constexpr uint32_t kCategoryNotAvailable = 0x1000;

std::optional<uint32_t> lookUp(const NamedValue* table, std::size_t n, std::string_view name) {
    // strcasecmp needs a terminated string, which a string_view does not promise, hence the copy.
    const std::string text(name);
    for (std::size_t i = 0; i < n; ++i)
        if (strcasecmp(table[i].name, text.c_str()) == 0)
            return table[i].value;
    return std::nullopt;
}

// A status code token: one to ten decimal digits that fit 32 bits.
std::optional<uint32_t> codeValue(const std::string& token) {
    // Ten digits are at most 9999999999, which strtoull holds without overflow, so the 32-bit
    // check below sees the true value: 4294967295 passes and 4294967296 is refused.
    if (token.empty() || token.size() > 10)
        return std::nullopt;
    // Checked by hand because strtoull would also take leading blanks and a sign, and would stop
    // quietly at trailing letters.
    for (char c : token)
        if (c < '0' || c > '9')
            return std::nullopt;
    const unsigned long long v = std::strtoull(token.c_str(), nullptr, 10);
    if (v > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<uint32_t>(v);
}

std::string lowerCase(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char above 127 can have.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The entries of a section as written, by key in lower case (the first of duplicate keys wins);
// the file is read once per section.
std::map<std::string, std::string> sectionEntries(const std::string& file, const char* section) {
    std::map<std::string, std::string> entries;
    std::vector<char> buffer(16 * 1024);
    while (true) {
        const DWORD n = platform::os::getPrivateProfileSection(
            section, buffer.data(), static_cast<DWORD>(buffer.size()), file.c_str());
        // A result that comes within two characters of the buffer size counts as cut off, and the
        // section is read again into a buffer twice as large. With 16384 bytes, n = 16381 is
        // accepted while 16382 leads to a second read with 32768.
        if (n + 2 < buffer.size() || buffer.size() >= kSectionLimit)
            break;
        buffer.assign(buffer.size() * 2, '\0');
    }
    // The section arrives as strings that each end in a zero byte, with an empty string after the
    // last one. The buffer is zero-filled before each read, so a section without lines ends the
    // loop at once.
    for (const char* line = buffer.data(); *line; line += std::strlen(line) + 1) {
        const std::string_view text(line);
        const std::size_t eq = text.find('=');
        if (eq == std::string_view::npos)
            continue;
        // The split is at the first '=', so any further one stays in the value. emplace leaves an
        // existing key alone, which is what lets the first duplicate win.
        entries.emplace(lowerCase(std::string(text.substr(0, eq))),
                        std::string(text.substr(eq + 1)));
    }
    return entries;
}

// A count of [Header]: the value's leading decimal number, 0 when there is none.
int headerCount(const std::map<std::string, std::string>& header, const char* key) {
    // The keys of the map are in lower case, so the key asked for must be lowered as well or it
    // would not be found.
    auto it = header.find(lowerCase(key));
    if (it == header.end())
        return 0;
    const long v = std::strtol(it->second.c_str(), nullptr, 10);
    // Values from 1 to 99999 are accepted. Anything else becomes 0, as a missing key does, and a 0
    // makes readStatusTables turn down the whole file.
    return v > 0 && v < 100000 ? static_cast<int>(v) : 0;
}

// Reads keys 1..count of a section with the key pattern; reading stops after more than
// kMissLimit misses in a row.
template <typename Entry, typename Parse>
std::vector<Entry> readSection(const std::string& file, const char* section, const char* pattern,
                               int count, Parse parse) {
    // The section is read once and then searched in memory for every key, so the order of the
    // lines in the file does not matter; the entries come out in key order.
    const auto lines = sectionEntries(file, section);
    std::vector<Entry> entries;
    int misses = 0;
    // A missing key and a line that does not parse both count as a miss, and a good line resets
    // the count. With a count of 200 and only keys 1 to 5 present, keys 6 to 36 are 31 misses, and
    // the loop ends before key 37.
    for (int i = 1; i <= count && misses <= kMissLimit; ++i) {
        char key[32];
        // The number is padded to at least three digits: 7 gives "SS007" and 1000 gives "SS1000".
        // headerCount keeps the number below 100000, so the key fits the array.
        std::snprintf(key, sizeof key, pattern, i);
        auto it = lines.find(lowerCase(key));
        auto entry = it != lines.end() ? parse(it->second) : std::nullopt;
        if (!entry) {
            ++misses;
            continue;
        }
        misses = 0;
        entries.push_back(*entry);
    }
    return entries;
}

// A linear search, so the tables need no sorting and the first of several rows with the same code
// wins. The pointer leads into the table and is good only while that table exists unchanged.
template <typename Entry> const Entry* findCode(const std::vector<Entry>& table, uint32_t code) {
    for (const auto& e : table)
        if (e.code == code)
            return &e;
    return nullptr;
}

// Both ends are included. Where ranges overlap the earlier row wins, and a range whose low end is
// above its high end matches no code.
const StatusRangeEntry* findRange(const std::vector<StatusRangeEntry>& table, uint32_t code) {
    for (const auto& e : table)
        if (code >= e.low && code <= e.high)
            return &e;
    return nullptr;
}

constexpr uint32_t N = STATUS_NORMAL;
constexpr uint32_t W = STATUS_WARNING;
constexpr uint32_t WL = STATUS_WARNING_LIFE;
constexpr uint32_t WNL = STATUS_WARNING_NEARLIFE;
constexpr uint32_t WC = STATUS_WARNING_CHECK;
constexpr uint32_t WN = STATUS_WARNING_NEAR;
constexpr uint32_t WB = STATUS_WARNING_BG;
constexpr uint32_t A = STATUS_ALARM;
constexpr uint32_t F = STATUS_FATAL_ERROR;

// The rows have the same field order as the lines of the status table file: code or low and high,
// then category, then level. Categories are kCategories values, so {10006, 0x20000, N} is
// PRINTER_STATUS_TONER_LOW at normal level.
StatusTables makeBuiltInTables() {
    StatusTables t;
    t.normal = {
        {10001, 0x0, N},     {10098, 0x400, N},     {10099, 0x400, N},  {10023, 0x4000, N},
        {10061, 0x4000, N},  {10096, 0x4000, N},    {10058, 0x4000, N}, {10003, 0x10000, N},
        {10006, 0x20000, N}, {10094, 0x1000000, N}, {10007, 0x4000, N}, {10055, 0x4000, N},
        {10097, 0x4000, N},  {10963, 0x4000, N},    {10987, 0x4000, N}, {10988, 0x4000, N},
        {10989, 0x4000, N},  {10993, 0x4000, N},    {10994, 0x4000, N}, {30993, 0x4000, N},
        {40988, 0x4000, N},  {10004, 0x0, N},       {10005, 0x0, N},    {10086, 0x0, N},
        {10087, 0x0, N},     {10088, 0x0, N},       {30994, 0x0, N},    {10014, 0x400, N},
        {10015, 0x400, N},   {10017, 0x400, N},     {10056, 0x400, N},  {10057, 0x400, N},
        {10089, 0x400, N},   {10942, 0x400, N},     {10974, 0x400, N},  {10002, 0x80, N},
    };
    // These ranges and the single codes in t.warning fill each other's gaps. Code 10072 is rated
    // here by the range 10071 to 10074, while 10075 lies between two ranges and has its own row in
    // t.warning.
    t.warningRanges = {
        {10050, 10054, 0x100000, WC}, {10071, 10074, 0x100000, WC}, {10076, 10079, 0x40000, WL},
        {10081, 10084, 0x20000, WNL}, {10928, 10933, 0x100000, WC}, {10938, 10941, 0x100000, WC},
        {10943, 10947, 0x100000, WC}, {10950, 10957, 0x100000, WC}, {10959, 10961, 0x100000, WC},
        {10965, 10972, 0x40000, WL},  {11000, 11599, 0x0, WB},      {32000, 32027, 0x0, W},
        {32051, 32056, 0x0, W},
    };
    // A category of 0x0 gives the code a level without any spooler flag.
    t.warning = {
        {10059, 0x100000, W},  {10060, 0x40000, WL},  {10065, 0x40000, WL},  {10070, 0x100000, WL},
        {10075, 0x0, WN},      {10080, 0x100000, WL}, {10085, 0x0, WL},      {10091, 0x100000, WL},
        {10092, 0x40000, WL},  {10093, 0x100000, WC}, {10949, 0x0, WL},      {10964, 0x100000, W},
        {10975, 0x0, WC},      {10976, 0x0, WC},      {10977, 0x100000, WC}, {10978, 0x0, WL},
        {10979, 0x0, WL},      {10982, 0x100000, W},  {10983, 0x0, WC},      {10984, 0x0, WC},
        {10985, 0x100000, WC}, {10986, 0x100000, WC}, {10990, 0x0, W},       {10991, 0x0, W},
        {10992, 0x100000, W},  {10995, 0x100000, W},  {10997, 0x100000, W},  {10998, 0x100000, W},
        {10948, 0x100000, WL}, {16000, 0x0, WN},      {16002, 0x0, WN},      {16003, 0x0, WN},
        {16005, 0x0, WN},      {16006, 0x0, WN},      {16007, 0x0, WN},      {16010, 0x0, WC},
        {16012, 0x0, WC},      {16013, 0x0, WC},      {16015, 0x0, WC},      {16016, 0x0, WC},
        {16017, 0x0, WC},      {30010, 0x200000, W},  {30114, 0x0, W},       {30991, 0x200000, WC},
        {30992, 0x100000, W},  {30995, 0x200000, W},  {35031, 0x0, W},       {40076, 0x400000, WC},
        {40090, 0x1000, W},    {40963, 0x100000, WC}, {40969, 0x100000, WC}, {40978, 0x4000, W},
        {40994, 0x200000, W},
    };
    // Codes 41100 to 41199 appear in none of the built-in tables, because rateStatusCode rates
    // them by the online flag.
    t.alarmRanges = {
        {30097, 30099, 0x200000, A}, {30996, 30999, 0x2, A},      {40028, 40031, 0x40000, A},
        {40033, 40037, 0x100000, A}, {40051, 40056, 0x8, A},      {40077, 40079, 0x8, A},
        {40877, 40881, 0x8, A},      {40883, 40888, 0x8, A},      {40890, 40896, 0x8, A},
        {40902, 40917, 0x100000, A}, {40925, 40929, 0x100000, A}, {40930, 40935, 0x400000, A},
        {40936, 40939, 0x40000, A},  {40941, 40950, 0x40000, A},  {40952, 40954, 0x40000, A},
        {40956, 40958, 0x40000, A},  {40959, 40962, 0x100000, A}, {40970, 40976, 0x100000, A},
        {40983, 40987, 0x400000, A}, {40996, 40999, 0x40000, A},  {46012, 46013, 0x10, A},
        {46015, 46017, 0x10, A},     {46022, 46023, 0x100000, A}, {46025, 46027, 0x100000, A},
        {47000, 47099, 0x10, A},     {47200, 47799, 0x10, A},     {48000, 48099, 0x10, A},
        {48200, 48799, 0x10, A},
    };
    // Code 40057 is the only built-in row with STATUS_FATAL_ERROR. It comes right after the alarm
    // range 40051 to 40056, so widening that range by one would hide it, as ranges are searched
    // first.
    t.alarm = {
        {30017, 0x2, A},      {30027, 0x2, A},      {30034, 0x40, A},     {30089, 0x40, A},
        {30090, 0x200000, A}, {40000, 0x2, A},      {40018, 0x2, A},      {40019, 0x100000, A},
        {40020, 0x2, A},      {40021, 0x400000, A}, {40075, 0x800, A},    {40876, 0x100000, A},
        {40918, 0x8, A},      {40923, 0x800, A},    {40940, 0x8, A},      {40964, 0x40000, A},
        {40965, 0x100000, A}, {40966, 0x100000, A}, {40967, 0x2, A},      {40968, 0x2, A},
        {40977, 0x8, A},      {40980, 0x400000, A}, {40981, 0x8, A},      {40982, 0x8, A},
        {40991, 0x400000, A}, {40992, 0x100000, A}, {40993, 0x40000, A},  {40995, 0x800, A},
        {46002, 0x400000, A}, {46003, 0x400000, A}, {46005, 0x400000, A}, {46006, 0x400000, A},
        {46033, 0x400000, A}, {40057, 0x1000, F},
    };
    return t;
}

} // namespace

std::optional<uint32_t> statusCategoryValue(std::string_view name) {
    return lookUp(kCategories, std::size(kCategories), name);
}

std::optional<uint32_t> statusLevelValue(std::string_view name) {
    return lookUp(kLevels, std::size(kLevels), name);
}

std::optional<StatusCodeEntry> parseStatusCodeLine(std::string_view line) {
    const auto tokens = settingsTokens(line);
    // Tokens beyond the third are ignored; fewer than three make the line invalid.
    if (tokens.size() < 3)
        return std::nullopt;
    auto code = codeValue(tokens[0]);
    auto category = statusCategoryValue(tokens[1]);
    auto level = statusLevelValue(tokens[2]);
    if (!code || !category || !level)
        return std::nullopt;
    return StatusCodeEntry{*code, *category, *level};
}

std::optional<StatusRangeEntry> parseStatusRangeLine(std::string_view line) {
    const auto tokens = settingsTokens(line);
    if (tokens.size() < 4)
        return std::nullopt;
    // The order of the two ends is not checked here; see findRange for what a reversed range does.
    auto low = codeValue(tokens[0]);
    auto high = codeValue(tokens[1]);
    auto category = statusCategoryValue(tokens[2]);
    auto level = statusLevelValue(tokens[3]);
    if (!low || !high || !category || !level)
        return std::nullopt;
    return StatusRangeEntry{*low, *high, *category, *level};
}

const StatusTables& builtInStatusTables() {
    // Built on the first call and kept until the program ends, so the reference stays good and
    // later calls cost nothing. C++ makes the initialisation of a local static happen once even
    // with several threads.
    static const StatusTables tables = makeBuiltInTables();
    return tables;
}

std::optional<StatusTables> readStatusTables(const std::string& file) {
    if (!fileReadable(file))
        return std::nullopt;
    const auto header = sectionEntries(file, "Header");
    auto count = [&](const char* key) { return headerCount(header, key); };
    const int normal = count("Normal"), warningRanges = count("WarningMM"),
              warning = count("Warning"), alarmRanges = count("AlarmMM"), alarm = count("Alarm");
    // The file counts as a whole or not at all: a single zero count sends the caller to the
    // built-in tables, and file rows are never mixed with built-in ones.
    if (normal == 0 || warningRanges == 0 || warning == 0 || alarmRanges == 0 || alarm == 0)
        return std::nullopt;
    StatusTables t;
    // Single codes use keys with SS and ranges use keys with SG; the pattern has to match the
    // parser passed with it, since the two line forms have different token counts.
    t.normal = readSection<StatusCodeEntry>(file, "Normal", "SS%03d", normal, parseStatusCodeLine);
    t.warningRanges = readSection<StatusRangeEntry>(file, "WarningMM", "SG%03d", warningRanges,
                                                    parseStatusRangeLine);
    t.warning =
        readSection<StatusCodeEntry>(file, "Warning", "SS%03d", warning, parseStatusCodeLine);
    t.alarmRanges =
        readSection<StatusRangeEntry>(file, "AlarmMM", "SG%03d", alarmRanges, parseStatusRangeLine);
    t.alarm = readSection<StatusCodeEntry>(file, "Alarm", "SS%03d", alarm, parseStatusCodeLine);
    // A section may lose some bad lines and still be used, but one in which no line parses makes
    // the file unusable even though its count was fine.
    if (t.normal.empty() || t.warningRanges.empty() || t.warning.empty() || t.alarmRanges.empty() ||
        t.alarm.empty())
        return std::nullopt;
    return t;
}

// Nothing is kept between calls: the name is looked up and the file read anew each time. Callers
// that rate many codes should load the tables once and pass them on, as GetStatusCodeFromReadData
// does.
StatusTables currentStatusTables() {
    const auto name = selectInformation(SELECT_INFO_STATUS_DAT);
    const std::string file = portsupport::settingsFileFor(name ? *name : kDefaultStatusFile);
    auto tables = readStatusTables(file);
    return tables ? std::move(*tables) : builtInStatusTables();
}

// The first table that knows the code decides, so the order of the steps is part of the result. A
// code listed as both normal and alarm is rated normal.
StatusRatingResult rateStatusCode(const StatusTables& t, uint32_t code, uint32_t online) {
    if (auto e = findCode(t.normal, code))
        return {true, e->category, e->level};
    if (auto e = findRange(t.warningRanges, code))
        return {true, e->category, e->level};
    if (auto e = findCode(t.warning, code))
        return {true, e->category, e->level};
    // Placed after the normal and warning tables but before the alarm ones, so a table file can
    // override these codes only through the former. Code 41150 gets category 0x20 either way, with
    // STATUS_WARNING when online is 1 and STATUS_ALARM otherwise.
    if (code >= kManualFeedLow && code <= kManualFeedHigh)
        return {true, kCategoryManualFeed, online == 1 ? STATUS_WARNING : STATUS_ALARM};
    if (auto e = findRange(t.alarmRanges, code))
        return {true, e->category, e->level};
    if (auto e = findCode(t.alarm, code))
        return {true, e->category, e->level};
    // An unknown code still gets a category and level, with found set to false so that callers can
    // tell the fallback from a table row. Only the value 1 counts as online; any other takes the
    // last return.
    if (online == 1)
        return {false, 0, STATUS_WARNING};
    return {false, kCategoryNotAvailable, STATUS_ALARM};
}

} // namespace portsupport::detail
