// The density curves of one copy mode: the tone-curve library Gradix (loaded by name) turns the
// scanner's measured densities into corrected 256-entry curves and packs them; everything else
// (reference and maximum densities, default curves, the packing type, the table template) comes
// from Tintora.ini and the files it names, in the section of the scanner's firmware generation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "devora/devora.h"
#include "platform/os/loader.h"

namespace tintora {

// Copy modes, numbered as the records carry them.
enum class CopyMode : uint8_t { Photo = 6, Mixed = 7 };

// Colours in the order of every record: cyan, magenta, yellow, black.
inline constexpr int kColours = 4;
inline constexpr int kPoints = 7;
inline constexpr size_t kCurveSize = 256;
inline constexpr size_t kPackedCurveSize = 128;

// The size of a curve record (mode byte, 16-bit big-endian length, packed curves) for a packing
// type: 131, 515 or 1027; 0 for a type other than 1, 4 and 8.
size_t curveRecordSize(int compressType);

// The reference densities of a default file: up to seven decimal values separated by ",", each
// at most 15 characters; leading blanks are skipped; the last value ends at CR, LF or a form
// feed. No values for a text of more than 127 bytes.
std::vector<std::string> parseReferenceDensities(const std::string& text);

// The file dialogs' filter of table and dump files.
inline constexpr const char* kDataFileFilter = "data Files (*.data)|*.data||";

// Offered before a mode's curves are packed and before its packed record is used, when
// Tintora.ini asks for debug dumps: saves the bytes to a file the user chooses (the question is
// asked in the user's own words).
enum class DumpStage { Unpacked, Packed };
void offerDebugDump(CopyMode mode, DumpStage stage, const std::vector<uint8_t>& bytes);

class ToneCurves {
public:
    // Binds Gradix.dll's DensityTo1DCurve and CurveCompress; both stay unbound when the library
    // or an entry is missing (every build then fails).
    ToneCurves();
    ToneCurves(const ToneCurves&) = delete;
    ToneCurves& operator=(const ToneCurves&) = delete;

    bool bound() const { return m_toCurve && m_compress; }

    // The scanner generation whose section is read (2 and 3 have one); the program's revision
    // decides it by default.
    void setGeneration(unsigned generation) { m_generation = generation; }
    unsigned generation() const { return m_generation; }
    // "Density Adjustment F/W Version 2xx" or "... 3xx"; nothing for another generation.
    std::optional<std::string> section() const;

    int pointCount() const;   // PointNum, default 7
    int compressType() const; // CompressType, default 8
    float
    densityMax(int colour) const; // DensityMaxValue_<colour>: 1.3 when missing; 0 without a section
    // The reference densities of the four colours; false unless all four keys are present. A
    // missing file leaves its colour's values empty.
    bool readReferenceDensities(SCANNER_DENSITY_PARAMS& out) const;
    // A default file read whole: its size (0 when the key or the file is missing); the bytes
    // go into buffer only when buffer is given and holds at least that many.
    size_t readDefaultCurve(CopyMode mode, int colour, uint8_t* buffer, size_t size) const;
    size_t readGrayBalance(CopyMode mode, int colour, uint8_t* buffer, size_t size) const;
    size_t readBlackGeneration(CopyMode mode, uint8_t* buffer, size_t size) const;
    size_t readTableTemplate(uint8_t* buffer, size_t size) const;

    // One corrected curve: true when every argument is usable and DensityTo1DCurve answers 0.
    bool makeCurve(uint8_t* out, const uint8_t* defaultCurve, const float* measured,
                   const float* reference, int points, float maxDensity, size_t defaultSize) const;
    // Packs type curves into out (room bytes): true when the room suffices and CurveCompress
    // answers 0.
    bool compressCurves(int type, size_t room, const uint8_t* curves, uint8_t* out) const;

    // Builds the curve record of a mode from the device's measured densities. The record's
    // length (131, 515 or 1027), or nothing when it cannot be built.
    std::optional<std::vector<uint8_t>>
    buildCurveRecord(CopyMode mode, const SCANNER_DENSITY_PARAMS& measured, bool debug) const;

private:
    size_t readNamedFile(const std::string& key, uint8_t* buffer, size_t size) const;
    std::string key(const std::string& name) const;

    platform::os::Module m_library;
    using ToCurveFn = DWORD (*)(BYTE, float, const float*, const float*, const BYTE*, BYTE*);
    using CompressFn = DWORD (*)(BYTE, const BYTE*, BYTE*, WORD*);
    ToCurveFn m_toCurve = nullptr;
    CompressFn m_compress = nullptr;
    unsigned m_generation = 0;
};

// The generation the program's revision and target name give.
unsigned programScannerGeneration();

} // namespace tintora
