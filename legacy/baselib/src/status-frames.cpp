// The binary status frames and the reply-form test.
#include "status-frames.h"

#include "baselib/baselib.h"

namespace baselib {
namespace {

constexpr unsigned char kFrameStart = 0x3C; // "<"
constexpr std::size_t kFrameHead = 4;       // "<", two bytes, the length byte
constexpr std::size_t kItemSize = 3;

// The cast keeps bytes of 0x80 and above positive. With a signed char, 0xF0 would come out as -16
// and spoil both the frame length and the code.
unsigned char byteAt(std::string_view data, std::size_t i) {
    return static_cast<unsigned char>(data[i]);
}

portsupport::shared::ParsedStatusBlock frameBlock(uint32_t kind, uint32_t code) {
    return {kind, 1, {{1, code, {}, false}}};
}

} // namespace

int responseKind(std::string_view data) {
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data.substr(i, 4) == "@PJL")
            return STATUS_REPLY_PJL;
        // A "<" in the last byte has nothing behind it to test, so the bound is checked before the
        // second byte is read.
        if (byteAt(data, i) == kFrameStart && i + 1 < data.size() &&
            (byteAt(data, i + 1) == 0x1D || byteAt(data, i + 1) == 0x1C))
            return STATUS_REPLY_BINARY;
    }
    return STATUS_REPLY_NONE;
}

portsupport::shared::ParsedStatusReply parseStatusFrames(std::string_view data) {
    portsupport::shared::ParsedStatusReply reply;
    std::size_t pos = 0;
    // pos never passes the end of data, so this unsigned difference cannot wrap round.
    while (data.size() - pos >= kFrameHead) {
        if (byteAt(data, pos) != kFrameStart) {
            ++pos;
            continue;
        }
        // The length byte leaves out the four head bytes: 03 gives a frame of 4 + 3 = 7 bytes.
        // Even a length of 0 moves pos on by 4, so the loop ends.
        const std::size_t frameSize = kFrameHead + byteAt(data, pos + 3);
        if (frameSize > data.size() - pos)
            break;
        const std::string_view frame = data.substr(pos, frameSize);
        if (frame.size() >= 7 &&
            frame.substr(0, 5) == std::string_view("\x3C\x1D\x13\x03\x44", 5)) {
            reply.blocks.push_back(
                frameBlock(STATUS_KIND_CODE_FRAME, byteAt(frame, 5) * 256u + byteAt(frame, 6)));
        } else if (frame.substr(0, 3) == std::string_view("\x3C\x1D\x11", 3)) {
            bool haveCode = false;
            // i advances only while a whole item is left, so one or two odd bytes at the end of
            // the frame are ignored.
            for (std::size_t i = kFrameHead; frame.size() - i >= kItemSize; i += kItemSize) {
                if (frame[i] == 'A' && !haveCode) {
                    haveCode = true;
                    reply.blocks.push_back(
                        frameBlock(STATUS_KIND_ITEM_FRAME,
                                   byteAt(frame, i + 1) * 256u + byteAt(frame, i + 2)));
                } else if (frame[i] == 'C') {
                    ++reply.pages;
                }
            }
        }
        pos += frameSize;
    }
    return reply;
}

} // namespace baselib
