// The older pixel/unit converter.
#include "messaging/UnitConverter.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "messaging/SharedConsole.h"

namespace lmsx {

namespace {

// Scales lengths between pixels and one unit by a single factor, units per pixel, and prints the
// results as text. setupConversionFactor guards that factor: it stores the pair and the factor
// together or leaves the three untouched, so the division back to pixels never sees zero. The text
// overloads call the float overload of the same name and pass its value to format or
// formatRounded, which refuse an unsuitable buffer before writing. Rounding to m_precision and
// printing with m_displayDecimals are separate steps, and setNumberOfDecimals keeps the two in
// line. formatFloatAsString ignores both settings and picks its digits from the value.
bool usableBuffer(const char* buffer, unsigned length)
{
    return buffer != nullptr && length >= UnitConverter::BUFF_SIZE;
}

// Compares addresses, so a separately built Unit with the same id and texts does not count as
// pixels. The null test comes first and spares a converter without a unit the lock inside
// getInstance.
bool isPixelsUnit(const Unit* unit)
{
    return unit != nullptr && unit == UnitManager::getInstance()->getPixelsUnit();
}

}  // namespace

UnitConverter::UnitConverter(const Unit* unit, float pixelValue, float unitsValue) : m_unit(unit)
{
    // The in-class defaults are already in place here, which is why a refused pair such as (0, 5)
    // leaves 1, 1 and a factor of 1.0. The result code goes no further than this line.
    setupConversionFactor(pixelValue, unitsValue);
}

UnitConverter::UnitConverter(const UnitConverter& other)
    : m_unit(other.m_unit),
      m_applyToPositions(other.m_applyToPositions),
      m_numberOfDecimals(other.m_numberOfDecimals),
      m_precision(other.m_precision),
      m_displayDecimals(other.m_displayDecimals)
{
    // The factor is derived again from the pair. The source's pair has passed the same checks, or
    // is the default 1 and 1, so it is accepted here and yields the same factor.
    setupConversionFactor(other.m_originalPixelValue, other.m_originalUnitsValue);
}

UnitConverter& UnitConverter::operator=(const UnitConverter& other)
{
    // Self-assignment would change nothing, so it is skipped along with the recalculation.
    if (this != &other) {
        m_unit = other.m_unit;
        m_applyToPositions = other.m_applyToPositions;
        m_numberOfDecimals = other.m_numberOfDecimals;
        m_precision = other.m_precision;
        m_displayDecimals = other.m_displayDecimals;
        setupConversionFactor(other.m_originalPixelValue, other.m_originalUnitsValue);
    }
    return *this;
}

int UnitConverter::setupConversionFactor(float pixels, float units)
{
    // Written so that NaN counts as not positive.
    if (!(pixels > 0.0f) || !(units > 0.0f)) {
        return UC_NOT_POSITIVE;
    }
    const float factor = units / pixels;
    // 5 units over 100 pixels give 0.05 and pass; 1 unit over 200000 pixels gives 0.000005 and is
    // refused. The negated comparison also catches the NaN that infinity divided by infinity
    // produces.
    if (!(factor >= SMALLEST_ACCEPTABLE_CONVERSION_FACTOR)) {
        return UC_FACTOR_TOO_SMALL;
    }
    // Nothing is stored before both checks have passed. Copying depends on this, since it rebuilds
    // the factor from the stored pair.
    m_originalPixelValue = pixels;
    m_originalUnitsValue = units;
    m_conversionFactor = factor;
    return UC_SUCCESS;
}

int UnitConverter::setupConversionFactor(const char* pixels, const char* units)
{
    // Parsing goes into locals, so a bad units text leaves the stored pixel value alone too. Sign
    // and size are judged by the float overload: "-3" parses, then comes back as UC_NOT_POSITIVE.
    float pixelValue = 0.0f;
    float unitsValue = 0.0f;
    int result = formatStringAsFloat(pixels, &pixelValue);
    if (result != UC_SUCCESS) {
        return result;
    }
    result = formatStringAsFloat(units, &unitsValue);
    if (result != UC_SUCCESS) {
        return result;
    }
    return setupConversionFactor(pixelValue, unitsValue);
}

void UnitConverter::setUnit(const Unit* unit)
{
    // A unit other than pixels keeps the decimals in force. The conversion factor stays as it was
    // in either case, so a unit with another scale also needs a call to setupConversionFactor.
    if (isPixelsUnit(unit)) {
        m_numberOfDecimals = 2;
        m_precision = 0.01f;
        m_displayDecimals = 2;
    }
    m_unit = unit;
}

void UnitConverter::setNumberOfDecimals(int n)
{
    m_numberOfDecimals = n;
    m_precision = powf(10.0f, static_cast<float>(-n));
    // A negative n rounds left of the point: -1 gives a precision of 10 and no printed decimals.
    // The clamp matters because printf treats a negative digit count as absent and would print six
    // decimals.
    m_displayDecimals = n < 0 ? 0 : n;
}

float UnitConverter::convertPixelsToUnits(float p) const { return p * m_conversionFactor; }

float UnitConverter::convertUnitsToPixels(float u) const
{
    const float pixels = u / m_conversionFactor;
    // With a factor of 0.5, 6.17 units are 12.34 pixels, or 123.4 tenths, which become 123 and
    // then 12.3. This happens in the unrounded variants too, before round() is applied.
    if (isPixelsUnit(m_unit)) {
        return static_cast<float>(round_to_whole(pixels * 10.0f) / 10.0);
    }
    return pixels;
}

float UnitConverter::convertPositionToUnits(float v) const
{
    return m_applyToPositions ? convertPixelsToUnits(v) : v;
}

float UnitConverter::convertPositionToPixels(float v) const
{
    // With the flag off v comes back as given, without even the one-decimal rounding of the pixels
    // unit.
    return m_applyToPositions ? convertUnitsToPixels(v) : v;
}

int UnitConverter::convertDistanceToUnits(float v, char* buffer, unsigned length) const
{
    // The one-argument call selects the float overload, so this is not recursion.
    return format(convertDistanceToUnits(v), buffer, length);
}

int UnitConverter::convertDistanceToPixels(float v, char* buffer, unsigned length) const
{
    return format(convertDistanceToPixels(v), buffer, length);
}

int UnitConverter::convertPositionToUnits(float v, char* buffer, unsigned length) const
{
    return format(convertPositionToUnits(v), buffer, length);
}

int UnitConverter::convertPositionToPixels(float v, char* buffer, unsigned length) const
{
    return format(convertPositionToPixels(v), buffer, length);
}

int UnitConverter::convertDistanceToUnitsRounded(float v, char* buffer, unsigned length) const
{
    // Rounding comes before printing so that a negative number of decimals works: at -1, a
    // converted 47 becomes 50 and prints as "50".
    return formatRounded(convertDistanceToUnitsRounded(v), buffer, length);
}

int UnitConverter::convertDistanceToPixelsRounded(float v, char* buffer, unsigned length) const
{
    return formatRounded(convertDistanceToPixelsRounded(v), buffer, length);
}

int UnitConverter::convertPositionToUnitsRounded(float v, char* buffer, unsigned length) const
{
    return formatRounded(convertPositionToUnitsRounded(v), buffer, length);
}

int UnitConverter::convertPositionToPixelsRounded(float v, char* buffer, unsigned length) const
{
    return formatRounded(convertPositionToPixelsRounded(v), buffer, length);
}

void UnitConverter::convertPointToUnits(float& x, float& y) const
{
    // The inputs are overwritten, so with apply to positions set a second call on the same
    // variables applies the factor twice.
    x = convertPositionToUnits(x);
    y = convertPositionToUnits(y);
}

int UnitConverter::convertPointToUnits_XY(float x, float y, char* buffer, unsigned length) const
{
    if (!usableBuffer(buffer, length)) {
        return UC_BAD_BUFFER;
    }
    // Ordinary coordinates fit easily: 1 and 2 take 28 characters. A longer text is cut at length
    // - 1 characters, and the result is still UC_SUCCESS.
    std::snprintf(buffer, length, "x=%1.9f, y=%1.9f", convertPositionToUnits(x),
                  convertPositionToUnits(y));
    return UC_SUCCESS;
}

int UnitConverter::convertPointToUnitsRounded_XY(float x, float y, char* buffer,
                                                 unsigned length) const
{
    if (!usableBuffer(buffer, length)) {
        return UC_BAD_BUFFER;
    }
    // Each "*" takes its digit count from the int argument just before the value, hence
    // m_displayDecimals twice.
    std::snprintf(buffer, length, "x=%1.*f, y=%1.*f", m_displayDecimals,
                  convertPositionToUnitsRounded(x), m_displayDecimals,
                  convertPositionToUnitsRounded(y));
    return UC_SUCCESS;
}

int UnitConverter::convertPointToUnits_Parens(float x, float y, char* buffer, unsigned length) const
{
    return format(convertPositionToUnits(x), convertPositionToUnits(y), buffer, length);
}

int UnitConverter::convertPointToUnitsRounded_Parens(float x, float y, char* buffer,
                                                     unsigned length, bool withUnit) const
{
    const int result = formatRounded(convertPositionToUnitsRounded(x),
                                     convertPositionToUnitsRounded(y), buffer, length);
    // After an error the buffer may be null or hold no text, so nothing may be appended to it.
    if (result != UC_SUCCESS || !withUnit) {
        return result;
    }
    // The coordinates are already written by now and stay in the buffer when this code is
    // returned.
    if (m_unit == nullptr || m_unit->getAbbreviation() == nullptr) {
        return UC_BAD_BUFFER;
    }
    // formatRounded ends its text within length, so at least one byte remains for snprintf.
    // "(1.00, 2.00)" uses 12 of 50 bytes and leaves 38 for the blank and the abbreviation.
    const size_t used = std::strlen(buffer);
    std::snprintf(buffer + used, length - used, " %s", m_unit->getAbbreviation());
    return UC_SUCCESS;
}

int UnitConverter::format(float v, char* buffer, unsigned length) const
{
    if (!usableBuffer(buffer, length)) {
        return UC_BAD_BUFFER;
    }
    std::snprintf(buffer, length, "%1.9f", v);
    return UC_SUCCESS;
}

int UnitConverter::format(float x, float y, char* buffer, unsigned length) const
{
    if (!usableBuffer(buffer, length)) {
        return UC_BAD_BUFFER;
    }
    std::snprintf(buffer, length, "(%1.9f, %1.9f)", x, y);
    return UC_SUCCESS;
}

int UnitConverter::formatRounded(float v, char* buffer, unsigned length) const
{
    if (!usableBuffer(buffer, length)) {
        return UC_BAD_BUFFER;
    }
    // This limits the digits but does not apply m_precision; the callers in this class pass values
    // that have been through round().
    std::snprintf(buffer, length, "%1.*f", m_displayDecimals, v);
    return UC_SUCCESS;
}

int UnitConverter::formatRounded(float x, float y, char* buffer, unsigned length) const
{
    if (!usableBuffer(buffer, length)) {
        return UC_BAD_BUFFER;
    }
    std::snprintf(buffer, length, "(%1.*f, %1.*f)", m_displayDecimals, x, m_displayDecimals, y);
    return UC_SUCCESS;
}

float UnitConverter::round(float v) const
{
    // The precision underflows to 0 for very large decimal counts, about 46 and up, and dividing
    // by it would give infinity or NaN.
    if (m_precision == 0.0f) {
        return v;
    }
    // At a precision of 0.01, 3.14159 is 314.159 steps, which become 314 and then 3.14.
    const float steps = v / m_precision;
    return static_cast<float>(round_to_whole(steps) * m_precision);
}

double UnitConverter::round_to_whole(double v)
{
    double whole = 0.0;
    // modf gives both parts the sign of v: -2.7 splits into -2 and -0.7, and so ends as -3. NaN
    // fails both comparisons and is returned as NaN.
    const double fraction = std::modf(v, &whole);
    if (fraction > 0.5) {
        return whole + 1.0;
    }
    if (fraction < -0.5) {
        return whole - 1.0;
    }
    return whole;
}

float UnitConverter::roundPixelValue(float v)
{
    return static_cast<float>(round_to_whole(v * 10.0f) / 10.0);
}

int UnitConverter::formatStringAsFloat(const char* text, float* out)
{
    if (text == nullptr || out == nullptr) {
        return UC_BAD_BUFFER;
    }
    // strtod sets errno on a range error but never clears it, so a value left by an earlier call
    // would make a good text look out of range.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // "abc" leaves end at the start, and "1e999" sets errno. Text after the number is not
    // examined, so "12px" gives 12. On failure *out keeps its value.
    if (end == text || errno != 0) {
        return UC_NOT_A_NUMBER;
    }
    *out = static_cast<float>(value);
    return UC_SUCCESS;
}

int UnitConverter::formatFloatAsString(float v, char* buffer, unsigned length,
                                       UCStringMeaning meaning, UCStringContext context)
{
    if (buffer == nullptr || length == 0) {
        return UC_BAD_BUFFER;
    }
    if (meaning == UCSM_PIXELS && (context == UCSC_DISPLAY || context == UCSC_EDITING)) {
        std::snprintf(buffer, length, "%-.2f", v);
        return UC_SUCCESS;
    }

    int decimals = 0;
    if (meaning == UCSM_PIXELS && context >= 3) {
        decimals = 1;
    } else {
        // One decimal is added for each limit above v: 42.5 is below four of them and gets 4,
        // while 250000 gets 0. The sign counts, so a negative value is below all five and gets 5.
        for (const float limit : {100000.0f, 10000.0f, 1000.0f, 100.0f, 10.0f}) {
            if (v < limit) {
                ++decimals;
            }
        }
    }

    char scratch[256];
    std::snprintf(scratch, sizeof(scratch), "%6.*f", decimals, v);
    // Without a point the zeros belong to the number, and stripping them would turn 250000 into
    // 25.
    if (std::strchr(scratch, '.') != nullptr) {
        size_t end = std::strlen(scratch);
        while (end > 0 && scratch[end - 1] == '0') {
            --end;
        }
        // "3.00000" has shrunk to "3." by now, so the point goes as well; "0.05000" stopped at
        // "0.05".
        if (end > 0 && scratch[end - 1] == '.') {
            --end;
        }
        scratch[end] = '\0';
    }
    const char* text = scratch;
    // The width of 6 pads short texts on the left: 7.5 with one decimal is "   7.5".
    while (*text == ' ') {
        ++text;
    }
    std::snprintf(buffer, length, "%s", text);
    return UC_SUCCESS;
}

const char* UnitConverter::getDistanceUnitAbbreviation() const
{
    return m_unit != nullptr ? m_unit->getAbbreviation() : BLANK_STRING;
}

const char* UnitConverter::getPositionUnitAbbreviation() const
{
    return m_applyToPositions ? getDistanceUnitAbbreviation() : BLANK_STRING;
}

void UnitConverter::printSummary() const
{
    constexpr unsigned kTextLength = 255;
    char text[kTextLength + 1];
    const char* unitName = m_unit != nullptr ? m_unit->getName() : BLANK_STRING;
    // When the unit is pixels, the units value gets the fixed two decimals of a pixel value
    // instead of the shrinking ones.
    const UCStringMeaning unitsMeaning = isPixelsUnit(m_unit) ? UCSM_PIXELS : UCSM_UNITS;

    sharedPrintf("\nUnit Converter Summary:\n");
    sharedPrintf("    Pixels given by user (as a %%f float):        '%f' pixels\n",
                 m_originalPixelValue);
    // text is reused for each string, so it has to be printed before the next formatting call.
    formatFloatAsString(m_originalPixelValue, text, kTextLength, UCSM_PIXELS, UCSC_DISPLAY);
    sharedPrintf("    Pixels given by user (as a DISPLAY string):  '%s' pixels\n", text);
    formatFloatAsString(m_originalPixelValue, text, kTextLength, UCSM_PIXELS, UCSC_EDITING);
    sharedPrintf("    Pixels given by user (as an EDITING string): '%s' pixels\n", text);

    sharedPrintf("    Units given by user (as a %%f float):         '%f' %s\n",
                 m_originalUnitsValue, unitName);
    formatFloatAsString(m_originalUnitsValue, text, kTextLength, unitsMeaning, UCSC_DISPLAY);
    sharedPrintf("    Units given by user (as a DISPLAY string):   '%s' %s\n", text, unitName);
    formatFloatAsString(m_originalUnitsValue, text, kTextLength, unitsMeaning, UCSC_EDITING);
    sharedPrintf("    Units given by user (as an EDITING string):  '%s' %s\n", text, unitName);

    sharedPrintf("    Conversion factor (as a %%f float):       '%f' %s/pixel\n",
                 m_conversionFactor, unitName);
    formatFloatAsString(m_conversionFactor, text, kTextLength, UCSM_CONVERSION_FACTOR,
                        UCSC_DISPLAY);
    sharedPrintf("    Conversion factor (as a DISPLAY string): '%s' %s/pixel\n", text, unitName);

    // Half of the smallest meaningful pixel step, in units: a factor of 0.05 gives 0.005 / 2 =
    // 0.0025. It is unrelated to m_precision.
    const float precision = convertPixelsToUnits(SMALLEST_MEANINGFUL_PIXEL_VALUE) / 2.0f;
    sharedPrintf("    Precision (as a %%f float):       +/- '%f' %s\n", precision, unitName);
    formatFloatAsString(precision, text, kTextLength, UCSM_PRECISION, UCSC_DISPLAY);
    sharedPrintf("    Precision (as a DISPLAY string): +/- '%s' %s\n", text, unitName);
    sharedPrintf("\n");
}

}  // namespace lmsx
