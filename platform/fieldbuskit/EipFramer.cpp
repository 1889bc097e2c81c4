/*
 * Gathers header and data in one buffer, so a frame split over several receives ends up
 * contiguous; any final status stops intake until reset().
 */
#include "fieldbuskit/EipFramer.h"

#include <algorithm>
#include <cstring>

size_t EipFramer::expectedSize() const
{
    if (filled_ < kHeaderSize) {
        return kHeaderSize;
    }
    return kHeaderSize + size_t(buffer_[2] | (buffer_[3] << 8));
}

size_t EipFramer::take(const uint8_t* data, size_t count)
{
    size_t used = 0;
    while (used < count && status_ == EipFrameStatus::kPartial) {
        const size_t want = std::min(expectedSize() - filled_, count - used);
        std::memcpy(buffer_ + filled_, data + used, want);
        filled_ += want;
        used += want;
        // Checked once the header is in and before data is copied, so buffer_ cannot overrun;
        // length 0 completes at 24 bytes.
        if (filled_ >= kHeaderSize && expectedSize() > sizeof buffer_) {
            status_ = EipFrameStatus::kTooLong;
        } else if (filled_ == expectedSize()) {
            status_ = EipFrameStatus::kComplete;
        }
    }
    return used;
}

void EipFramer::reset()
{
    filled_ = 0;
    status_ = EipFrameStatus::kPartial;
}
