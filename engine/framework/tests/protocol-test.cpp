// The protocol records have one layout in C and C++ translation units.
#include <gtest/gtest.h>

#include "engine/protocol.h"

// Sums three record sizes as the C compiler sees them, for comparison with the C++ sum; C linkage
// lets the names match at link time.
extern "C" size_t engineProtocolMessageSizeC(void);

TEST(EngineProtocol, CAndCppAgreeOnLayouts) {
    EXPECT_EQ(engineProtocolMessageSizeC(),
              sizeof(ENGINE_MESSAGE) + sizeof(ENGINE_DIALOG) + sizeof(ENGINE_LIST_DEFINITION));
}

TEST(EngineProtocol, EventTextLengthsSitAfterTheirAreas) {
    ENGINE_UI_EVENT event{};
    auto* bytes = reinterpret_cast<unsigned char*>(&event);
    // On a little-endian machine the low byte, 0x44, is stored first, so finding it at 4108 shows
    // where the length starts.
    event.data.control.length = 0x11223344;
    EXPECT_EQ(bytes[4108], 0x44);
    event.data.edit.length = 0x55667788;
    EXPECT_EQ(bytes[1036], 0x88);
    event.data.layout.width[0] = 7;
    EXPECT_EQ(bytes[268], 7);
}
