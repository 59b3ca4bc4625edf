// The fuzz entry point: the reply readers' promises, for the fixed-seed test and for libFuzzer.
#include "fuzz-target.h"

#include <string_view>

#include "protocol/protocol.h"
#include "testsupport/fuzz-driver.h"

namespace devora_fuzz {

std::string check(const uint8_t* data, size_t size) {
    using namespace devora;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view kSplit = "\n--reply--\n";
    const size_t split = bytes.find(kSplit);
    const std::string_view job = split == std::string_view::npos ? bytes : bytes.substr(0, split);
    const std::string_view reply =
        split == std::string_view::npos ? bytes : bytes.substr(split + kSplit.size());

    // The answers are cut out of the reply, each ended by its form feed.
    const std::string answers = extractAnswers(job, reply);
    if (answers.size() > reply.size() || (!answers.empty() && answers.back() != '\f')) {
        return "answers that are not the reply's";
    }
    // The IDs go into PJL commands: none longer than the table holds or unsafe in a line.
    if (const auto ids = parsePinIdList(reply, kPinTableSize)) {
        if (ids->size() > kPinTableSize) {
            return "more IDs than asked for";
        }
        for (const std::string& id : *ids) {
            if (id.size() > kPinIdMaxLength || !isLineSafe(id)) {
                return "an ID the commands cannot carry";
            }
        }
    }
    if (parsePinMaxUsers(reply) > kPinTableSize) {
        return "a largest number past the table";
    }
    const std::vector<PinAnswer> pins = parsePinAnswers(reply);
    const std::string list = buildPinList(parsePinMaxUsers(reply), pins);
    if (list.rfind("ID=", 0) != 0) {
        return "a PIN list without its range line";
    }
    if (const auto color = parseColorAnswer(reply)) {
        if (fieldText(color->Hue).size() > kValueMaxLength ||
            fieldText(color->Saturation).size() > kValueMaxLength) {
            return "a colour value past its field";
        }
    }
    SCANNER_DENSITY_PARAMS density = {};
    parseDensityAnswer(reply, density);
    for (DumpSecret secret : {DumpSecret::None, DumpSecret::PasswordJob, DumpSecret::PasswordAnswer,
                              DumpSecret::Pin, DumpSecret::ProfileCsv, DumpSecret::Detect}) {
        maskForDump(reply, secret);
    }
    return "";
}

} // namespace devora_fuzz

SUITE_FUZZ_ENTRY_POINT(devora_fuzz::check)
