// Frames of the Kestrel head link.
#include "sensorhw/HeadLinkParser.h"

namespace sensorhw {

size_t HeadLinkParser::expectedLength() const
{
    // This test comes first because table data may hold any value: a leading 0x25 there is data,
    // not a query.
    if (tableFramesLeft_ > 0 || boardMode_) {
        return 4;
    }
    if (bytes_[0] == kQuery || bytes_[0] == kImagerRead) {
        return 2;
    }
    // Head registers 12-15 do not exist: that address starts a table load.
    if (bytes_[0] == kFpgaWrite && count_ >= 2 && bytes_[1] >= kFirstTable && bytes_[1] < kFirstTable + 4) {
        // For example, 0x05 0x0D starts the load of table 1 and ends after one more byte.
        return 3;
    }
    return 4;
}

std::optional<HeadLinkFrame> HeadLinkParser::feed(uint8_t byte)
{
    bytes_[count_++] = byte;
    // No frame is shorter than two bytes, and expectedLength() is at most 4, so count_ never runs
    // past bytes_.
    if (count_ < 2 || count_ < expectedLength()) {
        return std::nullopt;
    }
    HeadLinkFrame frame{};
    frame.length = static_cast<uint8_t>(count_);
    for (size_t i = 0; i < count_; ++i) {
        frame.bytes[i] = bytes_[i];
    }
    count_ = 0;
    if (boardMode_) {
        frame.kind = HeadLinkFrame::BoardWrite;
        return frame;
    }
    if (tableFramesLeft_ > 0) {
        --tableFramesLeft_;
        frame.kind = HeadLinkFrame::TableData;
        return frame;
    }
    switch (frame.bytes[0]) {
    case kQuery:
        frame.kind = HeadLinkFrame::Query;
        break;
    case kImagerRead:
        frame.kind = HeadLinkFrame::ImagerRead;
        break;
    case kFpgaWrite:
        if (frame.length == 3) {
            frame.kind = HeadLinkFrame::TableStart;
            // The next 64 frames, 256 bytes, are taken as data whatever they start with.
            tableFramesLeft_ = kTableFrames;
        } else {
            frame.kind = HeadLinkFrame::FpgaWrite;
        }
        break;
    case kImagerWrite:
        frame.kind = HeadLinkFrame::ImagerWrite;
        break;
    case kLattice:
        frame.kind = HeadLinkFrame::Lattice;
        break;
    default:
        frame.kind = HeadLinkFrame::BoardWrite;
        break;
    }
    return frame;
}

void HeadLinkParser::reset()
{
    count_ = 0;
    tableFramesLeft_ = 0;
}

void HeadLinkParser::setBoardMode(bool on)
{
    // Setting the mode it already has keeps a partial frame and a table load; a change drops both,
    // so no table load is pending in board mode.
    if (on != boardMode_) {
        reset();
        boardMode_ = on;
    }
}

}  // namespace sensorhw
