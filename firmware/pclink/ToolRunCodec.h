#pragma once
// The byte codec of the one-shot tool runs: readers and writers over a
// request's byte array or a reply buffer, each advancing a cursor the caller
// holds, and the two region records a request may carry. Integers are read
// and written most significant byte first, floats are read that way but
// written least significant byte first (the PC's reader expects the two
// orders side by side). The caller checks the buffer's length against its
// layout before reading.
#include <cstdint>

#include "script/ScriptRecords.h"

namespace lmsx {
class AreaROI;
class Ribbon;
class ROIData;
}  // namespace lmsx

namespace lmsx::pclink {

unsigned char readByte(const unsigned char* buffer, int& cursor);
int32_t readLong(const unsigned char* buffer, int& cursor);
float readFloat(const unsigned char* buffer, int& cursor);
// 16 and 32 bits, least significant byte first.
uint16_t readShortLE(const unsigned char* buffer, int& cursor);
uint32_t readLongLE(const unsigned char* buffer, int& cursor);

void writeLong(unsigned char* buffer, int& cursor, int32_t value);
void writeFloat(unsigned char* buffer, int& cursor, float value);
// x then y, each narrowed to single precision.
void writePoint(unsigned char* buffer, int& cursor, const Point& point);
// 16 bits, least significant byte first (the list lengths and counts of the
// line-tool replies).
void writeShortLE(unsigned char* buffer, int& cursor, uint16_t value);

// 32 bits, least significant byte first.
void writeLongLE(unsigned char* buffer, int& cursor, uint32_t value);

// Bytes of one area-region record and of one ribbon record.
constexpr int kAreaRoiRecordSize = 32;
constexpr int kRibbonRecordSize = 64;

// One area-region record: shape 0 a rotated rectangle, any other an ellipse
// whose first semi-axis is the larger. The caller owns the result.
AreaROI* readAreaROI(const unsigned char* buffer, int& cursor);
// One ribbon record: type 1 linear, any other circular. The caller owns the
// result.
Ribbon* readRibbon(const unsigned char* buffer, int& cursor);

// One region-list entry in either form: the shape and the four integers and
// three floats of the rasteriser's rectangle record (upper-left x and y,
// lower-right x and y, pivot x and y, angle in degrees) or ellipse record
// (centre x and y, full x and y axes, the same three floats).
struct RegionEntry {
    bool ellipse = false;
    int32_t integers[4] = {};
    float floats[3] = {};
};
// The first entry of a list defines the region; every later one is a mask
// removed from it.
void addRegionEntry(ROIData& region, const RegionEntry& entry, bool first);

// Bytes of one region-list entry of the byte form: the shape (0 rectangle,
// any other ellipse), four 16-bit integers and three floats, all least
// significant byte first; a rectangle's integers are signed, an ellipse's
// unsigned.
constexpr int kRegionEntrySize = 21;
// Reads `count` entries into the region: the first defines it, each later
// one is a mask removed from it.
void readRegionEntries(const unsigned char* buffer, int& cursor, int count, ROIData& region);

}  // namespace lmsx::pclink
