// Framing of the playback link's byte stream: what a buffer's first bytes
// hold, up to lengths that fill 32 bits.
#include <gtest/gtest.h>

#include <string>

#include "messaging/ByteOrder.h"
#include "pclink/PlaybackFrame.h"

namespace lmsx::playback_frame_test {

// Feeds a table of headers to PlaybackFrame::at() and checks the kind and the whole size it
// reports. For each case it writes type and length big-endian into a zeroed 1000-byte buffer and
// passes the number of bytes said to have arrived.
TEST(PlaybackFrame, TheHeaderDecidesWhatTheBufferHolds)
{
    using Kind = PlaybackFrame::Kind;
    constexpr uint32_t kBuffer = 1000;
    struct Case {
        const char* what;
        uint32_t type;
        uint32_t length;
        uint32_t filled;
        Kind kind;
        // 64 bits wide, because the size counts the 8 header bytes too: 0xFFFFFFF8 + 8 is
        // 0x100000000, which would be 0 in 32 bits.
        uint64_t size;
    };
    // The limit is the buffer with its header: 992 + 8 = 1000 still fits, 993 + 8 = 1001 is
    // refused as soon as the header is in.
    const Case cases[] = {
        {"half a header", 1250, 0, 5, Kind::NeedMore, 8},
        {"a control message", 1250, 0, 8, Kind::Control, 8},
        {"the last control id", 1280, 0, 8, Kind::Control, 8},
        {"the first id after them", 1281, 0, 8, Kind::Upload, 8},
        {"an upload under way", 29, 500, 200, Kind::NeedMore, 508},
        {"an upload and the next header", 29, 500, 516, Kind::Upload, 508},
        {"an upload filling the buffer", 29, kBuffer - 8, kBuffer, Kind::Upload, kBuffer},
        {"one byte too long", 29, kBuffer - 7, 8, Kind::Refused, kBuffer + 1},
        {"a length that wraps with the header", 29, 0xFFFFFFF8u, 8, Kind::Refused, 0x100000000u},
        {"the largest length", 1250, 0xFFFFFFFFu, 8, Kind::Refused, 0x100000007u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes(kBuffer, '\0');
        auto* at = reinterpret_cast<uint8_t*>(bytes.data());
        storeBE32(at, c.type);
        storeBE32(at + 4, c.length);
        const PlaybackFrame frame = PlaybackFrame::at(at, c.filled, kBuffer);
        EXPECT_EQ(frame.kind, c.kind);
        EXPECT_EQ(frame.size, c.size);
    }
}

}  // namespace lmsx::playback_frame_test
