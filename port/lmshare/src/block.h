// The byte layout of the shared-information block, a contract with the printer driver's
// language monitor kept byte for byte: little-endian 32-bit words, NUL-terminated texts in
// fixed fields.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "lmshare/lmshare.h"

namespace lmshare {

inline constexpr uint32_t kCodeSlots = 255;   // words of each status-code area
inline constexpr uint32_t kCounterSlots = 32; // one use counter per presence bit

struct Block {
    uint32_t size;                         // always LMSHARE_BLOCK_SIZE; signature of a block
    char warningCheckMode[16];             // at most 15 characters
    uint32_t monitorWord1;                 // monitor: bit 0 reported first
    uint32_t monitorWord2;                 // monitor: bit 0 while it works with the port
    uint32_t presenceBits;                 // applications present on the port
    uint32_t useCounters[kCounterSlots];   // uses per presence bit
    uint32_t operationBits;                // applications working with the port
    uint32_t printerStatus[3];             // set by applications for the monitor
    uint32_t statusCodes[kCodeSlots];      // set by applications
    uint32_t statusCodeCount;              // monitor: codes in statusCodes (at most 255)
    char deviceId[1024];                   // at most 1023 characters
    char printDocName[256];                // monitor: document being printed
    char printDeviceId[1024];              // monitor: device ID of the job being printed
    uint32_t warningDisplayApExists;       // 0/1
    uint32_t warningDisplayApCount;        // warning display applications
    uint32_t warningDisplayExists;         // 0/1
    uint32_t warningStatusChangeFix;       // 0/1
    uint32_t warningDisplayClose;          // 0/1
    uint32_t warningDisplayCloseValue1;    //
    uint32_t warningDisplayCloseValue2;    //
    uint32_t warningDisplayRequest;        // monitor: non-zero = requested
    uint32_t warningStatusChangeRequest;   // monitor
    uint32_t warningRequestValue1;         // monitor
    uint32_t warningRequestValue2;         // monitor
    uint32_t warningDisplayCancel;         // monitor: non-zero = cancelled
    uint32_t warningDisplayApCloseRequest; // monitor
    uint32_t warningNoticeRequest;         // 0/1
    uint32_t warningNoticeExists;          // 0/1
    uint32_t warningNoticeResult;          //
    uint32_t warningCodes[kCodeSlots];     // monitor: warning print status codes
    uint32_t warningCodeCount;             // monitor: codes in warningCodes (at most 255)
    uint32_t jobTransferStart;             //
    uint32_t comMemAccessCount;            //
    char devicePassword[32];               // at most 31 characters
};

static_assert(std::endian::native == std::endian::little);
static_assert(std::is_standard_layout_v<Block> && std::is_trivially_copyable_v<Block>);
static_assert(sizeof(Block) == LMSHARE_BLOCK_SIZE);
static_assert(offsetof(Block, size) == 0);
static_assert(offsetof(Block, warningCheckMode) == 4);
static_assert(offsetof(Block, monitorWord1) == 20);
static_assert(offsetof(Block, monitorWord2) == 24);
static_assert(offsetof(Block, presenceBits) == 28);
static_assert(offsetof(Block, useCounters) == 32);
static_assert(offsetof(Block, operationBits) == 160);
static_assert(offsetof(Block, printerStatus) == 164);
static_assert(offsetof(Block, statusCodes) == 176);
static_assert(offsetof(Block, statusCodeCount) == 1196);
static_assert(offsetof(Block, deviceId) == 1200);
static_assert(offsetof(Block, printDocName) == 2224);
static_assert(offsetof(Block, printDeviceId) == 2480);
static_assert(offsetof(Block, warningDisplayApExists) == 3504);
static_assert(offsetof(Block, warningDisplayApCount) == 3508);
static_assert(offsetof(Block, warningDisplayExists) == 3512);
static_assert(offsetof(Block, warningStatusChangeFix) == 3516);
static_assert(offsetof(Block, warningDisplayClose) == 3520);
static_assert(offsetof(Block, warningDisplayCloseValue1) == 3524);
static_assert(offsetof(Block, warningDisplayCloseValue2) == 3528);
static_assert(offsetof(Block, warningDisplayRequest) == 3532);
static_assert(offsetof(Block, warningStatusChangeRequest) == 3536);
static_assert(offsetof(Block, warningRequestValue1) == 3540);
static_assert(offsetof(Block, warningRequestValue2) == 3544);
static_assert(offsetof(Block, warningDisplayCancel) == 3548);
static_assert(offsetof(Block, warningDisplayApCloseRequest) == 3552);
static_assert(offsetof(Block, warningNoticeRequest) == 3556);
static_assert(offsetof(Block, warningNoticeExists) == 3560);
static_assert(offsetof(Block, warningNoticeResult) == 3564);
static_assert(offsetof(Block, warningCodes) == 3568);
static_assert(offsetof(Block, warningCodeCount) == 4588);
static_assert(offsetof(Block, jobTransferStart) == 4592);
static_assert(offsetof(Block, comMemAccessCount) == 4596);
static_assert(offsetof(Block, devicePassword) == 4600);

// A count word the monitor writes, clamped to the words of its area.
inline uint32_t clampedCount(uint32_t count) {
    return count < kCodeSlots ? count : kCodeSlots;
}

} // namespace lmshare
