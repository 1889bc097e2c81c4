// Real-world coordinate conversion and its text.
#include "messaging/RwcConverter.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "vision/Math/BasicMath.h"
#include "vision/Math/Transform/TransformUtilities.h"

namespace lmsx {

namespace {

// The transform's angle operations work in radians, the public ones in degrees.
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.295776f;

// Working room for a value written with many decimal places before it is
// trimmed; decimal places beyond kMaxDecimals carry no information for a float
// anyway (its exact expansion ends well before).
constexpr size_t kScratchSize = 512;
// The largest float has 39 digits before the point, so 200 decimals still fit in kScratchSize.
constexpr int kMaxDecimals = 200;

// Beyond this magnitude the folding loops of normalize would take too long
// (or never end, once 360 is below the float's resolution).
constexpr float kLargeAngle = 1.0e6f;

bool allFinite(std::initializer_list<float> values)
{
    for (const float v : values) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    return true;
}

// A range outside the enum gets the 0 to 360 bounds here and in rangeUpperBound, whereas normalize
// leaves the angle unfolded for it.
float rangeLowerBound(int range)
{
    switch (range) {
        case RWC_RANGE_PLUS_MINUS_180:
            return -180.0f;
        case RWC_RANGE_PLUS_MINUS_90:
            return -90.0f;
        default:
            return 0.0f;
    }
}

float rangeUpperBound(int range)
{
    switch (range) {
        case RWC_RANGE_PLUS_MINUS_180:
            return 180.0f;
        case RWC_RANGE_PLUS_MINUS_90:
            return 90.0f;
        default:
            return 360.0f;
    }
}

// Copies a text into a caller's BUFF_SIZE buffer; the texts composed here
// always fit, the bound only keeps it so.
void copyBounded(char* buffer, const char* text)
{
    if (text == nullptr) {
        text = "";
    }
    const size_t length = std::min(std::strlen(text), size_t{RwcConverter::BUFF_SIZE - 1});
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

// printf's "%g" of the value into text (NUL-terminated). std::to_chars with
// a precision is specified to give printf's text, at a fraction of its
// cost: result items write a converted value for every element of a list.
void writeGeneral(char* text, size_t size, double value)
{
    // to_chars writes no terminator, so one byte is held back for the NUL stored at written.ptr.
    const std::to_chars_result written = std::to_chars(text, text + size - 1, value, std::chars_format::general, 6);
    *written.ptr = '\0';
}

// out := "(" x ", " y ")" when it fits in size, else false.
bool joinPair(char* out, size_t size, const char* x, const char* y)
{
    const size_t xLength = std::strlen(x);
    const size_t yLength = std::strlen(y);
    // The 5 counts both parentheses, the comma, the space and the NUL. For a 50-byte buffer the
    // two texts may have 45 characters together. Nothing is written on refusal, so the caller can
    // compose another text.
    if (xLength + yLength + 5 > size) {
        return false;
    }
    char* at = out;
    *at++ = '(';
    at = std::copy(x, x + xLength, at);
    *at++ = ',';
    *at++ = ' ';
    at = std::copy(y, y + yLength, at);
    *at++ = ')';
    *at = '\0';
    return true;
}

}  // namespace

// Only the unit needs setting here; the other members take their defaults from the class
// definition.
RwcConverter::RwcConverter() : m_unit(UnitManager::getInstance()->getPixelsUnit()) {}

void RwcConverter::setImageUpperLeft(int x, int y)
{
    m_imageLeft = x;
    m_imageTop = y;
}

void RwcConverter::getImageUpperLeft(int& x, int& y) const
{
    x = m_imageLeft;
    y = m_imageTop;
}

int RwcConverter::setScaling(float unitCount, float pixelCount)
{
    // Written so that NaN counts as not positive.
    if (!(unitCount > 0.0f) || !(pixelCount > 0.0f) || !allFinite({unitCount, pixelCount})) {
        return RWC_NOT_POSITIVE;
    }
    const float factor = unitCount / pixelCount;
    // Also refuses a quotient that underflowed to 0. For example, 1 unit per 200000 pixels gives
    // 0.000005 and is refused. Nothing has been stored yet, so the earlier calibration stays.
    if (!(factor >= SMALLEST_ACCEPTABLE_CONVERSION_FACTOR)) {
        return RWC_FACTOR_TOO_SMALL;
    }
    m_rwcMode = false;
    m_unitCount = unitCount;
    m_pixelCount = pixelCount;
    // Stores the scaling as an equivalent pair of points along the x axis. 10 units per 200 pixels
    // gives factor 0.05, with native (200, 0) matching real (10, 0).
    m_p1nx = 0.0f;
    m_p1ny = 0.0f;
    m_p1rx = 0.0f;
    m_p1ry = 0.0f;
    m_p2nx = pixelCount;
    m_p2ny = 0.0f;
    m_p2rx = unitCount;
    m_p2ry = 0.0f;
    m_reflect = false;
    m_transform = AffineTransform::makeScalingTransform(factor);
    m_scalingFactor = factor;
    return RWC_SUCCESS;
}

int RwcConverter::setRwcViaNativeImagerCoords(float p1nx, float p1ny, float p1rx, float p1ry,
                                              float p2nx, float p2ny, float p2rx, float p2ry,
                                              bool reflect)
{
    // Both refusals come before the first assignment; setRwcViaImageCoords relies on that when it
    // restores only the mode.
    if (!allFinite({p1nx, p1ny, p1rx, p1ry, p2nx, p2ny, p2rx, p2ry})) {
        return RWC_NO_TRANSFORM;
    }
    AffineTransform fitted;
    if (fitAffineToTwoPoints(FloatCartesianPoint(p1nx, p1ny), FloatCartesianPoint(p2nx, p2ny),
                             FloatCartesianPoint(p1rx, p1ry), FloatCartesianPoint(p2rx, p2ry),
                             reflect, fitted) != 0) {
        return RWC_NO_TRANSFORM;
    }
    m_rwcMode = true;
    const float realDx = p2rx - p1rx;
    const float realDy = p2ry - p1ry;
    const float nativeDx = p2nx - p1nx;
    const float nativeDy = p2ny - p1ny;
    // The counts become the lengths between the two points, in real units and in native pixels. A
    // native step of (300, 400) is 500 pixels; if the real points lie 50 units apart, the factor
    // is 0.1. Distances use this factor, while locations and angles go through the fitted
    // transform.
    m_unitCount =
        static_cast<float>(std::sqrt(static_cast<double>(realDx * realDx + realDy * realDy)));
    m_pixelCount = static_cast<float>(
        std::sqrt(static_cast<double>(nativeDx * nativeDx + nativeDy * nativeDy)));
    m_p1nx = p1nx;
    m_p1ny = p1ny;
    m_p1rx = p1rx;
    m_p1ry = p1ry;
    m_p2nx = p2nx;
    m_p2ny = p2ny;
    m_p2rx = p2rx;
    m_p2ry = p2ry;
    m_reflect = reflect;
    m_transform = fitted;
    // A pixel length of 0 gives factor 0 instead of a division by zero; distanceToPixels then
    // answers 0.
    m_scalingFactor = m_pixelCount == 0.0f ? 0.0f : m_unitCount / m_pixelCount;
    return RWC_SUCCESS;
}

int RwcConverter::setRwcViaImageCoords(float p1ix, float p1iy, float p1rx, float p1ry, float p2ix,
                                       float p2iy, float p2rx, float p2ry, bool reflect)
{
    const bool previousMode = m_rwcMode;
    m_rwcMode = true;  // so that the image upper left applies
    // The image upper left must be set before this call, because it is added to the points now and
    // only the native result is stored. With a left of 100, image x 20 is stored as 120, and a
    // later change of the upper left does not move it.
    const int result = setRwcViaNativeImagerCoords(
        xImageToNativeImager(p1ix), yImageToNativeImager(p1iy), p1rx, p1ry,
        xImageToNativeImager(p2ix), yImageToNativeImager(p2iy), p2rx, p2ry, reflect);
    // The native setter changes nothing when it fails, so the mode set above is all there is to
    // undo.
    if (result != RWC_SUCCESS) {
        m_rwcMode = previousMode;
    }
    return result;
}

void RwcConverter::setNumDecimalPlaces(int n)
{
    m_numDecimalPlaces = n;
    // The two must change together: precisionRound uses the precision, and format uses the number
    // of places for its fixed-point text.
    m_precision = calcRoundTo(n);
}

char* RwcConverter::getScalingFactor(char* buffer) const
{
    if (buffer != nullptr) {
        std::snprintf(buffer, BUFF_SIZE, "%.6f", m_scalingFactor);
    }
    return buffer;
}

float RwcConverter::distanceToRwc(float d) const { return d * m_scalingFactor; }

float RwcConverter::distanceToPixels(float d) const
{
    return m_scalingFactor == 0.0f ? 0.0f : d / m_scalingFactor;
}

float RwcConverter::offsetToRwc(float d) const
{
    // An offset is only scaled here, with no rotation or reflection from the transform.
    return m_applyToOffsetsAndLocations ? distanceToRwc(d) : d;
}

void RwcConverter::locationToRwc(float& x, float& y) const
{
    if (!m_applyToOffsetsAndLocations) {
        return;
    }
    // The transform is defined on native imager coordinates, so the upper left is added first.
    // Outside RWC mode these helpers return the value as it is.
    const FloatCartesianPoint native(xImageToNativeImager(x), yImageToNativeImager(y));
    const FloatCartesianPoint real = m_transform.apply(native);
    x = real.x;
    y = real.y;
}

void RwcConverter::locationToPixels(float& x, float& y) const
{
    if (!m_applyToOffsetsAndLocations) {
        return;
    }
    // Undoes locationToRwc in the opposite order: first the transform, then the image's upper
    // left.
    const FloatCartesianPoint native = m_transform.applyReverse(FloatCartesianPoint(x, y));
    x = xNativeImagerToImage(native.x);
    y = yNativeImagerToImage(native.y);
}

float RwcConverter::xToRwc(float x, float y) const
{
    // Both coordinates are needed because a rotated calibration mixes x and y. The parameters are
    // copies, so the caller's point stays as it was.
    locationToRwc(x, y);
    return x;
}

float RwcConverter::yToRwc(float x, float y) const
{
    locationToRwc(x, y);
    return y;
}

float RwcConverter::calcOffsetX(float x1, float y1, float x2, float y2) const
{
    if (!m_applyToOffsetsAndLocations) {
        return x2 - x1;
    }
    // Measures along the real-world axis, then divides by the factor to get pixels. With factor
    // 0.05 and no rotation, x 100 and 140 become 5 and 7, and the difference of 2 gives 40 pixels.
    // In a rotated calibration the result differs from x2 - x1.
    return distanceToPixels(xToRwc(x2, y2) - xToRwc(x1, y1));
}

float RwcConverter::calcOffsetY(float x1, float y1, float x2, float y2) const
{
    if (!m_applyToOffsetsAndLocations) {
        return y2 - y1;
    }
    return distanceToPixels(yToRwc(x2, y2) - yToRwc(x1, y1));
}

float RwcConverter::angleToRwc(float a, int range) const
{
    return convertAngle(a, range, false);
}

float RwcConverter::angleToNative(float a, int range) const
{
    return convertAngle(a, range, true);
}

float RwcConverter::convertAngle(float a, int range, bool reverse) const
{
    // The two extreme floats stand for the ends of the range, and are tested before the mode so
    // that they work outside RWC mode too. The upper end of the plus-minus 180 range stays 180
    // this way; normalize would fold it to -180.
    if (a == -FLT_MAX) {
        return rangeLowerBound(range);
    }
    if (a == FLT_MAX) {
        return rangeUpperBound(range);
    }
    // Without a two-point calibration the angle is returned without being folded into the range.
    if (!m_rwcMode) {
        return a;
    }
    const float radians = a * kDegreesToRadians;
    const float mapped = reverse ? m_transform.applyReverse(radians) : m_transform.apply(radians);
    return normalize(mapped * kRadiansToDegrees, range);
}

float RwcConverter::xImageToNativeImager(float x) const
{
    // The calibration is in native coordinates only in RWC mode, so the offset counts only there.
    // This and the three helpers below must test the same mode, or a conversion there and back
    // would shift the point.
    return m_rwcMode ? x + static_cast<float>(m_imageLeft) : x;
}

float RwcConverter::yImageToNativeImager(float y) const
{
    return m_rwcMode ? y + static_cast<float>(m_imageTop) : y;
}

float RwcConverter::xNativeImagerToImage(float x) const
{
    return m_rwcMode ? x - static_cast<float>(m_imageLeft) : x;
}

float RwcConverter::yNativeImagerToImage(float y) const
{
    return m_rwcMode ? y - static_cast<float>(m_imageTop) : y;
}

char* RwcConverter::distanceToRwc(float d, bool rounded, char* buffer) const
{
    // The text overloads share this pattern: the numeric overload converts, then format rounds and
    // writes, so rounding happens after the conversion.
    return format(distanceToRwc(d), rounded, buffer);
}

char* RwcConverter::distanceToPixels(float d, bool rounded, char* buffer) const
{
    return format(distanceToPixels(d), rounded, buffer);
}

char* RwcConverter::offsetToRwc(float d, bool rounded, char* buffer) const
{
    return format(offsetToRwc(d), rounded, buffer);
}

char* RwcConverter::xToRwc(float x, float y, bool rounded, char* buffer) const
{
    return format(xToRwc(x, y), rounded, buffer);
}

char* RwcConverter::yToRwc(float x, float y, bool rounded, char* buffer) const
{
    return format(yToRwc(x, y), rounded, buffer);
}

char* RwcConverter::angleToRwc(float a, int range, bool rounded, char* buffer) const
{
    return format(angleToRwc(a, range), rounded, buffer);
}

char* RwcConverter::angleToNative(float a, int range, bool rounded, char* buffer) const
{
    return format(angleToNative(a, range), rounded, buffer);
}

char* RwcConverter::locationToRwc(float x, float y, bool rounded, char* buffer) const
{
    // Changes this call's own copies of x and y.
    locationToRwc(x, y);
    return format(x, y, rounded, buffer);
}

char* RwcConverter::format(float value, bool rounded, char* buffer) const
{
    if (buffer == nullptr) {
        return nullptr;
    }
    if (!rounded) {
        // At most 47 characters for any float.
        std::snprintf(buffer, BUFF_SIZE, "%f", value);
        return buffer;
    }
    const float v = precisionRound(value);
    char scratch[kScratchSize];
    writeGeneral(scratch, sizeof(scratch), v);
    // "%g" keeps six significant digits and turns to an exponent for large or very small values.
    // With six decimal places, 0.00002 comes out as "2e-05", is rewritten as "0.000020" and
    // trimmed to "0.00002".
    if (std::strchr(scratch, 'e') != nullptr) {
        // A negative count is passed on, and printf then uses its default of six decimals.
        const int decimals = m_numDecimalPlaces > kMaxDecimals ? kMaxDecimals : m_numDecimalPlaces;
        std::snprintf(scratch, sizeof(scratch), "%.*f", decimals, v);
        trimZeros(scratch);
        if (std::strlen(scratch) >= BUFF_SIZE) {
            // Too many digits for the caller's buffer: the exponent form fits.
            std::snprintf(scratch, sizeof(scratch), "%g", v);
        }
    }
    copyBounded(buffer, scratch);
    return buffer;
}

char* RwcConverter::format(float x, float y, bool rounded, char* buffer) const
{
    if (buffer == nullptr) {
        return nullptr;
    }
    // Each must hold at least BUFF_SIZE bytes, since the single-value format may write that many.
    char xText[64];
    char yText[64];
    format(x, rounded, xText);
    format(y, rounded, yText);
    if (!joinPair(buffer, BUFF_SIZE, xText, yText)) {
        // Two long fixed-point texts do not fit in the caller's buffer; the
        // exponent forms (at most 12 characters each) do.
        const float vx = rounded ? precisionRound(x) : x;
        const float vy = rounded ? precisionRound(y) : y;
        std::snprintf(buffer, BUFF_SIZE, "(%g, %g)", vx, vy);
    }
    return buffer;
}

float RwcConverter::precisionRound(float value) const
{
    // The precision becomes 0 when 10^-n is too small for a float, from about n = 46; dividing by
    // it would be meaningless.
    if (m_precision == 0.0f) {
        return value;
    }
    // Rounds the number of precision steps: 3.14159 at 0.01 is 314.159 steps, rounded to 314,
    // which gives 3.14.
    const float steps = value / m_precision;
    if (!std::isfinite(steps)) {
        // A value too large for the precision: rounding cannot change it.
        return value;
    }
    return lmsx::roundf(steps) * m_precision;
}

// Rounds to one decimal place: 12.34 becomes 123.4, then 123, then 12.3.
float RwcConverter::roundPixelValue(float value) { return lmsx::roundf(value * 10.0f) / 10.0f; }

float RwcConverter::calcRoundTo(int n)
{
    return static_cast<float>(std::pow(10.0, -static_cast<double>(n)));
}

int RwcConverter::calcNumDecimalPlaces(double value)
{
    double whole = 0.0;
    // Only the fraction is printed, without its sign, so the text stays short for any value. 2.125
    // gives "0.125000" and 3 places; 0.9999999 rounds to "1.000000" and gives 0. NaN has no point
    // in its text and gives 0 as well.
    const double fraction = std::fabs(std::modf(value, &whole));
    char text[256] = {};
    std::snprintf(text, sizeof(text), "%.6f", fraction);
    const char* point = std::strchr(text, '.');
    if (point == nullptr) {
        return 0;
    }
    int places = 0;
    for (int i = 1; i <= 6 && point[i] != '\0'; ++i) {
        // Keeps the position of the last non-zero digit, so zeros between digits count and
        // trailing ones do not.
        if (point[i] != '0') {
            places = i;
        }
    }
    return places;
}

float RwcConverter::normalize(float angle, int range)
{
    // Subtracting 360 leaves an infinity unchanged, so the loops below could never bring it into
    // range.
    if (!std::isfinite(angle)) {
        return angle;
    }
    switch (range) {
        case RWC_RANGE_0_TO_360:
        case RWC_RANGE_PLUS_MINUS_180: {
            angle = foldManyTurns(angle, kLargeAngle, 360.0);
            const float lower = range == RWC_RANGE_0_TO_360 ? 0.0f : -180.0f;
            while (angle < lower) {
                angle += 360.0f;
            }
            // Must follow the raising loop: a tiny negative angle such as -0.000001 plus 360
            // rounds to exactly 360, which this loop turns into 0. The upper end is excluded, so
            // 180 becomes -180 in the plus-minus 180 range.
            while (angle >= lower + 360.0f) {
                angle -= 360.0f;
            }
            return angle;
        }
        case RWC_RANGE_PLUS_MINUS_90:
            // A direction without sense repeats every 180 degrees, so 135 becomes -45. Both ends
            // are kept: 90 and -90 stay as they are.
            angle = foldManyTurns(angle, kLargeAngle, 180.0);
            while (angle < -90.0f) {
                angle += 180.0f;
            }
            while (angle > 90.0f) {
                angle -= 180.0f;
            }
            return angle;
        default:
            return angle;
    }
}

void RwcConverter::trimZeros(char* text)
{
    // Without a point the zeros belong to the whole number, so "100" must stay. The text is
    // expected in fixed-point form, because a zero ending an exponent would be cut too.
    if (text == nullptr || std::strchr(text, '.') == nullptr) {
        return;
    }
    size_t end = std::strlen(text);
    while (end > 0 && text[end - 1] == '0') {
        --end;
    }
    // Runs after the zeros are gone: "3.000" becomes "3." and then "3", while "2.500" stops at
    // "2.5".
    while (end > 0 && text[end - 1] == '.') {
        --end;
    }
    text[end] = '\0';
    // A text such as ".000" loses every character and becomes "0"; its point and terminator
    // already provide the two bytes needed.
    if (end == 0) {
        std::strcpy(text, "0");
    }
}

}  // namespace lmsx
