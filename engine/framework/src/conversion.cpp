// The model conversion of the list engines: a CSV text or device list that another model of the
// family wrote, turned into this model's layout by the conversion library, which is loaded by
// name at the first conversion and kept until the engine ends: the library keeps no state between
// calls, and loading and unloading it took longer than the rest of an import.
#include <climits>

#include "engine/framework.h"
#include "platform/os/loader.h"

namespace engine {
namespace {

constexpr const char* kConverterModule = "Tabrix.dll";
using ConvertFn = int (*)(const char* text, int length, char* out, UINT* outSize);

// The converter's output buffer: four times the text (a conversion adds columns to each row)
// and room for a longer header line.
constexpr size_t kOutputFactor = 4;
constexpr size_t kOutputExtra = 1024;

} // namespace

std::optional<std::string> Framework::convertCsvForTarget(std::string_view text) const {
    if (text.empty() || text.size() > (INT_MAX - kOutputExtra) / kOutputFactor) {
        return std::nullopt;
    }
    // Line 1 as the engine's reader sees it: without a byte-order mark, quotes taken off.
    const std::string_view body = csvreader::withoutByteOrderMark(text);
    const csvreader::Table head = csvreader::read(body.substr(0, body.find_first_of("\r\n")));
    const std::string line1 =
        head.records.empty() ? std::string() : csvreader::joined(head.records.front().fields);
    if (m_hooks.isOwnListLayout(line1)) {
        return std::nullopt;
    }
    const std::string model = splitCommandLine().model;
    if (model.empty()) {
        return std::nullopt;
    }
    const std::optional<std::string> target = targetName(model);
    if (!target || target->empty()) {
        return std::nullopt;
    }
    if (!m_converter) {
        m_converter = platform::os::loadModule(kConverterModule);
    }
    if (!m_converter) {
        return std::nullopt; // without the library the text is taken as it is
    }
    const std::string exportName = "ConvertTo" + *target;
    auto convert =
        reinterpret_cast<ConvertFn>(platform::os::moduleSymbol(m_converter, exportName.c_str()));
    if (!convert) {
        return std::nullopt;
    }
    std::string out(text.size() * kOutputFactor + kOutputExtra, '\0');
    UINT outSize = static_cast<UINT>(out.size());
    const int length = convert(text.data(), static_cast<int>(text.size()), out.data(), &outSize);
    if (length <= 0 || static_cast<size_t>(length) > out.size()) {
        return std::nullopt;
    }
    out.resize(static_cast<size_t>(length));
    return out;
}

void Framework::freeConverter() {
    if (m_converter) {
        platform::os::freeModule(m_converter);
        m_converter = nullptr;
    }
}

} // namespace engine
