#pragma once
// Conversion of pixel measures to real-world units and back, and their text.
// A value type: copied member by member with its calibration transform; owns
// no heap memory. Three modes: pixel mode after construction, scaling mode
// after setScaling, RWC mode after a two-point calibration. Distances always
// use the scaling factor; locations and offsets change only with "apply to
// offsets and locations" set; angles change only in RWC mode.
// Plain C++: the updater compiles it too.
#include "messaging/UnitManager.h"
#include "vision/Math/Transform/AffineTransform.h"

namespace lmsx {

// Interval into which converted angles (degrees) are folded.
enum RWCAngularRange : int {
    RWC_RANGE_0_TO_360 = 0,        // 0 <= a < 360
    RWC_RANGE_PLUS_MINUS_180 = 1,  // -180 <= a < 180
    RWC_RANGE_PLUS_MINUS_90 = 2,   // -90 <= a <= 90, a direction without sense
};

// Results of the setters.
enum RwcResult : int {
    RWC_SUCCESS = 0,
    RWC_NOT_POSITIVE = 1,      // a count that is not a positive finite number
    RWC_FACTOR_TOO_SMALL = 2,  // units per pixel below SMALLEST_ACCEPTABLE_CONVERSION_FACTOR
    RWC_NO_TRANSFORM = 5,      // the two points cannot define a transform
};

class RwcConverter {
public:
    static constexpr int IMAGE_LEFT_DEFAULT = 0;
    static constexpr int IMAGE_TOP_DEFAULT = 0;
    static constexpr float UNIT_COUNT_DEFAULT = 1.0f;
    static constexpr float PIXEL_COUNT_DEFAULT = 1.0f;
    static constexpr float P1NX_DEFAULT = 0.0f;
    static constexpr float P1NY_DEFAULT = 0.0f;
    static constexpr float P1RX_DEFAULT = 0.0f;
    static constexpr float P1RY_DEFAULT = 0.0f;
    static constexpr float P2NX_DEFAULT = 1.0f;
    static constexpr float P2NY_DEFAULT = 0.0f;
    static constexpr float P2RX_DEFAULT = 1.0f;
    static constexpr float P2RY_DEFAULT = 0.0f;
    static constexpr float PRECISION_DEFAULT = 1e-6f;
    static constexpr int NUM_DECIMAL_PLACES_DEFAULT = 6;
    static constexpr bool REFLECT_DEFAULT = false;
    // Size of the text buffers that callers pass to the formatting operations;
    // no text written by this class is longer than BUFF_SIZE - 1 characters.
    static constexpr unsigned BUFF_SIZE = 50;
    static constexpr float SMALLEST_ACCEPTABLE_CONVERSION_FACTOR = 0.00001f;

    // Pixels unit, factor 1, identity transform.
    RwcConverter();

    void setUnit(const Unit* unit) { m_unit = unit; }
    const Unit* getUnit() const { return m_unit; }
    // Position of the image's first pixel within the native imager (the field
    // of view's offset); used only in RWC mode.
    void setImageUpperLeft(int x, int y);
    void getImageUpperLeft(int& x, int& y) const;

    // unitCount units per pixelCount pixels; leaves RWC mode. 1 for a count
    // that is not positive, 2 for a factor below the smallest; refused values
    // change nothing.
    int setScaling(float unitCount, float pixelCount);
    // Two-point calibration from native imager coordinates to real-world
    // coordinates (reflect mirrors the real-world frame); enters RWC mode.
    // 5, changing nothing, when the points cannot define a transform.
    int setRwcViaNativeImagerCoords(float p1nx, float p1ny, float p1rx, float p1ry, float p2nx,
                                    float p2ny, float p2rx, float p2ry, bool reflect);
    // The same with the two points given in image coordinates.
    int setRwcViaImageCoords(float p1ix, float p1iy, float p1rx, float p1ry, float p2ix, float p2iy,
                             float p2rx, float p2ry, bool reflect);

    void setApplyToOffsetsAndLocations(bool apply) { m_applyToOffsetsAndLocations = apply; }
    bool getApplyToOffsetsAndLocations() const { return m_applyToOffsetsAndLocations; }
    // Also sets the precision to 10^-n.
    void setNumDecimalPlaces(int n);
    int getNumDecimalPlaces() const { return m_numDecimalPlaces; }
    float getPrecision() const { return m_precision; }

    bool isRwcMode() const { return m_rwcMode; }
    bool getReflect() const { return m_reflect; }
    float getUnitCount() const { return m_unitCount; }
    float getPixelCount() const { return m_pixelCount; }
    float getScalingFactor() const { return m_scalingFactor; }
    // "%.6f" of the factor into a BUFF_SIZE buffer; returns the buffer.
    char* getScalingFactor(char* buffer) const;
    const AffineTransform& getTransform() const { return m_transform; }

    float getP1NX() const { return m_p1nx; }
    float getP1NY() const { return m_p1ny; }
    float getP1RX() const { return m_p1rx; }
    float getP1RY() const { return m_p1ry; }
    float getP2NX() const { return m_p2nx; }
    float getP2NY() const { return m_p2ny; }
    float getP2RX() const { return m_p2rx; }
    float getP2RY() const { return m_p2ry; }
    // The native calibration points in image coordinates.
    float getP1IX() const { return xNativeImagerToImage(m_p1nx); }
    float getP1IY() const { return yNativeImagerToImage(m_p1ny); }
    float getP2IX() const { return xNativeImagerToImage(m_p2nx); }
    float getP2IY() const { return yNativeImagerToImage(m_p2ny); }

    // Conversions.
    float distanceToRwc(float d) const;
    // 0 when the factor is 0.
    float distanceToPixels(float d) const;
    float offsetToRwc(float d) const;
    // In place, only with apply to offsets and locations set: image point ->
    // native imager -> transform (and back).
    void locationToRwc(float& x, float& y) const;
    void locationToPixels(float& x, float& y) const;
    float xToRwc(float x, float y) const;
    float yToRwc(float x, float y) const;
    // The real-world offset along x (y) expressed in pixels, or the plain
    // pixel difference without apply to offsets and locations.
    float calcOffsetX(float x1, float y1, float x2, float y2) const;
    float calcOffsetY(float x1, float y1, float x2, float y2) const;
    // Degrees, folded into the range; unchanged outside RWC mode. The most
    // negative and the largest finite float give the range's bounds.
    float angleToRwc(float a, int range) const;
    float angleToNative(float a, int range) const;
    float applyReflection(float a) const { return m_reflect ? -a : a; }
    float removeReflection(float a) const { return m_reflect ? -a : a; }
    float xImageToNativeImager(float x) const;
    float yImageToNativeImager(float y) const;
    float xNativeImagerToImage(float x) const;
    float yNativeImagerToImage(float y) const;

    // Conversions written as text through format into a BUFF_SIZE buffer;
    // each returns the buffer (null for a null buffer).
    char* distanceToRwc(float d, bool rounded, char* buffer) const;
    char* distanceToPixels(float d, bool rounded, char* buffer) const;
    char* offsetToRwc(float d, bool rounded, char* buffer) const;
    char* xToRwc(float x, float y, bool rounded, char* buffer) const;
    char* yToRwc(float x, float y, bool rounded, char* buffer) const;
    char* angleToRwc(float a, int range, bool rounded, char* buffer) const;
    char* angleToNative(float a, int range, bool rounded, char* buffer) const;
    // The converted point (a copy) as "(x, y)".
    char* locationToRwc(float x, float y, bool rounded, char* buffer) const;

    // One value: "%f", or rounded to the precision and written with "%g"
    // (fixed-point with the decimal places instead of an exponent form).
    char* format(float value, bool rounded, char* buffer) const;
    // "(x, y)" of two such values. When that would not fit in BUFF_SIZE,
    // both values are written with "%g" instead.
    char* format(float x, float y, bool rounded, char* buffer) const;
    // roundf of value / precision, times the precision; unchanged for a
    // precision of 0.
    float precisionRound(float value) const;

    static float roundPixelValue(float value);
    // 10^-n as a float, computed in double.
    static float calcRoundTo(int n);
    // Decimal places of the value's fraction, at most 6.
    static int calcNumDecimalPlaces(double value);
    // Folds a finite angle (degrees) into the range; NaN, infinities and
    // unknown ranges pass unchanged.
    static float normalize(float angle, int range);
    // Removes trailing zeros (and then a trailing '.') of a decimal text.
    static void trimZeros(char* text);

private:
    // The extreme-value bounds and the transform (forward or reverse) of
    // angleToRwc and angleToNative.
    float convertAngle(float a, int range, bool reverse) const;

    const Unit* m_unit;  // not owned
    bool m_applyToOffsetsAndLocations = false;
    float m_precision = PRECISION_DEFAULT;
    int m_numDecimalPlaces = NUM_DECIMAL_PLACES_DEFAULT;
    bool m_rwcMode = false;
    int m_imageLeft = IMAGE_LEFT_DEFAULT;
    int m_imageTop = IMAGE_TOP_DEFAULT;
    float m_unitCount = UNIT_COUNT_DEFAULT;
    float m_pixelCount = PIXEL_COUNT_DEFAULT;
    float m_p1nx = P1NX_DEFAULT;
    float m_p1ny = P1NY_DEFAULT;
    float m_p1rx = P1RX_DEFAULT;
    float m_p1ry = P1RY_DEFAULT;
    float m_p2nx = P2NX_DEFAULT;
    float m_p2ny = P2NY_DEFAULT;
    float m_p2rx = P2RX_DEFAULT;
    float m_p2ry = P2RY_DEFAULT;
    bool m_reflect = REFLECT_DEFAULT;
    AffineTransform m_transform;   // native imager -> real world
    float m_scalingFactor = 1.0f;  // units per pixel
};

}  // namespace lmsx
