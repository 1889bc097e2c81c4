// The walk the bead and profile items share: an id outside the item's
// table and an invalid directive kind write and store nothing and name the
// item on the console, in the text and in the PLC walk.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "OutputTestSupport.h"
#include "PlcTableFixture.h"
#include "tools/inspection/BeadTool.h"
#include "tools/inspection/ProfileTool.h"
#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolDataBead.h"
#include "tools/output/CommToolDataFormat.h"
#include "tools/output/CommToolDataProfile.h"
#include "vxworks/console.h"

namespace lmsx {
namespace {

// Drives a bead item and a profile item through the text walk and then the PLC walk, with two
// directives that neither can render. Each case holds an id foreign to its item and the exact
// console lines both walks must print. The buffer has to stay empty and the prefilled PLC table
// unchanged, so the console is the only place where a refusal shows.
struct PlainItemCase {
    const char* name;
    TY_COMM_TOOL_TOOL_DATA_ID foreignId;  // the tool's own status: not in the item's table
    std::string textLines;
    std::string plcLines;
};

const PlainItemCase kPlainItemCases[] = {
    {"bead", TR_RESULT_STATUS_BEAD,
     "CommToolDataBead::add2buffer() ERROR - Invalid TOOLID \n"
     "ERROR:  CommToolDataBead::add2buffer() - Invalid data type (3) \n",
     "CommToolDataBead::StorePlcData() ERROR - Invalid TOOLID \n"
     "ERROR:  CommToolDataBead::StorePlcData() - Invalid data type (3) \n"},
    {"profile", TR_TOOL_STATUS,
     "CommToolDataProfile::add2buffer() ERROR - Invalid TOOLID=232 \n"
     "ERROR:  CommToolDataProfile::add2buffer() - Invalid data type (3) \n",
     "CommToolDataProfile::StorePlcData() ERROR - Invalid TOOLID \n"
     "ERROR:  CommToolDataProfile::StorePlcData() - Invalid data type (3) \n"},
};

class CommToolDataConvertingItemTest : public output_test::ToolPoolTest {};

TEST_F(CommToolDataConvertingItemTest, NamesForeignIdsAndInvalidKindsOnTheConsole)
{
    BeadTool bead("Bead1");
    ProfileTool profile("Profile1");
    for (const PlainItemCase& c : kPlainItemCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CommToolData> item;
        if (std::string(c.name) == "bead") {
            item = std::make_unique<CommToolDataBead>(&bead);
        } else {
            item = std::make_unique<CommToolDataProfile>(&profile);
        }
        // Here the id is at fault and the kind is valid; the next directive has an invalid kind
        // instead. Each gives one of the two expected lines, in this order.
        item->AddDirective(c.foreignId, COMM_TOOL_RESULT, 1, 1, 0, nullptr);
        item->AddDirective(TR_RESULT_SUCCESS, static_cast<CommToolResultType>(3), 2, 1, 0, nullptr);
        CommToolDataFormat format;
        format.set_delimiter_string(",");
        CommToolBuffer buffer(CommToolBuffer::DEFAULT_CAPACITY);
        {
            // The inner block ends this capture before the PLC capture starts, so the text walk's
            // lines cannot turn up among the PLC lines.
            ConsoleCapture console;
            // Refused directives do not fail the walk: it still answers true.
            EXPECT_TRUE(item->add2buffer(&buffer, &format));
            EXPECT_EQ(console.text(), c.textLines);
        }
        EXPECT_EQ(output_test::bufferBytes(buffer), "");
        PlcTableFixture table;
        // Filling with a nonzero byte means that even a stored zero would be noticed; two 0x22
        // bytes make the 0x2222 expected in each register.
        table.fill(0x22);
        ConsoleCapture console;
        item->StorePlcData();
        EXPECT_EQ(console.text(), c.plcLines);
        EXPECT_EQ(table.registers(), std::vector<uint16_t>(PlcTableFixture::REGISTERS, 0x2222));
    }
}

}  // namespace
}  // namespace lmsx
