// The unit list and the older pixel/unit converter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "messaging/UnitConverter.h"
#include "messaging/UnitManager.h"
#include "vxworks/console.h"

namespace lmsx {
namespace {

// Callers dereference the result without a null check; the bogus-ID test below shows that an
// unknown ID comes back as the pixels unit.
const Unit* unitById(uint32_t id) { return UnitManager::getInstance()->getUnitByID(id); }

TEST(UnitManager, ListHoldsTheNineUnitsInSlotOrder)
{
    struct Case {
        uint32_t id;
        const char* name;
        const char* abbreviation;
    };
    const Case cases[] = {
        {0, "pixels", "px"}, {1, "inches", "in"},      {2, "feet", "ft"},
        {3, "yards", "yd"},  {4, "millimeters", "mm"}, {5, "centimeters", "cm"},
        {6, "meters", "m"},  {7, "microns", "u"},      {8, "mils", "mil"},
    };
    // An assertion rather than an expectation: with a different count the test ends here, before
    // the loop looks up IDs 0 to 8.
    ASSERT_EQ(UnitManager::getInstance()->getCount(), 9u);
    for (const auto& c : cases) {
        const Unit* unit = unitById(c.id);
        EXPECT_EQ(unit->getID(), c.id);
        EXPECT_STREQ(unit->getName(), c.name) << c.id;
        EXPECT_STREQ(unit->getAbbreviation(), c.abbreviation) << c.id;
    }
}

TEST(UnitManager, BogusIdGivesPixelsWithAMessage)
{
    // The capture must exist before the lookup, since the lookup itself prints the message that is
    // compared afterwards.
    ConsoleCapture console;
    EXPECT_EQ(unitById(9), UnitManager::getInstance()->getPixelsUnit());
    EXPECT_EQ(console.text(), "Call to UnitManager.getUnitByID requested bogus Unit ID 9\n");
}

TEST(UnitManager, NamesMatchOnlyFullNames)
{
    const UnitManager* units = UnitManager::getInstance();
    EXPECT_EQ(units->getUnitByName("millimeters")->getID(), 4u);
    // An abbreviation is no name, the comparison respects case, and null is accepted as input. All
    // three fall back to the pixels unit instead of returning null.
    EXPECT_EQ(units->getUnitByName("mm"), units->getPixelsUnit());
    EXPECT_EQ(units->getUnitByName("Millimeters"), units->getPixelsUnit());
    EXPECT_EQ(units->getUnitByName(nullptr), units->getPixelsUnit());
}

TEST(UnitConverter, RoundToWholeSendsHalvesTowardZero)
{
    // The halves here are exact in binary, so 2.5 and -2.5 are true ties and must give 2 and -2.
    // Just above a tie the nearest whole number wins again, as 1.51 giving 2 shows.
    const double cases[][2] = {{2.7, 3}, {2.5, 2}, {-2.5, -2}, {-2.7, -3}, {0.5, 0}, {1.51, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(UnitConverter::round_to_whole(c[0]), c[1]) << c[0];
    }
}

TEST(UnitConverter, FormatFloatAsStringTable)
{
    struct Case {
        float value;
        UCStringMeaning meaning;
        int context;
        const char* expected;
    };
    // The number of decimals depends on the value's size and its meaning. Units lose trailing
    // zeros, so 3.0 gives "3", while pixels keep two decimals, so 7.0 gives "7.00". 7.25 is exact
    // in binary, which makes one decimal a tie, and the expected text takes the lower side, "7.2".
    // 0.000004 vanishes at five decimals and is trimmed down to "0".
    const Case cases[] = {
        {12.5f, UCSM_UNITS, UCSC_DISPLAY, "12.5"},
        {1234.5678f, UCSM_UNITS, UCSC_DISPLAY, "1234.57"},
        {3.0f, UCSM_UNITS, UCSC_EDITING, "3"},
        {7.25f, UCSM_PIXELS, UCSC_DISPLAY, "7.25"},
        {7.0f, UCSM_PIXELS, UCSC_EDITING, "7.00"},
        // Pixels in a digit-selecting context get one decimal.
        {7.25f, UCSM_PIXELS, 3, "7.2"},
        {123456.7f, UCSM_CONVERSION_FACTOR, UCSC_DISPLAY, "123457"},
        // Negative values lie below every limit: five decimals, then trimmed.
        {-1.5f, UCSM_PRECISION, UCSC_DISPLAY, "-1.5"},
        {0.000004f, UCSM_UNITS, UCSC_DISPLAY, "0"},
    };
    for (const auto& c : cases) {
        char text[64];
        // The table holds the context as a plain int so that it can carry the bare value 3; the
        // cast happens here. The assertion keeps the comparison below from reading a text that was
        // never written.
        ASSERT_EQ(UnitConverter::formatFloatAsString(c.value, text, sizeof(text), c.meaning,
                                                     static_cast<UCStringContext>(c.context)),
                  UC_SUCCESS);
        EXPECT_STREQ(text, c.expected) << c.value << " meaning " << c.meaning;
    }
}

TEST(UnitConverter, FormatFloatAsStringStaysInsideItsBuffer)
{
    char text[8];
    std::memset(text, 'x', sizeof(text));
    // A length of 4 leaves room for three characters and the terminator, so "1234.57" is cut to
    // "123" and the call still reports success. The array is longer than the length passed, which
    // makes text[4] the first byte that must keep its 'x'.
    ASSERT_EQ(UnitConverter::formatFloatAsString(1234.5678f, text, 4, UCSM_UNITS, UCSC_DISPLAY),
              UC_SUCCESS);
    EXPECT_STREQ(text, "123");
    EXPECT_EQ(text[4], 'x');
    EXPECT_EQ(UnitConverter::formatFloatAsString(1.0f, nullptr, 10, UCSM_UNITS, UCSC_DISPLAY),
              UC_BAD_BUFFER);
}

TEST(UnitConverter, ConversionFactorIsCheckedAndRefusalsChangeNothing)
{
    struct Case {
        float pixels;
        float units;
        int result;
    };
    // The first row has two positive values, but 0.0005 / 100 is 0.000005 units per pixel, which
    // is below the smallest factor accepted. NAN compares false with everything, so a check for
    // "zero or less" would let it through; it has to be refused as not positive.
    const Case cases[] = {
        {100.0f, 0.0005f, UC_FACTOR_TOO_SMALL},
        {0.0f, 5.0f, UC_NOT_POSITIVE},
        {5.0f, -1.0f, UC_NOT_POSITIVE},
        {NAN, 5.0f, UC_NOT_POSITIVE},
    };
    for (const auto& c : cases) {
        // Each row gets a new converter with the factor 25.4 / 200 = 0.127, so a refusal that
        // changed something cannot affect the next row. The two original values are checked as
        // well, because copying rebuilds the factor from them.
        UnitConverter converter(unitById(UNIT_MILLIMETERS), 200.0f, 25.4f);
        EXPECT_EQ(converter.setupConversionFactor(c.pixels, c.units), c.result) << c.pixels;
        EXPECT_FLOAT_EQ(converter.getConversionFactor(), 0.127f);
        EXPECT_FLOAT_EQ(converter.getOriginalPixelValue(), 200.0f);
        EXPECT_FLOAT_EQ(converter.getOriginalUnitsValue(), 25.4f);
    }
}

TEST(UnitConverter, ConversionFactorFromTexts)
{
    UnitConverter converter(unitById(UNIT_MILLIMETERS), 1.0f, 1.0f);
    EXPECT_EQ(converter.setupConversionFactor("200", "25.4"), UC_SUCCESS);
    EXPECT_FLOAT_EQ(converter.getConversionFactor(), 0.127f);
    EXPECT_EQ(converter.setupConversionFactor("two", "25.4"), UC_NOT_A_NUMBER);
    // 1e999 is well-formed but beyond the range of a float or double, and it gets the same result
    // as a text without digits. A null text is reported as a bad buffer instead.
    EXPECT_EQ(converter.setupConversionFactor("2", "1e999"), UC_NOT_A_NUMBER);
    EXPECT_EQ(converter.setupConversionFactor(nullptr, "1"), UC_BAD_BUFFER);
    // The factor set by the first call must survive the three refusals in between.
    EXPECT_FLOAT_EQ(converter.getConversionFactor(), 0.127f);
}

TEST(UnitConverter, RefusedConstructorValuesKeepOneUnitPerPixel)
{
    // A constructor returns no result, so refused values show only in the factor: it is 1 rather
    // than anything derived from 0 and 3, and 4 pixels convert to 4 units.
    UnitConverter converter(unitById(UNIT_INCHES), 0.0f, 3.0f);
    EXPECT_FLOAT_EQ(converter.getConversionFactor(), 1.0f);
    EXPECT_FLOAT_EQ(converter.convertPixelsToUnits(4.0f), 4.0f);
}

TEST(UnitConverter, PixelsUnitRoundsPixelResultsToOneDecimal)
{
    // A factor of 1 leaves the value itself unchanged, so any difference comes from rounding: 2.26
    // becomes 2.3 with the pixels unit and stays 2.26 with millimeters.
    UnitConverter pixels(UnitManager::getInstance()->getPixelsUnit(), 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(pixels.convertUnitsToPixels(2.26f), 2.3f);
    UnitConverter millimeters(unitById(UNIT_MILLIMETERS), 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(millimeters.convertUnitsToPixels(2.26f), 2.26f);
}

TEST(UnitConverter, PositionsConvertOnlyWhenApplied)
{
    // The factor is 1 / 10 = 0.1 units per pixel. Until positions are switched on, 50 comes back
    // unchanged with an empty abbreviation, so the value is not labelled as millimeters;
    // afterwards it is 50 * 0.1 = 5.
    UnitConverter converter(unitById(UNIT_MILLIMETERS), 10.0f, 1.0f);
    EXPECT_FLOAT_EQ(converter.convertPositionToUnits(50.0f), 50.0f);
    EXPECT_STREQ(converter.getPositionUnitAbbreviation(), "");
    converter.setApplyToPositions(true);
    EXPECT_FLOAT_EQ(converter.convertPositionToUnits(50.0f), 5.0f);
    EXPECT_STREQ(converter.getPositionUnitAbbreviation(), "mm");
}

TEST(UnitConverter, TextsNeedAFullBuffer)
{
    UnitConverter converter(unitById(UNIT_MILLIMETERS), 1.0f, 1.0f);
    char text[UnitConverter::BUFF_SIZE];
    // The length is held against BUFF_SIZE and not against the text to be written, so one byte
    // less is refused. With a full buffer the value is written with nine decimals, trailing zeros
    // included.
    EXPECT_EQ(converter.format(1.5f, text, UnitConverter::BUFF_SIZE - 1), UC_BAD_BUFFER);
    EXPECT_EQ(converter.format(1.5f, nullptr, UnitConverter::BUFF_SIZE), UC_BAD_BUFFER);
    ASSERT_EQ(converter.format(1.5f, text, UnitConverter::BUFF_SIZE), UC_SUCCESS);
    EXPECT_STREQ(text, "1.500000000");
}

TEST(UnitConverter, RoundedPointWithUnit)
{
    // The factor is 12.7 / 100 = 0.127, so (10, 20) becomes (1.27, 2.54). Positions must be
    // switched on first, or the point would stay in pixels.
    UnitConverter converter(unitById(UNIT_MILLIMETERS), 100.0f, 12.7f);
    converter.setApplyToPositions(true);
    char text[UnitConverter::BUFF_SIZE];
    ASSERT_EQ(converter.convertPointToUnitsRounded_Parens(10.0f, 20.0f, text, sizeof(text), true),
              UC_SUCCESS);
    EXPECT_STREQ(text, "(1.27, 2.54) mm");
    ASSERT_EQ(converter.convertPointToUnitsRounded_XY(10.0f, 20.0f, text, sizeof(text)),
              UC_SUCCESS);
    EXPECT_STREQ(text, "x=1.27, y=2.54");

    converter.setUnit(nullptr);
    // The buffer is large enough here; the refusal comes from the null unit set just before.
    EXPECT_EQ(converter.convertPointToUnitsRounded_Parens(1.0f, 2.0f, text, sizeof(text), true),
              UC_BAD_BUFFER);
}

TEST(UnitConverter, TwoValueTextsNeverPassTheirLength)
{
    UnitConverter converter(unitById(UNIT_MILLIMETERS), 1.0f, 1.0f);
    // The eight extra bytes lie past the length passed to format and reveal a write beyond it. In
    // fixed notation -3.0e38 has 39 digits before the point, so two such values overfill the
    // buffer and the text is cut at BUFF_SIZE - 1 characters, still with success.
    char text[UnitConverter::BUFF_SIZE + 8];
    std::memset(text, 'x', sizeof(text));
    ASSERT_EQ(converter.format(-3.0e38f, -3.0e38f, text, UnitConverter::BUFF_SIZE), UC_SUCCESS);
    EXPECT_EQ(std::strlen(text), UnitConverter::BUFF_SIZE - 1);
    EXPECT_EQ(text[UnitConverter::BUFF_SIZE], 'x');
}

TEST(UnitConverter, DecimalsFollowTheUnit)
{
    UnitConverter converter(unitById(UNIT_MILLIMETERS), 1.0f, 1.0f);
    converter.setNumberOfDecimals(4);
    EXPECT_FLOAT_EQ(converter.round(1.23456f), 1.2346f);
    // A negative count rounds to the left of the point: -1 means tens, so 14 becomes 10.
    converter.setNumberOfDecimals(-1);
    EXPECT_FLOAT_EQ(converter.round(14.0f), 10.0f);
    // The pixels unit brings back two decimals.
    converter.setUnit(UnitManager::getInstance()->getPixelsUnit());
    EXPECT_EQ(converter.getNumberOfDecimals(), 2);
    EXPECT_FLOAT_EQ(converter.round(1.23456f), 1.23f);
}

TEST(UnitConverter, CopyRebuildsTheFactorFromTheOriginalValues)
{
    UnitConverter source(unitById(UNIT_INCHES), 50.0f, 2.0f);
    source.setNumberOfDecimals(3);
    source.setApplyToPositions(true);
    UnitConverter copy(source);
    // The target starts with another unit and the factor 1, so the values expected below can come
    // only from the assignment. The source's factor is 2 / 50 = 0.04.
    UnitConverter assigned(unitById(UNIT_MILS), 1.0f, 1.0f);
    assigned = source;
    for (const UnitConverter* c : {&copy, &assigned}) {
        EXPECT_EQ(c->getUnit(), source.getUnit());
        EXPECT_FLOAT_EQ(c->getConversionFactor(), 0.04f);
        EXPECT_EQ(c->getNumberOfDecimals(), 3);
        EXPECT_TRUE(c->getApplyToPositions());
    }
}

TEST(UnitConverter, SummaryNamesTheUnit)
{
    UnitConverter converter(unitById(UNIT_MILLIMETERS), 200.0f, 25.4f);
    ConsoleCapture console;
    converter.printSummary();
    const std::string text = console.text();
    // Searching for fragments leaves the rest of the summary free to change, but the spacing and
    // line ends inside them must match exactly. The factor shown is 25.4 / 200 = 0.127.
    EXPECT_NE(text.find("Unit Converter Summary:"), std::string::npos);
    EXPECT_NE(text.find("    Units given by user (as a DISPLAY string):   '25.4' millimeters\n"),
              std::string::npos);
    EXPECT_NE(text.find("    Conversion factor (as a DISPLAY string): '0.127' millimeters/pixel\n"),
              std::string::npos);
}

}  // namespace
}  // namespace lmsx
