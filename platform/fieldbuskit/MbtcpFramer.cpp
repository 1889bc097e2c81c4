/*
 * Collects one frame at a time in a fixed buffer and stops copying at that frame's end, so bytes
 * of the next frame stay with the caller.
 */
#include "fieldbuskit/MbtcpFramer.h"

#include <algorithm>
#include <cstring>

size_t MbtcpFramer::expectedSize() const
{
    if (filled_ < 6) {
        return kHeaderSize;
    }
    return 6 + mbtcpReadBig16(buffer_ + 4);
}

size_t MbtcpFramer::take(const uint8_t* data, size_t count)
{
    size_t used = 0;
    while (used < count && status_ == MbtcpFrameStatus::kPartial) {
        const size_t want = std::min(expectedSize() - filled_, count - used);
        std::memcpy(buffer_ + filled_, data + used, want);
        filled_ += want;
        used += want;
        // The length is checked as soon as bytes 4 and 5 are in, before it sets a copy size: 6 +
        // 254 = 260 bytes is all buffer_ holds.
        if (filled_ >= 6) {
            const size_t length = mbtcpReadBig16(buffer_ + 4);
            if (mbtcpReadBig16(buffer_ + 2) != 0 || length < kMinLength || length > kMaxLength) {
                status_ = MbtcpFrameStatus::kBadHeader;
                break;
            }
        }
        if (filled_ == expectedSize()) {
            status_ = MbtcpFrameStatus::kComplete;
        }
    }
    return used;
}

void MbtcpFramer::reset()
{
    filled_ = 0;
    status_ = MbtcpFrameStatus::kPartial;
}
