// The item base: its directive list, the pieces every item's walk is made
// of (texts, end of line, labels with units, element selection, angles,
// converted points), and the end-of-line and fixed-text items. A small
// plain-pattern item stands in for the per-tool items.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "OutputTestSupport.h"
#include "PlcTableFixture.h"
#include "messaging/UnitManager.h"
#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolData.h"
#include "tools/output/CommToolDataEOL.h"
#include "tools/output/CommToolDataFormat.h"
#include "tools/output/CommToolDataString.h"
#include "vxworks/console.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx {
namespace comm_tool_data_test {

using output_test::bufferBytes;
using output_test::CameraConverterScope;

// A plain-pattern item over fixed results: a scalar, a list rendered per
// element with a distance unit, and a measure angle.
class ProbeItem : public CommToolData {
public:
    // Borrowed result ids that tell the three values apart in renderValue(). TR_NONE would not do,
    // as AddDirective() refuses it, nor would TR_PARAM_TOOL_NAME, which is turned into a text
    // directive.
    static constexpr TY_COMM_TOOL_TOOL_DATA_ID kScalar = TR_RESULT_AVERAGE;
    static constexpr TY_COMM_TOOL_TOOL_DATA_ID kList = TR_RESULT_TOTAL_AREA;
    static constexpr TY_COMM_TOOL_TOOL_DATA_ID kAngle = TR_RESULT_ANGLE;

    // The expected texts below are worked out from these defaults, for example 12.5 as "12.50" and
    // the list as "1.50 2.50 3.50 ".
    float scalar = 12.5f;
    std::vector<float> list{1.5f, 2.5f, 3.5f};
    float angle = 30.0f;
    bool angleValid = true;

    // Walks the directives in the order they were added. The result is true even when the buffer
    // overflowed, so a caller has to ask the buffer itself whether the text is complete.
    bool add2buffer(CommToolBuffer* buffer, CommToolDataFormat* format) override
    {
        for (const TY_COMM_TOOL_TOOL_DATA& directive : m_directives) {
            if (directive.type == COMM_TOOL_TEXT) {
                addTextDirective(buffer, format, directive);
            } else if (directive.type == COMM_TOOL_EOL) {
                addEol(buffer, format);
            } else {
                renderValue(buffer, format, directive);
            }
        }
        return true;
    }

    // Only the text directives: the values' stores are each item's own.
    void StorePlcData() override
    {
        for (const TY_COMM_TOOL_TOOL_DATA& directive : m_directives) {
            if (directive.type == COMM_TOOL_TEXT) {
                storeTextDirective(directive);
            }
        }
    }

    using CommToolData::addLabelWithUnits;
    using CommToolData::convertTmpPoint;
    using CommToolData::guardedPlcSkips;
    using CommToolData::tmpPoint;

private:
    // Each branch writes label, value and delimiter in that order. The label call gets the format,
    // whose labels flag decides whether the label appears.
    void renderValue(CommToolBuffer* buffer, CommToolDataFormat* format, const TY_COMM_TOOL_TOOL_DATA& directive)
    {
        switch (directive.id) {
        case kScalar:
            addLabel(buffer, format, "Average");
            buffer->add_ascii_float(scalar);
            addDelimiter(buffer, format);
            break;
        case kList:
            for (size_t i = 0; i < list.size(); ++i) {
                // The index passed here counts from 0 while the directive's location counts from
                // 1: location 2 picks list[1], or 2.5. Zero and negative locations pick every
                // element, and one past the end picks none.
                if (elementSelected(directive, static_cast<int>(i))) {
                    addLabel(buffer, format, "Area", UNIT_LABEL_DISTANCE);
                    buffer->add_ascii_float(list[i]);
                    addDelimiter(buffer, format);
                }
            }
            break;
        case kAngle:
            // writeAngle() adds label and delimiter itself. For an invalid angle it leaves out
            // just the number, so the field keeps its place in the record.
            writeAngle(buffer, format, "Angle", angle, TT_MEASURE, kAngle, true, angleValid);
            break;
        default:
            break;
        }
    }
};

// A new fixture is made for each test, so a changed delimiter or line end does not carry over into
// the next one.
class CommToolDataTest : public testing::Test {
protected:
    TempDataRoot root_;
    CommToolBuffer buffer_{256};
    CommToolDataFormat format_;

    void SetUp() override
    {
        format_.set_eol_string(EOL_CR_LF);
        format_.set_delimiter_string(" ");
    }

    // Empties the buffer first, so a test can render several times and compare just the latest
    // text. The item's return value is dropped; tests that care about it call add2buffer()
    // directly.
    std::string render(CommToolData& item)
    {
        buffer_.reset_buffer();
        item.add2buffer(&buffer_, &format_);
        return bufferBytes(buffer_);
    }
};

const Unit* millimetres() { return UnitManager::getInstance()->getUnitByID(UNIT_MILLIMETERS); }

// ---- the directive list ----------------------------------------------------

TEST_F(CommToolDataTest, AnItemWithoutDirectivesRendersNothing)
{
    CommToolData base;
    // The base has no walk of its own and returns false, whereas an item with a walk returns true
    // even for an empty list.
    EXPECT_FALSE(base.add2buffer(&buffer_, &format_));
    base.StorePlcData();
    EXPECT_EQ(buffer_.GetNumBytesInBuffer(), 0);
    ProbeItem probe;
    EXPECT_EQ(render(probe), "");
}

TEST_F(CommToolDataTest, DirectivesKeepTheirNumbersAndTheLocationIsTheElement)
{
    ProbeItem item;
    // The numbers 7, 3 and 40 all differ, so a mix-up of element, count and length would show. The
    // text is there to prove that it is dropped for an id other than the tool name.
    item.AddDirective(ProbeItem::kList, COMM_TOOL_STAT, 7, 3, 40, "ignored");
    item.AddDirective(TR_PARAM_TOOL_NAME, COMM_TOOL_RESULT, 9, 1, 20, "Blob1");
    item.add_tool_data_eol();
    ASSERT_EQ(item.directives().size(), 3u);
    const TY_COMM_TOOL_TOOL_DATA& value = item.directives().front();
    EXPECT_EQ(value.type, COMM_TOOL_STAT);
    EXPECT_EQ(value.id, ProbeItem::kList);
    EXPECT_EQ(value.text, nullptr);
    EXPECT_EQ(value.element, 7);
    // The same number goes into both fields: the renderer reads it as an element, the PLC store as
    // a table location.
    EXPECT_EQ(value.location, 7);
    EXPECT_EQ(value.count, 3);
    EXPECT_EQ(value.length, 40);
    const TY_COMM_TOOL_TOOL_DATA& name = *std::next(item.directives().begin());
    EXPECT_EQ(name.type, COMM_TOOL_TEXT);  // whatever type came with it
    EXPECT_EQ(name.id, TR_PARAM_TOOL_NAME);
    EXPECT_STREQ(name.text, "Blob1");
    EXPECT_EQ(name.location, 9);
    EXPECT_EQ(name.count, 1);
    EXPECT_EQ(name.length, 20);
    EXPECT_EQ(item.directives().back().type, COMM_TOOL_EOL);
    EXPECT_EQ(item.directives().back().id, TR_NONE);
}

TEST_F(CommToolDataTest, RefusedDirectivesLeaveTheListAndSaySo)
{
    // One refused call and the exact console line it must print.
    struct Refusal {
        std::function<void(CommToolData&)> add;
        const char* message;
    };
    const Refusal refusals[] = {
        {[](CommToolData& item) { item.AddDirective(TR_NONE, COMM_TOOL_RESULT, 1, 1, 40, nullptr); },
         "CommToolData:  Attempting to add invalid output directive \n"},
        {[](CommToolData& item) { item.AddDirective(TR_PARAM_TOOL_NAME, COMM_TOOL_TEXT, 1, 1, 40, nullptr); },
         "CommToolData - Error:  Null toolname string passed in \n"},
        {[](CommToolData& item) { item.AddDirectiveToolName(nullptr, 1, 1, 40); },
         "CommToolData - Error:  Null toolname string passed in \n"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.message);
        ProbeItem item;
        // One good directive goes in first, so a final size of 1 shows that the refused one was
        // not added and that the existing one was not lost.
        item.AddDirective(ProbeItem::kScalar, COMM_TOOL_RESULT, 1, 1, 40, nullptr);
        ConsoleCapture console;
        r.add(item);
        EXPECT_EQ(console.text(), r.message);
        EXPECT_EQ(item.directives().size(), 1u);
    }
}

TEST_F(CommToolDataTest, ToolNameIsAnOwnCopyFreedWithTheItem)
{
    char name[] = "Blob1";
    auto item = std::make_unique<ProbeItem>();
    item->AddDirectiveToolName(name, 0, 0, 0);
    // The same name goes in by the second route, through the general call, which must copy it just
    // as the dedicated one does.
    item->AddDirective(TR_PARAM_TOOL_NAME, COMM_TOOL_TEXT, 0, 0, 0, name);
    // Changing the caller's array afterwards exposes a directive that kept the pointer: it would
    // read "Xlob1".
    name[0] = 'X';
    for (const TY_COMM_TOOL_TOOL_DATA& d : item->directives()) {
        EXPECT_STREQ(d.text, "Blob1");
        EXPECT_NE(d.text, name);
    }
    item.reset();  // the sanitizers catch a text freed twice or not at all
}

// ---- rendering -------------------------------------------------------------

struct Directive {
    TY_COMM_TOOL_TOOL_DATA_ID id;  // TR_NONE: an end of line
    // For the list, 0 or below means every element and n the nth, counted from 1.
    int location;
};

// One walk: the directives to add, whether labels are on, and the exact bytes that must come out.
struct RenderCase {
    const char* name;
    bool labels;
    std::vector<Directive> directives;
    const char* text;
};

TEST_F(CommToolDataTest, WalkPiecesRenderLabelsValuesDelimitersAndLineEnds)
{
    const RenderCase cases[] = {
        {"value alone", false, {{ProbeItem::kScalar, 0}}, "12.50 "},
        {"label and value", true, {{ProbeItem::kScalar, 0}}, "Average = 12.50 "},
        {"end of line has no delimiter", false, {{ProbeItem::kScalar, 0}, {TR_NONE, 0}, {ProbeItem::kScalar, 0}},
         "12.50 \r\n12.50 "},
        {"every element", false, {{ProbeItem::kList, 0}}, "1.50 2.50 3.50 "},
        {"every element, negative number", false, {{ProbeItem::kList, -1}}, "1.50 2.50 3.50 "},
        {"second element only", false, {{ProbeItem::kList, 2}}, "2.50 "},
        {"element beyond the list", false, {{ProbeItem::kList, 4}}, ""},
        {"element with its unit label", true, {{ProbeItem::kList, 3}}, "Area (px) = 3.50 "},
        {"angle", true, {{ProbeItem::kAngle, 0}}, "Angle = 30.00 "},
    };
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeItem item;
        for (const Directive& d : c.directives) {
            // TR_NONE serves as a marker in the table only, because AddDirective() would refuse
            // it; the end of line has its own call.
            if (d.id == TR_NONE) {
                item.add_tool_data_eol();
            } else {
                item.AddDirective(d.id, COMM_TOOL_RESULT, d.location, 1, 40, nullptr);
            }
        }
        // format_ is shared by the whole loop, so the flag is set for each case and not left over
        // from the previous one.
        format_.set_labels_enabled_flag(c.labels);
        EXPECT_EQ(render(item), c.text);
    }
}

TEST_F(CommToolDataTest, ToolNameThenEndOfLine)
{
    ProbeItem item;
    item.AddDirective(TR_PARAM_TOOL_NAME, COMM_TOOL_TEXT, 0, 0, 0, "Blob1");
    item.add_tool_data_eol();
    EXPECT_EQ(render(item), "Blob1 \r\n");
    format_.set_eol_string(EOL_LF);
    // The delimiter text "EOL" is not written literally but replaced by the current line end. The
    // name is thus followed by one LF as its delimiter and a second LF from the end-of-line
    // directive.
    format_.set_delimiter_string("EOL");
    EXPECT_EQ(render(item), "Blob1\n\n");
}

// The walk goes on after an overflow; the buffer refuses the rest.
TEST_F(CommToolDataTest, OverflowStopsTheTextNotTheWalk)
{
    // Of the 8 bytes, "12.50 " takes 6. The 12 letters of the name do not fit in the remaining 2,
    // and after that refusal not even the name's one-byte delimiter is accepted.
    CommToolBuffer small(8);
    ProbeItem item;
    item.AddDirective(ProbeItem::kScalar, COMM_TOOL_RESULT, 0, 1, 40, nullptr);
    item.AddDirective(TR_PARAM_TOOL_NAME, COMM_TOOL_TEXT, 0, 0, 0, "LongToolName");
    item.AddDirective(ProbeItem::kScalar, COMM_TOOL_RESULT, 0, 1, 40, nullptr);
    // Still true after the overflow, which is_overflowed() alone reports.
    EXPECT_TRUE(item.add2buffer(&small, &format_));
    EXPECT_TRUE(small.is_overflowed());
    EXPECT_EQ(bufferBytes(small), "12.50 ");
}

// applyToLocations says whether the converter also converts offsets and locations, which decides
// the unit of two of the strategies.
struct UnitCase {
    CommToolDataUnitLabelStrategy strategy;
    bool applyToLocations;
    const char* text;
};

TEST_F(CommToolDataTest, LabelsNameTheUnitOfTheirStrategy)
{
    // A distance is always labelled in the converter's unit. Locations and offsets are labelled in
    // it only when the converter applies to them, and in pixels otherwise. The value 7 is no known
    // strategy and must give a label without a unit, not a failure.
    const UnitCase cases[] = {
        {UNIT_LABEL_NONE, false, "Size = "},
        {UNIT_LABEL_NONE, true, "Size = "},
        {UNIT_LABEL_DISTANCE, false, "Size (mm) = "},
        {UNIT_LABEL_DISTANCE, true, "Size (mm) = "},
        {UNIT_LABEL_LOCATION, false, "Size (px) = "},
        {UNIT_LABEL_LOCATION, true, "Size (mm) = "},
        {UNIT_LABEL_OFFSET, false, "Size (px) = "},
        {UNIT_LABEL_OFFSET, true, "Size (mm) = "},
        {static_cast<CommToolDataUnitLabelStrategy>(7), true, "Size = "},
    };
    for (const UnitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.strategy << (c.applyToLocations ? " converting locations" : ""));
        RwcConverter converter;
        converter.setUnit(millimetres());
        ASSERT_EQ(converter.setScaling(1.0f, 20.0f), RWC_SUCCESS);
        converter.setApplyToOffsetsAndLocations(c.applyToLocations);
        CameraConverterScope scope(converter);
        // Built inside the scope, so that it picks up the millimetre converter of this case.
        ProbeItem item;
        buffer_.reset_buffer();
        // Called directly and without a format, so the labels flag plays no part here.
        item.addLabelWithUnits(&buffer_, "Size", c.strategy);
        EXPECT_EQ(bufferBytes(buffer_), c.text);
    }
}

TEST_F(CommToolDataTest, FormattedUnits)
{
    // The longer result, " (mm)", needs six bytes with its terminator: a blank and two brackets
    // are added to the unit text, so the output must be larger than the unit.
    char out[16];
    CommToolData::getFormattedUnitsOutput("mm", out);
    EXPECT_STREQ(out, " (mm)");
    CommToolData::getFormattedUnitsOutput("", out);
    EXPECT_STREQ(out, " ()");
}

// mirrored turns the sign of the angle round, 30 into -30. An angle that is not valid gives an
// empty field between label and delimiter.
struct AngleCase {
    bool mirrored;
    bool labels;
    bool valid;
    const char* text;
};

TEST_F(CommToolDataTest, AnglesAreConvertedWithTheItemsOwnConverter)
{
    const AngleCase cases[] = {
        {false, true, false, "Angle = ;"}, {false, false, false, ";"},   {false, false, true, "30.00;"},
        {true, false, true, "-30.00;"},    {true, true, true, "Angle = -30.00;"},
    };
    format_.set_delimiter_string(";");
    for (const AngleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mirrored << c.labels << c.valid);
        // Declared outside the inner block because the item has to live on after the converter
        // scope has ended.
        std::unique_ptr<ProbeItem> item;
        {
            RwcConverter converter;
            ASSERT_EQ(converter.setRwcViaNativeImagerCoords(0, 0, 0, 0, 1, 0, 1, 0, c.mirrored), RWC_SUCCESS);
            CameraConverterScope scope(converter);
            item = std::make_unique<ProbeItem>();
        }
        // The camera file's converter is back to its own; the item keeps its copy.
        item->AddDirective(ProbeItem::kAngle, COMM_TOOL_RESULT, 0, 1, 40, nullptr);
        // Set before rendering, since the item reads the flag during its walk and not when the
        // directive is added.
        item->angleValid = c.valid;
        format_.set_labels_enabled_flag(c.labels);
        EXPECT_EQ(render(*item), c.text);
    }
}

TEST_F(CommToolDataTest, TmpPointIsConvertedInSinglePrecision)
{
    RwcConverter shifted;
    // This converter moves the origin to (10, 20) without turning or scaling. The point (1.5, 0.1)
    // therefore becomes (11.5, 20.1) when it applies to locations and stays as it is when it does
    // not.
    ASSERT_EQ(shifted.setRwcViaNativeImagerCoords(0, 0, 10, 20, 1, 0, 11, 20, false), RWC_SUCCESS);
    for (bool apply : {false, true}) {
        SCOPED_TRACE(apply);
        shifted.setApplyToOffsetsAndLocations(apply);
        CameraConverterScope scope(shifted);
        ProbeItem item;
        item.tmpPoint = Point{1.5, 0.1};
        item.convertTmpPoint();
        EXPECT_FLOAT_EQ(static_cast<float>(item.tmpPoint.x), apply ? 11.5f : 1.5f);
        EXPECT_FLOAT_EQ(static_cast<float>(item.tmpPoint.y), apply ? 20.1f : 0.1f);
        // The double 0.1 changes when it is cast to float and back, so this equality holds only if
        // the point went through single precision. It must do so even when the converter does not
        // apply to locations.
        EXPECT_EQ(item.tmpPoint.y, static_cast<double>(static_cast<float>(item.tmpPoint.y)));
    }
}

struct SkipCase {
    int location;
    int count;
    bool skipped;
};

TEST_F(CommToolDataTest, GuardedPatternSkipsDirectivesOutsideTheTableOrWithoutCount)
{
    // Locations 1 and 464 are the ends of the accepted range, 0 and 465 the first ones outside it.
    // A count of 0 means no store, but -1 does not: the test is for zero, not for a positive
    // number.
    const SkipCase cases[] = {{0, 1, true},     {1, 1, false},   {464, 1, false}, {465, 1, true},
                              {-3, 1, true},    {5, 0, true},    {5, -1, false}};
    for (const SkipCase& c : cases) {
        TY_COMM_TOOL_TOOL_DATA d;
        d.location = c.location;
        d.count = c.count;
        EXPECT_EQ(ProbeItem::guardedPlcSkips(d), c.skipped) << c.location << " " << c.count;
    }
}

// Words of the table that a store changed from the fill byte.
std::vector<int> touchedWords(const PlcTableFixture& table)
{
    std::vector<int> words;
    // Locations count from 1, and the last word, PLC_WORDS, is included.
    for (int location = 1; location <= CommToolData::PLC_WORDS; ++location) {
        // The constant is the fill byte 0xA5 four times over, so the table must be filled with
        // 0xA5 before the store. A store that wrote this very value would go unnoticed.
        if (table.value(location) != 0xA5A5A5A5u) {
            words.push_back(location);
        }
    }
    return words;
}

// Builds the expected list for touchedWords(): wordRange(3, 12) gives locations 3 to 14.
std::vector<int> wordRange(int first, int count)
{
    std::vector<int> words;
    for (int i = 0; i < count; ++i) words.push_back(first + i);
    return words;
}

struct TextStoreCase {
    const char* name;
    int location, count, length;  // of the tool-name directive
    std::vector<int> touched;
    const char* message;  // the start of the table's line, or empty
};

TEST_F(CommToolDataTest, TextDirectivesReachTheTableOnlyWithACount)
{
    // A text takes two words plus one for every four characters of its length: 40 gives 2 + 10 =
    // 12 words, and 0 still gives 2. Starting at 463, those two words end exactly on the last
    // location, 464.
    const TextStoreCase cases[] = {
        {"count 0 stores nothing", 3, 0, 40, {}, ""},
        {"length 40 takes 12 words", 3, 1, 40, wordRange(3, 12), ""},
        {"length 0 takes 2 words", 463, 1, 0, wordRange(463, 2), ""},
        {"no location is the table's to refuse", 0, 1, 40, {}, "CommTool::PutPlcData - Invalid string store 1"},
    };
    for (const TextStoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlcTableFixture table;
        table.fill(0xA5);
        ProbeItem item;
        item.AddDirectiveToolName("Blob1", c.location, c.count, c.length);
        ConsoleCapture console;
        item.StorePlcData();
        EXPECT_EQ(touchedWords(table), c.touched);
        if (*c.message == '\0') {
            EXPECT_EQ(console.text(), "");
        } else {
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test; the rest of the line is left open and printed on failure.
            EXPECT_EQ(console.text().rfind(c.message, 0), 0u) << console.text();
        }
    }
}

// ---- the end-of-line and fixed-text items ----------------------------------

TEST_F(CommToolDataTest, EndOfLineItemWritesOnlyTheEndOfLine)
{
    // The item has no directives and writes the line end from the format it is given.
    CommToolDataEOL eol;
    format_.set_eol_string(EOL_LF_CR);
    EXPECT_TRUE(eol.add2buffer(&buffer_, &format_));
    EXPECT_EQ(bufferBytes(buffer_), "\n\r");
    // A line end of two bytes cannot go into a buffer of one, and here, unlike in the directive
    // walk, the failure is passed on in the return value.
    CommToolBuffer full(1);
    EXPECT_FALSE(eol.add2buffer(&full, &format_));
    EXPECT_TRUE(eol.directives().empty());
}

TEST_F(CommToolDataTest, FixedItemsNeverReachTheTable)
{
    PlcTableFixture table;
    // The known fill makes a stray store visible as a changed word.
    table.fill(0xA5);
    CommToolDataEOL eol;
    CommToolDataString text("Start");
    ConsoleCapture console;
    eol.StorePlcData();
    text.StorePlcData();
    EXPECT_TRUE(touchedWords(table).empty());
    EXPECT_EQ(console.text(), "");
}

TEST_F(CommToolDataTest, StringItemWritesItsOwnCopyAndTheDelimiter)
{
    char text[] = "Start";
    CommToolDataString item(text);
    // The item must have copied the text by now, or it would write "Xtart".
    text[0] = 'X';
    format_.set_delimiter_string(",");
    EXPECT_TRUE(item.add2buffer(&buffer_, &format_));
    EXPECT_EQ(bufferBytes(buffer_), "Start,");

    // A null text counts as an empty one, and the delimiter is still written, so the field is not
    // lost.
    CommToolDataString empty(nullptr);
    EXPECT_EQ(render(empty), ",");

    // Five bytes hold "Start" but not the comma after it. The item reports failure, and the text
    // already written stays in the buffer.
    CommToolBuffer small(5);
    EXPECT_FALSE(item.add2buffer(&small, &format_));
    EXPECT_EQ(bufferBytes(small), "Start");
}

}  // namespace comm_tool_data_test
}  // namespace lmsx
