#pragma once
// The older converter between pixels and one unit, with its own number
// formatting for display and editing. Kept for the older-platform builds of
// the camera file, the tool bindings and the inspection tasks. Plain C++: the
// updater compiles it too.
#include "messaging/UnitManager.h"

namespace lmsx {

// What a number is.
enum UCStringMeaning : int {
    UCSM_PIXELS = 0,
    UCSM_UNITS = 1,
    UCSM_CONVERSION_FACTOR = 2,
    UCSM_PRECISION = 3,
};

// Where a number is shown; values from 2 on select digits as
// formatFloatAsString describes.
enum UCStringContext : int {
    UCSC_DISPLAY = 0,
    UCSC_EDITING = 1,
};

// Results of the UnitConverter operations.
enum UCResult : int {
    UC_SUCCESS = 0,
    UC_NOT_POSITIVE = 1,      // a value that is not positive
    UC_FACTOR_TOO_SMALL = 2,  // units per pixel below SMALLEST_ACCEPTABLE_CONVERSION_FACTOR
    UC_BAD_BUFFER = 3,        // null or short buffer, or a missing unit abbreviation
    UC_NOT_A_NUMBER = 4,      // a text that is not a number
};

class UnitConverter {
public:
    static constexpr float DEFAULT_ORIGINAL_PIXEL_VALUE = 1.0f;
    static constexpr float DEFAULT_ORIGINAL_UNITS_VALUE = 1.0f;
    static constexpr unsigned DEFAULT_UNIT_ID = 0;
    static constexpr float SMALLEST_MEANINGFUL_PIXEL_VALUE = 0.1f;
    static constexpr float SMALLEST_ACCEPTABLE_CONVERSION_FACTOR = 0.00001f;
    static constexpr unsigned BUFF_SIZE = 50;
    static constexpr const char* BLANK_STRING = "";

    // Two decimals; when the values are refused the converter keeps the
    // default one unit per pixel.
    UnitConverter(const Unit* unit, float pixelValue, float unitsValue);
    UnitConverter(const UnitConverter& other);
    UnitConverter& operator=(const UnitConverter& other);

    // 0, or 1 when either value is not positive, or 2 when units / pixels is
    // below the smallest factor; refused values change nothing.
    int setupConversionFactor(float pixels, float units);
    // Parses both texts first; the first parse error (3 or 4) is returned.
    int setupConversionFactor(const char* pixels, const char* units);

    // The pixels unit also resets the decimals to 2.
    void setUnit(const Unit* unit);
    const Unit* getUnit() const { return m_unit; }
    void setNumberOfDecimals(int n);
    int getNumberOfDecimals() const { return m_numberOfDecimals; }
    float getPrecision() const { return m_precision; }
    void setApplyToPositions(bool apply) { m_applyToPositions = apply; }
    bool getApplyToPositions() const { return m_applyToPositions; }
    float getConversionFactor() const { return m_conversionFactor; }
    float getOriginalPixelValue() const { return m_originalPixelValue; }
    float getOriginalUnitsValue() const { return m_originalUnitsValue; }

    float convertPixelsToUnits(float p) const;
    // The pixels unit rounds the result to one decimal.
    float convertUnitsToPixels(float u) const;
    float convertDistanceToUnits(float v) const { return convertPixelsToUnits(v); }
    float convertDistanceToPixels(float v) const { return convertUnitsToPixels(v); }
    // Positions change only when apply to positions is set.
    float convertPositionToUnits(float v) const;
    float convertPositionToPixels(float v) const;
    float convertDistanceToUnitsRounded(float v) const { return round(convertDistanceToUnits(v)); }
    float convertDistanceToPixelsRounded(float v) const
    {
        return round(convertDistanceToPixels(v));
    }
    float convertPositionToUnitsRounded(float v) const { return round(convertPositionToUnits(v)); }
    float convertPositionToPixelsRounded(float v) const
    {
        return round(convertPositionToPixels(v));
    }

    // Text variants: the converted value through format (plain) or
    // formatRounded (rounded); the result is theirs.
    int convertDistanceToUnits(float v, char* buffer, unsigned length) const;
    int convertDistanceToPixels(float v, char* buffer, unsigned length) const;
    int convertPositionToUnits(float v, char* buffer, unsigned length) const;
    int convertPositionToPixels(float v, char* buffer, unsigned length) const;
    int convertDistanceToUnitsRounded(float v, char* buffer, unsigned length) const;
    int convertDistanceToPixelsRounded(float v, char* buffer, unsigned length) const;
    int convertPositionToUnitsRounded(float v, char* buffer, unsigned length) const;
    int convertPositionToPixelsRounded(float v, char* buffer, unsigned length) const;

    // Both coordinates converted as positions, in place.
    void convertPointToUnits(float& x, float& y) const;
    // "x=%1.9f, y=%1.9f" and "x=%1.*f, y=%1.*f" (display decimals) of the
    // converted (rounded) positions; 3 for a null buffer or a length below 50.
    int convertPointToUnits_XY(float x, float y, char* buffer, unsigned length) const;
    int convertPointToUnitsRounded_XY(float x, float y, char* buffer, unsigned length) const;
    // "(x, y)" of the converted (rounded) positions; withUnit appends a blank
    // and the unit's abbreviation (3 when there is none).
    int convertPointToUnits_Parens(float x, float y, char* buffer, unsigned length) const;
    int convertPointToUnitsRounded_Parens(float x, float y, char* buffer, unsigned length,
                                          bool withUnit) const;

    // "%1.9f", "(%1.9f, %1.9f)", "%1.*f" and "(%1.*f, %1.*f)" with the display
    // decimals. 3 without writing for a null buffer or a length below 50;
    // the text never goes past length characters.
    int format(float v, char* buffer, unsigned length) const;
    int format(float x, float y, char* buffer, unsigned length) const;
    int formatRounded(float v, char* buffer, unsigned length) const;
    int formatRounded(float x, float y, char* buffer, unsigned length) const;

    // v to the precision (round_to_whole of v / precision, times the
    // precision); v itself when the precision is 0.
    float round(float v) const;

    // Nearest whole number; halves go toward zero (2.5 -> 2, -2.5 -> -2).
    static double round_to_whole(double v);
    // A pixel value to one decimal.
    static float roundPixelValue(float v);
    // strtod of the text: 3 for a null argument, 4 when nothing was parsed or
    // the value is out of range; else 0 with the value in *out.
    static int formatStringAsFloat(const char* text, float* out);
    // The text of a value for display or editing: pixels shown for display or
    // editing get two decimals; otherwise the decimals shrink as the value
    // grows (5 below 10 .. 0 from 100000 on), trailing zeros are removed.
    // At most length - 1 characters; 3 for a null or empty buffer, else 0.
    static int formatFloatAsString(float v, char* buffer, unsigned length, UCStringMeaning meaning,
                                   UCStringContext context);

    // BLANK_STRING when there is no unit.
    const char* getDistanceUnitAbbreviation() const;
    // BLANK_STRING unless apply to positions is set.
    const char* getPositionUnitAbbreviation() const;

    // The converter's values on the console.
    void printSummary() const;

private:
    float m_originalPixelValue = DEFAULT_ORIGINAL_PIXEL_VALUE;
    float m_originalUnitsValue = DEFAULT_ORIGINAL_UNITS_VALUE;
    float m_conversionFactor = 1.0f;  // units per pixel
    const Unit* m_unit = nullptr;     // not owned
    bool m_applyToPositions = false;
    int m_numberOfDecimals = 2;
    float m_precision = 0.01f;
    int m_displayDecimals = 2;
};

}  // namespace lmsx
