// The fuzz entry point: the reply readers' promises, for the fixed-seed test and for libFuzzer.
#include "fuzz-target.h"

#include <string_view>

#include "protocol/protocol.h"
#include "testsupport/fuzz-driver.h"

namespace devora_fuzz {
namespace {

bool commandLinesEndAtTheirCr(std::string_view job) {
    for (size_t at = job.find("@PJL"); at != std::string_view::npos;
         at = job.find("@PJL", at + 1)) {
        const size_t cr = job.find('\r', at);
        if (job.substr(at, cr == std::string_view::npos ? cr : cr - at).find_first_of("\n\f") !=
            std::string_view::npos) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string check(const uint8_t* data, size_t size) {
    using namespace devora;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view kSplit = "\n--reply--\n";
    const size_t split = bytes.find(kSplit);
    const std::string_view job = split == std::string_view::npos ? bytes : bytes.substr(0, split);
    const std::string_view reply =
        split == std::string_view::npos ? bytes : bytes.substr(split + kSplit.size());

    // The answers are cut out of the reply, each ended by its form feed; for a job as the suite
    // builds them (every command line ended by CR LF, no line feed or form feed inside it) they
    // are parts of the reply apart from each other.
    const std::string answers = extractAnswers(job, reply);
    if ((!answers.empty() && answers.back() != '\f') ||
        (answers.size() > reply.size() && commandLinesEndAtTheirCr(job))) {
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
