/*
 * Turns the bytes of a tool-run request into numbers, region records and ROI or ribbon objects,
 * and numbers back into reply bytes. The basic readers and writers move the caller's cursor past
 * what they handled, so the record readers are plain sequences of calls whose order is the wire
 * layout. No function here checks a length; the caller must have done so. Byte order differs by
 * record: area and ribbon records are read most significant byte first, region-list entries least
 * significant byte first.
 */
#include "pclink/ToolRunCodec.h"

#include <cstring>
#include <type_traits>

#include "runtime/rootwork/ROIData.h"
#include "vision/ImageProcessing/ROI/CircularRibbon.h"
#include "vision/ImageProcessing/ROI/EllipticalROI.h"
#include "vision/ImageProcessing/ROI/LinearRibbon.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"
#include "vision/Math/CartesianEllipse.h"

namespace lmsx::pclink {

namespace {

// Applied to the rotation of area records only; region-list angles are handed on in degrees.
constexpr float kDegreesToRadians = 0.017453292f;

// Each byte is widened to 32 unsigned bits before its shift, since a byte of 128 or more shifted
// by 24 as a signed int would overflow. Bytes 00 00 01 02 give 258.
uint32_t readBigEndian32(const unsigned char* buffer, int& cursor)
{
    const unsigned char* at = buffer + cursor;
    cursor += 4;
    return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | uint32_t{at[3]};
}

float readFloatLE(const unsigned char* buffer, int& cursor)
{
    // The bit pattern is copied with memcpy because reading a float through an integer pointer is
    // undefined in C++. Bytes 00 00 80 3F give 1.0.
    const uint32_t bits = readLongLE(buffer, cursor);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The shared layout of the rasteriser's two shape records.
template <typename Shape>
Shape shapeOf(const RegionEntry& entry)
{
    Shape shape;
    int32_t* fields[4];
    // Only the branch for the record at hand is compiled, so neither record needs the other's
    // field names. The pointer order fixes which of the entry's four integers lands in which
    // field.
    if constexpr (std::is_same_v<Shape, ROIData::RECTANGLE>) {
        fields[0] = &shape.left, fields[1] = &shape.top, fields[2] = &shape.right, fields[3] = &shape.bottom;
    } else {
        fields[0] = &shape.center_x, fields[1] = &shape.center_y, fields[2] = &shape.width, fields[3] = &shape.height;
    }
    for (int i = 0; i < 4; ++i) {
        *fields[i] = entry.integers[i];
    }
    shape.pivot_x = entry.floats[0];
    shape.pivot_y = entry.floats[1];
    shape.angle = entry.floats[2];
    return shape;
}

}  // namespace

unsigned char readByte(const unsigned char* buffer, int& cursor) { return buffer[cursor++]; }

uint16_t readShortLE(const unsigned char* buffer, int& cursor)
{
    const auto value = static_cast<uint16_t>(buffer[cursor] | (buffer[cursor + 1] << 8));
    cursor += 2;
    return value;
}

uint32_t readLongLE(const unsigned char* buffer, int& cursor)
{
    uint32_t value = 0;
    // Starts at the last byte, which is the most significant, and shifts it up as the others
    // follow: 78 56 34 12 gives 0x12345678.
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | buffer[cursor + i];
    }
    cursor += 4;
    return value;
}

// The cast keeps the bit pattern, so FF FF FF FE reads as -2.
int32_t readLong(const unsigned char* buffer, int& cursor)
{
    return static_cast<int32_t>(readBigEndian32(buffer, cursor));
}

float readFloat(const unsigned char* buffer, int& cursor)
{
    const uint32_t bits = readBigEndian32(buffer, cursor);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Working on the unsigned pattern makes negative values come out in two's complement; readLong
// reads back exactly what was written.
void writeLong(unsigned char* buffer, int& cursor, int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8) {
        buffer[cursor++] = static_cast<unsigned char>(bits >> shift);
    }
}

// 1.0 goes out as 00 00 80 3F. readFloat expects the opposite order and cannot read this back;
// readFloatLE can.
void writeFloat(unsigned char* buffer, int& cursor, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    writeLongLE(buffer, cursor, bits);
}

void writePoint(unsigned char* buffer, int& cursor, const Point& point)
{
    writeFloat(buffer, cursor, static_cast<float>(point.x));
    writeFloat(buffer, cursor, static_cast<float>(point.y));
}

void writeShortLE(unsigned char* buffer, int& cursor, uint16_t value)
{
    buffer[cursor++] = static_cast<unsigned char>(value);
    buffer[cursor++] = static_cast<unsigned char>(value >> 8);
}

void writeLongLE(unsigned char* buffer, int& cursor, uint32_t value)
{
    for (int shift = 0; shift <= 24; shift += 8) {
        buffer[cursor++] = static_cast<unsigned char>(value >> shift);
    }
}

// The record's type selects the overload of SetROI or AddMask, so each shape needs its own local
// record.
void addRegionEntry(ROIData& region, const RegionEntry& entry, bool first)
{
    if (entry.ellipse) {
        ROIData::ELLIPSE ellipse = shapeOf<ROIData::ELLIPSE>(entry);
        first ? region.SetROI(&ellipse) : region.AddMask(&ellipse);
    } else {
        ROIData::RECTANGLE rectangle = shapeOf<ROIData::RECTANGLE>(entry);
        first ? region.SetROI(&rectangle) : region.AddMask(&rectangle);
    }
}

// An entry takes 1 + 4 * 2 + 3 * 4 = 21 bytes, which must stay equal to kRegionEntrySize. A count
// of 0 or less reads nothing and leaves the region as it was.
void readRegionEntries(const unsigned char* buffer, int& cursor, int count, ROIData& region)
{
    for (int index = 0; index < count; ++index) {
        RegionEntry entry;
        entry.ellipse = readByte(buffer, cursor) != 0;
        for (int32_t& value : entry.integers) {
            const uint16_t raw = readShortLE(buffer, cursor);
            // The raw value FFFF becomes 65535 for an ellipse but -1 for a rectangle, whose
            // corners may be negative.
            value = entry.ellipse ? raw : static_cast<int16_t>(raw);
        }
        for (float& value : entry.floats) {
            value = readFloatLE(buffer, cursor);
        }
        addRegionEntry(region, entry, index == 0);
    }
}

AreaROI* readAreaROI(const unsigned char* buffer, int& cursor)
{
    const int32_t shape = readLong(buffer, cursor);
    const int32_t a = readLong(buffer, cursor);
    const int32_t b = readLong(buffer, cursor);
    const int32_t c = readLong(buffer, cursor);
    const int32_t d = readLong(buffer, cursor);
    // Passes over eight bytes that are not used here, so that the rotation is read at offset 28
    // and the record ends at 32.
    cursor += 8;
    float rotation = readFloat(buffer, cursor);
    if (shape == 0) {
        return new RectangularROI(FloatCartesianPoint(static_cast<float>(a), static_cast<float>(b)),
                                  FloatCartesianPoint(static_cast<float>(c), static_cast<float>(d)),
                                  rotation * kDegreesToRadians);
    }
    // For an ellipse, c and d are full axes, while the ellipse object takes halves.
    float semiX = static_cast<float>(c) / 2.0f;
    float semiY = static_cast<float>(d) / 2.0f;
    if (semiY > semiX) {
        // The ellipse record wants the larger semi-axis first; turning the
        // ellipse a quarter keeps its shape.
        const float larger = semiY;
        // For c = 40, d = 100 and a rotation of 30 degrees, the semi-axes become 50 and 20 and the
        // rotation -60.
        semiY = semiX;
        semiX = larger;
        rotation -= 90.0f;
    }
    const FloatCartesianEllipse ellipse(FloatCartesianPoint(static_cast<float>(a), static_cast<float>(b)), semiX,
                                        semiY, rotation * kDegreesToRadians);
    return new EllipticalROI(ellipse);
}

Ribbon* readRibbon(const unsigned char* buffer, int& cursor)
{
    // Neither form fills its 64 bytes: a linear one reads 32, a circular one 44. Both set the
    // cursor from this start, so the next field is found whatever the type.
    const int start = cursor;
    const int32_t type = readLong(buffer, cursor);
    if (type == static_cast<int32_t>(RibbonType::LINEAR)) {
        // The fields are read into locals one by one because C++ does not fix the order in which
        // call arguments are evaluated; nested reads could swap them.
        const float startX = readFloat(buffer, cursor);
        const float startY = readFloat(buffer, cursor);
        const float endX = readFloat(buffer, cursor);
        const float endY = readFloat(buffer, cursor);
        const float span = readFloat(buffer, cursor);
        const float spineRate = readFloat(buffer, cursor);
        const float spanRate = readFloat(buffer, cursor);
        auto* ribbon = new LinearRibbon(FloatCartesianPoint(startX, startY), FloatCartesianPoint(endX, endY), span,
                                        spineRate, spanRate);
        ribbon->updateBoundingBox();
        cursor = start + kRibbonRecordSize;
        return ribbon;
    }
    const float centerX = readFloat(buffer, cursor);
    const float centerY = readFloat(buffer, cursor);
    const float radius = readFloat(buffer, cursor);
    const float startAngle = readFloat(buffer, cursor);
    const float endAngle = readFloat(buffer, cursor);
    const bool positive = readLong(buffer, cursor) != 0;
    const bool outwards = readLong(buffer, cursor) != 0;
    const float span = readFloat(buffer, cursor);
    const float spineRate = readFloat(buffer, cursor);
    const float spanRate = readFloat(buffer, cursor);
    auto* ribbon = new CircularRibbon(centerX, centerY, radius, startAngle, endAngle, positive, outwards);
    // The constructor takes no span, so it is set here, ahead of the bounding box update.
    ribbon->setSpan(span);
    ribbon->updateBoundingBox();
    ribbon->setSpineSampleRate(spineRate);
    ribbon->setSpanSampleRate(spanRate);
    cursor = start + kRibbonRecordSize;
    return ribbon;
}

}  // namespace lmsx::pclink
