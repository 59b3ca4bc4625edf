// The status tables that rate a device status code: normal codes, warning ranges and codes,
// alarm ranges and codes, each entry with a category (a spooler PRINTER_STATUS_* flag) and a
// level (STATUS_*). Read from the status table file or built in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace portsupport::detail {

struct StatusCodeEntry {
    uint32_t code;
    uint32_t category;
    uint32_t level;
};

struct StatusRangeEntry {
    uint32_t low; // both ends belong to the range
    uint32_t high;
    uint32_t category;
    uint32_t level;
};

struct StatusTables {
    std::vector<StatusCodeEntry> normal;
    std::vector<StatusRangeEntry> warningRanges;
    std::vector<StatusCodeEntry> warning;
    std::vector<StatusRangeEntry> alarmRanges;
    std::vector<StatusCodeEntry> alarm;
};

struct StatusRatingResult {
    bool found;
    uint32_t category;
    uint32_t level;
};

// The tables built into the library.
const StatusTables& builtInStatusTables();

// The tables of a status table file: [Header] counts Normal, WarningMM, Warning, AlarmMM and
// Alarm (all non-zero), [Normal]/[Warning]/[Alarm] lines "SS%03d" = code, category, level,
// [WarningMM]/[AlarmMM] lines "SG%03d" = low, high, category, level. Nothing when the file is
// missing, a count is 0 or a section yields no entry.
std::optional<StatusTables> readStatusTables(const std::string& file);

// The status table file named by the settings file (code 241, default "VKSTATUS.DAT"), read
// when complete, else the built-in tables.
StatusTables currentStatusTables();

// Rates a code; online is the device's online flag (1 online).
StatusRatingResult rateStatusCode(const StatusTables& tables, uint32_t code, uint32_t online);

// One settings line of the tables: single (code, category, level) or range (low, high,
// category, level). Nothing when a token is missing or names an unknown category or level.
std::optional<StatusCodeEntry> parseStatusCodeLine(std::string_view line);
std::optional<StatusRangeEntry> parseStatusRangeLine(std::string_view line);

// The values of a category name ("PRINTER_STATUS_PAPER_OUT" or "0") and a level name
// ("STATUS_ALARM"), compared without case.
std::optional<uint32_t> statusCategoryValue(std::string_view name);
std::optional<uint32_t> statusLevelValue(std::string_view name);

} // namespace portsupport::detail
