// Curve records from measured densities, through Gradix and the density defaults.
#include "curves.h"

#include <cstring>

#include "lang/ids.h"
#include "platform/os/lasterror.h"
#include "platform/ui/services.h"
#include "revision.h"
#include "settings.h"
#include "state.h"
#include "tools/ini.h"
#include "tools/system.h"
#include "tools/text.h"

namespace tintora {

namespace {

// Indexed by colour number and appended to the key names looked up in Tintora.ini, so both the
// order and the spelling matter; black must stay at index 3.
constexpr const char* kColourNames[kColours] = {"Cyan", "Magenta", "Yellow", "Black"};
constexpr size_t kValueMax = 15;
constexpr size_t kReferenceFileMax = 127;
constexpr float kDefaultDensityMax = 1.3f;
constexpr const char* kDumpCaption = "確認";

const char* modeName(CopyMode mode) {
    return mode == CopyMode::Photo ? "PhotoMode" : "MixedMode";
}

std::string dumpQuestion(CopyMode mode, DumpStage stage) {
    return std::string(mode == CopyMode::Photo ? "写真モード" : "文字モード") +
           (stage == DumpStage::Unpacked ? "の圧縮前" : "の圧縮後") +
           "データをファイルに保存しますか？";
}

// The scan for the terminator stops after 16 characters, so a value that fills its field is not
// followed into whatever lies behind it.
float numberOf(const char* text) {
    return ChangeAsciiToFloat(text, static_cast<int>(strnlen(text, 16)));
}

} // namespace

// The 3 is the header in front of the packed curves, so type 4 gives 3 + 4 * 128 = 515. The 0 for
// other types serves as the refusal that compressCurves and buildCurveRecord test for.
size_t curveRecordSize(int compressType) {
    switch (compressType) {
    case 1:
    case 4:
    case 8:
        return 3 + kPackedCurveSize * static_cast<size_t>(compressType);
    default:
        return 0;
    }
}

std::vector<std::string> parseReferenceDensities(const std::string& text) {
    std::vector<std::string> values;
    if (text.size() > kReferenceFileMax) {
        return values;
    }
    size_t pos = 0;
    while (values.size() < kPoints && pos < text.size()) {
        while (pos < text.size() && text[pos] == ' ') {
            ++pos;
        }
        size_t comma = text.find(',', pos);
        // A comma is looked for first and a line end only when none is left. In "0.10, 0.25\r\n"
        // the comma at 4 ends "0.10"; the blank is skipped to 6, no comma follows, and the CR at
        // 10 ends "0.25" and the loop.
        size_t end = comma != std::string::npos ? comma : text.find_first_of("\r\n\f", pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        // Characters past the fifteenth are dropped, not carried into the next value, since pos
        // moves on from the comma. Two commas in a row give an empty value, which keeps the later
        // values at their own positions.
        values.push_back(text.substr(pos, std::min(end - pos, kValueMax)));
        if (comma == std::string::npos) {
            break;
        }
        pos = comma + 1;
    }
    return values;
}

void offerDebugDump(CopyMode mode, DumpStage stage, const std::vector<uint8_t>& bytes) {
    namespace ui = platform::ui;
    if (ui::services().messageBox(nullptr, dumpQuestion(mode, stage), kDumpCaption,
                                  ui::kMbOkCancel) != ui::kIdOk) {
        return;
    }
    char path[256] = {};
    const BOOL chosen =
        DisplayFileSaveDialog(nullptr, "data", nullptr, 0, kDataFileFilter, path, sizeof path);
    if (chosen != 1 || !path[0]) {
        return;
    }
    std::string file = path;
    // The length is tested first because size() - 5 would wrap around for a shorter name.
    if (file.size() < 5 || file.compare(file.size() - 5, 5, ".data") != 0) {
        file += ".data";
    }
    platform::os::setLastError(0);
    if (FileWrite(file.c_str(), bytes.data(), static_cast<DWORD>(bytes.size())) != bytes.size()) {
        showFileNotWritten(nullptr, lang::kStringFileNotWritten, file);
    }
}

ToneCurves::ToneCurves() : m_library("Gradix.dll"), m_generation(programScannerGeneration()) {
    if (m_library) {
        m_toCurve = m_library.symbol<ToCurveFn>("DensityTo1DCurve");
        m_compress = m_library.symbol<CompressFn>("CurveCompress");
    }
    // Both entries or neither: with only one of them, curves could be computed but not packed, or
    // the reverse. The null pointers make makeCurve and compressCurves answer false.
    if (!m_toCurve || !m_compress) {
        m_toCurve = nullptr;
        m_compress = nullptr;
    }
}

std::optional<std::string> ToneCurves::section() const {
    if (m_generation == 2 || m_generation == 3) {
        return "Density Adjustment F/W Version " + std::to_string(m_generation) + "xx";
    }
    return std::nullopt;
}

// Without a section the answer is an empty string, which readReferenceDensities and densityMax
// treat like a missing key.
std::string ToneCurves::key(const std::string& name) const {
    std::optional<std::string> s = section();
    return s ? tintoraText(s->c_str(), name) : std::string();
}

int ToneCurves::pointCount() const {
    std::optional<std::string> s = section();
    return s ? tintoraInt(s->c_str(), "PointNum", kPoints) : kPoints;
}

// Without a section the defaults of 8 here and 7 in pointCount pass the first test in
// buildCurveRecord; the build is then stopped by readReferenceDensities, which finds no keys.
int ToneCurves::compressType() const {
    std::optional<std::string> s = section();
    return s ? tintoraInt(s->c_str(), "CompressType", 8) : 8;
}

float ToneCurves::densityMax(int colour) const {
    if (!section() || colour < 0 || colour >= kColours) {
        // A maximum of 0 makes makeCurve refuse, so no curve is computed for an unknown colour or
        // without a section.
        return 0.0f;
    }
    std::string text = key(std::string("DensityMaxValue_") + kColourNames[colour]);
    if (text.empty()) {
        return kDefaultDensityMax;
    }
    return ChangeAsciiToFloat(text.c_str(), static_cast<int>(text.size()));
}

size_t ToneCurves::readNamedFile(const std::string& name, uint8_t* buffer, size_t size) const {
    std::optional<std::string> path = suiteFilePath(key(name));
    if (!path) {
        return 0;
    }
    DWORD fileSize = FileSizeGet(path->c_str());
    if (fileSize == 0) {
        return 0;
    }
    // A buffer that is too small is left untouched and the file's size is still returned. A caller
    // must therefore compare the result with the size it expects: a 300-byte file read into 256
    // bytes answers 300 and fills nothing. A null buffer makes this a plain size query.
    if (buffer && size >= fileSize &&
        FileRead(path->c_str(), buffer, static_cast<DWORD>(size)) != fileSize) {
        return 0;
    }
    return fileSize;
}

bool ToneCurves::readReferenceDensities(SCANNER_DENSITY_PARAMS& out) const {
    // The zeros leave a colour without a file empty, and they end the values below, which are
    // copied without a terminator.
    std::memset(&out, 0, sizeof out);
    bool allKeys = true;
    for (int c = 0; c < kColours; ++c) {
        std::string name = std::string("DeafultDensityValues_") + kColourNames[c];
        if (key(name).empty()) {
            allKeys = false;
            continue;
        }
        char text[kReferenceFileMax + 1] = {};
        size_t size = readNamedFile(name, reinterpret_cast<uint8_t*>(text), kReferenceFileMax);
        // A size above the limit means the file was not read into text at all. Like a missing
        // file, it leaves the colour empty without changing the answer, which depends on the keys
        // alone.
        if (size == 0 || size > kReferenceFileMax) {
            continue;
        }
        std::vector<std::string> values = parseReferenceDensities(std::string(text, size));
        for (size_t i = 0; i < values.size(); ++i) {
            std::memcpy(out.Value[c][i], values[i].data(), values[i].size());
        }
    }
    return allKeys;
}

size_t ToneCurves::readDefaultCurve(CopyMode mode, int colour, uint8_t* buffer, size_t size) const {
    if (colour < 0 || colour >= kColours) {
        return 0;
    }
    return readNamedFile(std::string("Default1DLUT_") + modeName(mode) + "_" + kColourNames[colour],
                         buffer, size);
}

size_t ToneCurves::readGrayBalance(CopyMode mode, int colour, uint8_t* buffer, size_t size) const {
    // Only cyan, magenta and yellow have a gray-balance curve; black has black generation instead.
    if (colour < 0 || colour > 2) {
        return 0;
    }
    return readNamedFile(std::string("DefaultGrayBalance_") + modeName(mode) + "_" +
                             kColourNames[colour],
                         buffer, size);
}

size_t ToneCurves::readBlackGeneration(CopyMode mode, uint8_t* buffer, size_t size) const {
    return readNamedFile(std::string("DefaultBlackGeneration_") + modeName(mode), buffer, size);
}

size_t ToneCurves::readTableTemplate(uint8_t* buffer, size_t size) const {
    return readNamedFile("Default1DTable", buffer, size);
}

bool ToneCurves::makeCurve(uint8_t* out, const uint8_t* defaultCurve, const float* measured,
                           const float* reference, int points, float maxDensity,
                           size_t defaultSize) const {
    // The count is passed on as a single byte, so 256 would arrive as 0 and is refused here. The
    // negated comparison also turns down a maximum density that is not a number.
    if (defaultSize < kCurveSize || (points & 0xFF) == 0 || !(maxDensity > 0.0f) || !out ||
        !defaultCurve || !measured || !reference || !m_toCurve) {
        return false;
    }
    return m_toCurve(static_cast<BYTE>(points), maxDensity, reference, measured, defaultCurve,
                     out) == 0;
}

bool ToneCurves::compressCurves(int type, size_t room, const uint8_t* curves, uint8_t* out) const {
    size_t needed = curveRecordSize(type);
    // room counts the packed curves alone, without the three header bytes: type 8 needs 1024.
    if (needed == 0 || room < needed - 3 || !curves || !out || !m_compress) {
        return false;
    }
    WORD errorPosition = 0;
    return m_compress(static_cast<BYTE>(type), curves, out, &errorPosition) == 0;
}

std::optional<std::vector<uint8_t>>
ToneCurves::buildCurveRecord(CopyMode mode, const SCANNER_DENSITY_PARAMS& measured,
                             bool debug) const {
    const int type = compressType();
    const size_t recordSize = curveRecordSize(type);
    const int points = pointCount();
    // Every record holds seven points a colour and 256-entry curves: other counts and curve
    // files of another size are refused rather than read past.
    if (recordSize == 0 || points != kPoints) {
        return std::nullopt;
    }
    SCANNER_DENSITY_PARAMS reference;
    // Asks only for the size of the cyan default curve, an early way out before anything is
    // computed; the loop checks the file of each colour it uses.
    if (!readReferenceDensities(reference) || readDefaultCurve(mode, 0, nullptr, 0) != kCurveSize) {
        return std::nullopt;
    }
    std::vector<uint8_t> defaultCurve(kCurveSize, 0);
    // Slots of 256 bytes. Type 8 fills 0 to 3 with the colour curves, 4 to 6 with the gray-balance
    // curves of cyan, magenta and yellow, and 7 with black generation. Type 4 has only the first
    // four, and type 1 has black in slot 0.
    std::vector<uint8_t> curves(kCurveSize * static_cast<size_t>(type), 0);

    // A one-curve table is a monochrome device's: it carries the black curve.
    const int firstColour = type == 1 ? 3 : 0;
    for (int c = firstColour; c < kColours; ++c) {
        float ref[kPoints];
        float meas[kPoints];
        for (int i = 0; i < kPoints; ++i) {
            ref[i] = numberOf(reference.Value[c][i]);
            meas[i] = numberOf(measured.Value[c][i]);
        }
        const float maxDensity = densityMax(c);
        uint8_t* slot = curves.data() + kCurveSize * static_cast<size_t>(c - firstColour);
        std::fill(defaultCurve.begin(), defaultCurve.end(), 0);
        if (readDefaultCurve(mode, c, defaultCurve.data(), defaultCurve.size()) != kCurveSize ||
            !makeCurve(slot, defaultCurve.data(), meas, ref, points, maxDensity, kCurveSize)) {
            return std::nullopt;
        }
        if (type != 8) {
            continue;
        }
        if (c < 3) {
            std::fill(defaultCurve.begin(), defaultCurve.end(), 0);
            // Computed from the same densities as the colour curve, but starting from the
            // gray-balance default; cyan lands in slot 4 and yellow in slot 6.
            uint8_t* balance = curves.data() + kCurveSize * static_cast<size_t>(c + 4);
            if (readGrayBalance(mode, c, defaultCurve.data(), defaultCurve.size()) != kCurveSize ||
                !makeCurve(balance, defaultCurve.data(), meas, ref, points, maxDensity,
                           kCurveSize)) {
                return std::nullopt;
            }
        } else if (readBlackGeneration(mode, curves.data() + kCurveSize * 7, kCurveSize) !=
                   kCurveSize) {
            // Black generation is read straight into slot 7, with no correction by makeCurve.
            return std::nullopt;
        }
    }
    if (debug) {
        offerDebugDump(mode, DumpStage::Unpacked, curves);
    }

    std::vector<uint8_t> record(recordSize, 0);
    if (!compressCurves(type, recordSize - 3, curves.data(), record.data() + 3)) {
        return std::nullopt;
    }
    record[0] = static_cast<uint8_t>(mode);
    // The length leaves out the header and goes high byte first: 1024 is 0x0400, stored as 4 and
    // 0.
    record[1] = static_cast<uint8_t>(((recordSize - 3) >> 8) & 0xFF);
    record[2] = static_cast<uint8_t>((recordSize - 3) & 0xFF);
    return record;
}

// ToneCurves asks for this once, when it is constructed; a later change of the program state
// reaches an existing object only through setGeneration.
unsigned programScannerGeneration() {
    const ProgramState& state = programState();
    return scannerGeneration(state.revision, state.target);
}

} // namespace tintora
