// Error texts, hexadecimal dumps, module versions, integer sorting and searching, and the CRC.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "copy-out.h"
#include "platform/os/export-guard.h"
#include "platform/os/lasterror.h"
#include "tools/diagnostics.h"

namespace tools {
namespace {

// Quicksort of values[lo..hi], both ends included, with the first value as pivot. After each step
// of the scan, lo + 1 to j holds the values that belong before the pivot. For 3, 1, 2 ascending, j
// ends at 2 and the last swap gives 2, 1, 3 with the pivot in its final place.
void sortRange(int* values, long lo, long hi, bool ascending) {
    while (lo < hi) {
        const int pivot = values[lo];
        long j = lo;
        for (long i = lo + 1; i <= hi; ++i) {
            // The comparison is strict, so values equal to the pivot stay on its right side in
            // either direction.
            if (ascending ? values[i] < pivot : values[i] > pivot) {
                ++j;
                std::swap(values[i], values[j]);
            }
        }
        std::swap(values[lo], values[j]);
        // The smaller side recursively, the larger one in this loop: the depth stays logarithmic.
        if (j - lo < hi - j) {
            sortRange(values, lo, j - 1, ascending);
            lo = j + 1;
        } else {
            sortRange(values, j + 1, hi, ascending);
            hi = j - 1;
        }
    }
}

// Halves the range low..high until a match or an empty range; the values must already be sorted in
// the direction that ascending names. Among duplicates it returns whichever it meets first: for 5,
// 5, 5 that is index 1.
int search(const int* values, int count, int value, bool ascending) {
    if (!values || count <= 0) {
        return -1;
    }
    int low = 0;
    int high = count - 1;
    while (low <= high) {
        // Written as an offset from low so that the sum cannot overflow an int.
        const int middle = low + (high - low) / 2;
        const int v = values[middle];
        if (v == value) {
            return middle;
        }
        if (ascending ? value < v : value > v) {
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    return -1;
}

// The two lookup tables of CalculateCRC, so that it can work a byte at a time instead of a bit at
// a time.
struct CrcTables {
    std::array<uint8_t, 256> reversed{};
    std::array<uint16_t, 256> crc{};
    CrcTables() {
        for (unsigned i = 0; i < 256; ++i) {
            uint8_t r = 0;
            for (unsigned bit = 0; bit < 8; ++bit) {
                if (i & (1u << bit)) {
                    // Mirrors the byte's bits: 0x01 becomes 0x80 and 0x03 becomes 0xC0.
                    r = static_cast<uint8_t>(r | (0x80u >> bit));
                }
            }
            reversed[i] = r;
            uint16_t v = static_cast<uint16_t>(i << 8);
            for (int step = 0; step < 8; ++step) {
                // Shifts the byte out of the top of a 16-bit register, folding in the polynomial
                // 0x1021 whenever a set bit leaves. For i = 1 the bit reaches the top after seven
                // shifts and the eighth leaves 0x1021.
                v = static_cast<uint16_t>((v & 0x8000u) ? (v << 1) ^ 0x1021u : (v << 1));
            }
            crc[i] = v;
        }
    }
};

} // namespace
} // namespace tools

using platform::os::guarded;
using platform::os::kResultOnly;

// Returns the length of the message, or outSize when it was cut. The two cannot be confused, as a
// whole message has at most outSize - 1 characters: ten characters into a buffer of 5 copy 4 and
// return 5.
SUITE_API int GetLastErrorString(DWORD errorCode, char* out, int outSize) {
    return guarded(kResultOnly, 0, [&]() -> int {
        if (!out || outSize <= 0) {
            return 0;
        }
        std::memset(out, 0, static_cast<size_t>(outSize));
        const char* text = platform::os::errorText(errorCode);
        const std::string_view message = text ? text : "";
        const size_t copied = tools::copyCut(message, out, static_cast<size_t>(outSize));
        return copied < message.size() ? outSize : static_cast<int>(copied);
    });
}

SUITE_API int GetLastErrorStringEx(char* out, int outSize) {
    // The code is read before the formatting starts, so nothing done there can change it.
    return GetLastErrorString(platform::os::lastError(), out, outSize);
}

SUITE_API DWORD GetSizeOfBinDataDumpFile(DWORD dataLen, DWORD bytesPerRow) {
    if (bytesPerRow == 0) {
        return 0;
    }
    const uint64_t perRow = bytesPerRow;
    // Rounds up, so 17 bytes at 16 per row take 2 rows.
    const uint64_t rows = (static_cast<uint64_t>(dataLen) + perRow - 1) / perRow;
    // The announced size: header, rule and rows at 3 * bytesPerRow + 8 bytes each.
    const uint64_t announced = (3 * perRow + 8) * (2 + rows);
    // The text can need more than that: the rule is one byte longer than a row, a full last row
    // leaves no room for the NUL, and a row's "%04x" offset grows a digit at each of 0x10000,
    // 0x100000, ... So the size is never below the text and its NUL.
    uint64_t text = (6 + 3 * perRow + 2) + (3 * perRow + 7 + 2) + rows * (4 + 2 + 2) +
                    3 * static_cast<uint64_t>(dataLen);
    // Adds one byte per row whose offset has reached the threshold. At 16 bytes per row the first
    // such row for 0x10000 is row 4096, so 4097 rows add one byte. The 64-bit counter lets the
    // shift pass 0xFFFFFFFF and end the loop.
    for (uint64_t threshold = 0x10000; threshold <= 0xFFFFFFFFu; threshold <<= 4) {
        const uint64_t firstLongRow = (threshold + perRow - 1) / perRow;
        if (rows > firstLongRow) {
            text += rows - firstLongRow;
        }
    }
    // For 16 bytes at 16 per row the announced size is 168 but the text takes 169, so the result
    // is 170; for 17 bytes the announced 224 wins over 181.
    const uint64_t size = std::max(announced, text + 1);
    return size > 0xFFFFFFFFu ? 0 : static_cast<DWORD>(size);
}

SUITE_API int CreateBinDataDumpFile(const void* data, DWORD dataLen, char* out, DWORD outSize,
                                    DWORD bytesPerRow) {
    return guarded(kResultOnly, 0, [&]() -> int {
        if (!data || dataLen == 0 || !out || outSize == 0 || bytesPerRow == 0) {
            return 0;
        }
        const DWORD needed = GetSizeOfBinDataDumpFile(dataLen, bytesPerRow);
        // A size of 0 means the dump does not fit 32 bits. Passing this test also bounds dataLen
        // and bytesPerRow well enough that offset cannot wrap in the row loop.
        if (needed == 0 || outSize < needed) {
            return 0;
        }
        std::memset(out, 0, outSize);
        std::string text = "Addr +";
        char cell[24];
        for (DWORD column = 0; column < bytesPerRow; ++column) {
            // Column numbers start again at 00 after ff, which keeps each heading two digits wide
            // like the cells below it.
            std::snprintf(cell, sizeof cell, " %02x", static_cast<unsigned>(column & 0xFF));
            text += cell;
        }
        text += "\r\n";
        text.append(3 * static_cast<size_t>(bytesPerRow) + 7, '-');
        text += "\r\n";
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (DWORD offset = 0; offset < dataLen; offset += bytesPerRow) {
            std::snprintf(cell, sizeof cell, "%04x :", static_cast<unsigned>(offset));
            text += cell;
            for (DWORD i = offset; i < dataLen && i - offset < bytesPerRow; ++i) {
                std::snprintf(cell, sizeof cell, " %02x", bytes[i]);
                text += cell;
            }
            text += "\r\n";
        }
        std::memcpy(out, text.data(), std::min<size_t>(text.size(), outSize - 1));
        // The count leaves out the NUL, which the zero-fill above supplied.
        return static_cast<int>(text.size());
    });
}

SUITE_API int GetModuleVersion(const char* /*fileName*/, char* out) {
    return out ? 1 : 0;
}

SUITE_API void QuickSort(int* values, int count, BOOL ascending) {
    if (!values || count < 2) {
        return;
    }
    tools::sortRange(values, 0, count - 1, ascending != 0);
}

SUITE_API int BinarySearch(const int* values, int count, int value) {
    return tools::search(values, count, value, true);
}

SUITE_API int BinarySearchDSC(const int* values, int count, int value) {
    return tools::search(values, count, value, false);
}

SUITE_API int CalculateCRC(const void* data, DWORD len) {
    if (!data) {
        return 0;
    }
    // Built once, on the first call with data, and shared by later calls.
    static const tools::CrcTables tables;
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint32_t crc = 0;
    for (DWORD i = 0; i < len; ++i) {
        // Each byte enters mirrored at the low end while the byte pushed out at the top selects
        // the table entry to fold in. No zero bytes are appended at the end, so the last two bytes
        // are shifted in without a full reduction. The bytes 80 00 00 give 0x0001, 0x0100 and then
        // 0x1021.
        crc = (((crc << 8) | tables.reversed[bytes[i]]) ^ tables.crc[(crc >> 8) & 0xFFu]) & 0xFFFFu;
    }
    return static_cast<int>(crc);
}
