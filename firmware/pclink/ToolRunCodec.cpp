#include "pclink/ToolRunCodec.h"

#include <cstring>

#include "vision/ImageProcessing/ROI/CircularRibbon.h"
#include "vision/ImageProcessing/ROI/EllipticalROI.h"
#include "vision/ImageProcessing/ROI/LinearRibbon.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"
#include "vision/Math/CartesianEllipse.h"

namespace lmsx::pclink {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

uint32_t readBigEndian32(const unsigned char* buffer, int& cursor)
{
    const unsigned char* at = buffer + cursor;
    cursor += 4;
    return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | uint32_t{at[3]};
}

}  // namespace

unsigned char readByte(const unsigned char* buffer, int& cursor) { return buffer[cursor++]; }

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

void writeLong(unsigned char* buffer, int& cursor, int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8) {
        buffer[cursor++] = static_cast<unsigned char>(bits >> shift);
    }
}

void writeFloat(unsigned char* buffer, int& cursor, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 0; shift <= 24; shift += 8) {
        buffer[cursor++] = static_cast<unsigned char>(bits >> shift);
    }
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

AreaROI* readAreaROI(const unsigned char* buffer, int& cursor)
{
    const int32_t shape = readLong(buffer, cursor);
    const int32_t a = readLong(buffer, cursor);
    const int32_t b = readLong(buffer, cursor);
    const int32_t c = readLong(buffer, cursor);
    const int32_t d = readLong(buffer, cursor);
    cursor += 8;
    float rotation = readFloat(buffer, cursor);
    if (shape == 0) {
        return new RectangularROI(FloatCartesianPoint(static_cast<float>(a), static_cast<float>(b)),
                                  FloatCartesianPoint(static_cast<float>(c), static_cast<float>(d)),
                                  rotation * kDegreesToRadians);
    }
    float semiX = static_cast<float>(c) / 2.0f;
    float semiY = static_cast<float>(d) / 2.0f;
    if (semiY > semiX) {
        // The ellipse record wants the larger semi-axis first; turning the
        // ellipse a quarter keeps its shape.
        const float larger = semiY;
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
    const int start = cursor;
    const int32_t type = readLong(buffer, cursor);
    if (type == static_cast<int32_t>(RibbonType::LINEAR)) {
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
    ribbon->setSpan(span);
    ribbon->updateBoundingBox();
    ribbon->setSpineSampleRate(spineRate);
    ribbon->setSpanSampleRate(spanRate);
    cursor = start + kRibbonRecordSize;
    return ribbon;
}

}  // namespace lmsx::pclink
