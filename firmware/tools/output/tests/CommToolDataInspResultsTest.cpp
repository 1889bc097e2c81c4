// The inspection-result item: the frame number as text with and without
// its label, every other directive silent, and the PLC word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OutputTestSupport.h"
#include "PlcTableFixture.h"
#include "acquisition/FrameNumber.h"
#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolDataFormat.h"
#include "tools/output/CommToolDataInspResults.h"
#include "vxworks/console.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::insp_results_item_test {
namespace {

using output_test::bufferBytes;

// Feeds the inspection-result item a fixed frame number and checks what it writes as text and
// stores in the PLC table. The fixture installs this function as the global frame number getter
// and removes it afterwards, so no camera has to run. Directives are added from small specs, and
// then one walk is made over them. Only those with the frame count id may leave a trace, whatever
// their kind.
int32_t frameOf1234() { return 1234; }

struct DirectiveSpec {
    TY_COMM_TOOL_TOOL_DATA_ID id;
    CommToolResultType type;
    int location;
};

class CommToolDataInspResultsTest : public testing::Test {
protected:
    // The getter is global, so the destructor has to clear it or the fixed 1234 would carry over
    // into later tests.
    CommToolDataInspResultsTest() { setFrameNumberGetter(&frameOf1234); }
    ~CommToolDataInspResultsTest() override { setFrameNumberGetter(nullptr); }

    static void addAll(CommToolDataInspResults& item, const std::vector<DirectiveSpec>& specs)
    {
        for (const DirectiveSpec& spec : specs) {
            // End-of-line entries have their own add call, so the spec's id and location are
            // ignored for them.
            if (spec.type == COMM_TOOL_EOL) {
                item.add_tool_data_eol();
            } else {
                // Only the tool name directive carries text. It is a string literal, so it stays
                // valid however long the item keeps the pointer.
                item.AddDirective(spec.id, spec.type, spec.location, 1, 40, spec.id == TR_PARAM_TOOL_NAME ? "Insp" : nullptr);
            }
        }
    }

    TempDataRoot root_;
};

TEST_F(CommToolDataInspResultsTest, WritesTheFrameNumberForEachFrameDirectiveOnly)
{
    struct Case {
        const char* name;
        bool labels;
        const char* delimiter;
        std::vector<DirectiveSpec> directives;
        std::string expected;
    };
    // In the mixed case two of the five directives carry the frame count, one as a statistic and
    // one as a parameter. Each writes "1234" and the space delimiter, giving "1234 1234 "; the
    // three between them add nothing, not even a delimiter.
    const Case cases[] = {
        {"labels on, comma", true, ",", {{TR_FRAME_COUNT, COMM_TOOL_RESULT, 1}}, "Frame Number = 1234,"},
        {"labels off, comma", false, ",", {{TR_FRAME_COUNT, COMM_TOOL_RESULT, 1}}, "1234,"},
        {"any directive type, nothing for other ids, text or end of line", false, " ",
         {{TR_FRAME_COUNT, COMM_TOOL_STAT, 0},
          {TR_NONE, COMM_TOOL_EOL, 0},
          {TR_RESULT_SUCCESS, COMM_TOOL_RESULT, 2},
          {TR_PARAM_TOOL_NAME, COMM_TOOL_TEXT, 3},
          {TR_FRAME_COUNT, COMM_TOOL_PARAM, 4}},
         "1234 1234 "},
        {"no directives", true, ",", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommToolDataInspResults item;
        EXPECT_EQ(item.toolType(), TT_CAMERA);
        addAll(item, c.directives);
        CommToolDataFormat format;
        format.set_delimiter_string(c.delimiter);
        format.set_labels_enabled_flag(c.labels);
        CommToolBuffer buffer(CommToolBuffer::DEFAULT_CAPACITY);
        ConsoleCapture console;
        EXPECT_TRUE(item.add2buffer(&buffer, &format));
        EXPECT_EQ(bufferBytes(buffer), c.expected);
        // The other directives are passed over silently, with no refusal on the console.
        EXPECT_EQ(console.text(), "");
    }
}

TEST_F(CommToolDataInspResultsTest, StoresTheFrameNumberAtEachFrameDirectivesLocation)
{
    PlcTableFixture plc;
    // Makes each untouched 32-bit location read 0xA5A5A5A5, so a stray zero would be seen too.
    plc.fill(0xA5);
    CommToolDataInspResults item;
    addAll(item, {{TR_FRAME_COUNT, COMM_TOOL_RESULT, 5},
                  {TR_RESULT_SUCCESS, COMM_TOOL_RESULT, 6},
                  {TR_PARAM_TOOL_NAME, COMM_TOOL_TEXT, 7},
                  {TR_FRAME_COUNT, COMM_TOOL_STAT, 9}});
    item.StorePlcData();
    EXPECT_EQ(plc.value(5), 1234u);
    EXPECT_EQ(plc.value(9), 1234u);
    // Locations 6 and 7 belong to directives that must store nothing; 4, 8 and 10 are neighbours
    // that a write of the wrong width or offset would hit.
    for (int untouched : {4, 6, 7, 8, 10}) {
        EXPECT_EQ(plc.value(untouched), 0xA5A5A5A5u) << "location " << untouched;
    }
}

TEST_F(CommToolDataInspResultsTest, AddedIdCarriesNothingElse)
{
    CommToolDataInspResults item;
    // TR_NONE is dropped instead of being stored as an empty directive, so the next id is the only
    // entry.
    item.add_tool_data_id(TR_NONE);
    EXPECT_TRUE(item.directives().empty());
    item.add_tool_data_id(TR_FRAME_COUNT);
    ASSERT_EQ(item.directives().size(), 1u);
    const TY_COMM_TOOL_TOOL_DATA& directive = item.directives().front();
    EXPECT_EQ(directive.id, TR_FRAME_COUNT);
    EXPECT_EQ(directive.location, 0);
    EXPECT_EQ(directive.text, nullptr);
    CommToolDataFormat format;
    format.set_delimiter_string(";");
    CommToolBuffer buffer(CommToolBuffer::DEFAULT_CAPACITY);
    // An id added without location or text is still enough for the text walk.
    item.add2buffer(&buffer, &format);
    EXPECT_EQ(bufferBytes(buffer), "1234;");
}

}  // namespace
}  // namespace lmsx::insp_results_item_test
