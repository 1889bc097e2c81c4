// The blob tool's result item: every result set of the peer in every mode,
// and what the peer does not show (console lines, overflow, the converter
// copy, the tool type).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OutputTestSupport.h"
#include "PlcTableFixture.h"
#include "ConvertingItemPeer.h"
#include "tools/inspection/BlobToolTypes.h"
#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolDataBlob.h"
#include "tools/output/CommToolDataFormat.h"
#include "vxworks/console.h"

namespace lmsx {
namespace {


// The blob tool's records as the peer describes them.
struct BlobPeerRecords {
    TY_BLOB_TOOL_RESULTS results;
    TY_BLOB_TOOL_STATS stats;
    // Both flags stay false unless the peer sends the matching line; the test then passes null
    // instead of the record.
    bool hasResults = false;
    bool hasStats = false;

    explicit BlobPeerRecords(const converting_item_peer::PeerCase& c)
    {
        // The first word of a line decides where it goes, so the kinds of line may come in any
        // order; only the order of the listed blobs matters, as it becomes their index.
        for (const converting_item_peer::Tokens& t : c.itemLines) {
            if (t[0] == "blobresults") {
                readResults(t);
            } else if (t[0] == "blob") {
                const TY_BLOB_DATA blob = blobOf(t);
                // "L" and "S" fill the two single slots and are not added to the list. Any other
                // mark appends a blob, so a largest blob that should also be listed needs a line
                // of its own.
                if (t[1] == "L") {
                    results.largest_blob = blob;
                } else if (t[1] == "S") {
                    results.smallest_blob = blob;
                } else {
                    results.blobs.push_back(blob);
                }
            } else if (t[0] == "blobstats") {
                hasStats = true;
                stats.exec_time_min = converting_item_peer::toDouble(t[1]);
                stats.exec_time_max = converting_item_peer::toDouble(t[2]);
                stats.threshold_min = converting_item_peer::toDouble(t[3]);
                stats.threshold_max = converting_item_peer::toDouble(t[4]);
            } else {
                ADD_FAILURE() << "unknown peer line " << t[0];
            }
        }
    }

    // Tokens are read by position: 1 to 5 are the plain values, 6 to 14 the filter flags, 15 to 17
    // the rotation and 18 to 19 the offset. With the leading word the line must have at least 20
    // tokens.
    void readResults(const converting_item_peer::Tokens& t)
    {
        hasResults = true;
        results.success = converting_item_peer::toInt(t[1]);
        results.execution_time = converting_item_peer::toInt(t[2]);
        results.total_number_of_blobs = converting_item_peer::toInt(t[3]);
        results.total_area_for_all_blobs = converting_item_peer::toInt(t[4]);
        results.actual_threshold = converting_item_peer::toInt(t[5]);
        // Flags are matched to tokens by position alone, so this order must follow the peer's:
        // flags[0] takes t[6] and flags[8] takes t[14]. A flag added here also moves the loop's
        // bound and the token numbers after it.
        bool* flags[] = {&results.filtered_by_area,           &results.filtered_by_perimeter,
                         &results.filtered_by_compactness,    &results.filtered_by_major_axis_length,
                         &results.filtered_by_minor_axis_length, &results.filtered_by_major_axis_angle,
                         &results.filtered_by_eccentricity,   &results.filtered_by_min_radius,
                         &results.filtered_by_max_radius};
        for (int k = 0; k < 9; ++k) {
            *flags[k] = converting_item_peer::toInt(t[6 + k]) != 0;
        }
        results.trans_rot.rotation_origin_x = converting_item_peer::toDouble(t[15]);
        results.trans_rot.rotation_origin_y = converting_item_peer::toDouble(t[16]);
        results.trans_rot.rotation_in_degrees = converting_item_peer::toFloat(t[17]);
        results.rwc_offset = Point{converting_item_peer::toDouble(t[18]), converting_item_peer::toDouble(t[19])};
    }

    // The mark in t[1] is left to the caller, so the blob's values start at t[2] and run to t[16].
    static TY_BLOB_DATA blobOf(const converting_item_peer::Tokens& t)
    {
        TY_BLOB_DATA b;
        b.area = converting_item_peer::toInt(t[2]);
        b.location = Point{converting_item_peer::toDouble(t[3]), converting_item_peer::toDouble(t[4])};
        b.perimeter = converting_item_peer::toFloat(t[5]);
        b.compactness = converting_item_peer::toFloat(t[6]);
        b.majorAxisLength = converting_item_peer::toFloat(t[7]);
        b.minorAxisLength = converting_item_peer::toFloat(t[8]);
        b.majorAxisAngle = converting_item_peer::toFloat(t[9]);
        b.eccentricity = converting_item_peer::toFloat(t[10]);
        b.minRadius = converting_item_peer::toFloat(t[11]);
        b.maxRadius = converting_item_peer::toFloat(t[12]);
        b.minRadiusPosition = Point{converting_item_peer::toDouble(t[13]), converting_item_peer::toDouble(t[14])};
        b.maxRadiusPosition = Point{converting_item_peer::toDouble(t[15]), converting_item_peer::toDouble(t[16])};
        return b;
    }
};

TEST(CommToolDataBlobPeer, EveryResultSetInEveryModeMatchesThePeer)
{
    for (const converting_item_peer::PeerCase& c : converting_item_peer::runPeer("blob.py")) {
        SCOPED_TRACE(c.name);
        BlobPeerRecords records(c);
        // Must come before the item, which keeps the converter in force when it is built.
        output_test::CameraConverterScope built(c.itemConverter);
        // records is declared ahead of the item and so outlives it, as the item is given addresses
        // inside it.
        CommToolDataBlob item(nullptr, records.hasResults ? &records.results : nullptr,
                              records.hasStats ? &records.stats : nullptr);
        converting_item_peer::addDirectives(item, c);
        converting_item_peer::checkEveryMode(item, c);
    }
}

// A small item of one directive list over three blobs.
class CommToolDataBlobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The areas 100, 101 and 102 differ, so the expected text shows which blobs were written
        // and in what order.
        for (int i = 0; i < 3; ++i) {
            TY_BLOB_DATA blob;
            blob.area = 100 + i;
            blob.location = Point{10.0 * i, 5.0};
            results.blobs.push_back(blob);
        }
        results.success = 1;
        // Set by hand beside the list; a test that changes the number of blobs has to keep the two
        // in step.
        results.total_number_of_blobs = 3;
        format.set_delimiter_string(",");
    }

    // Each call uses a new buffer, so one item can be rendered repeatedly with different
    // capacities. The answer of add2buffer is left in lastAnswer for the test to check.
    std::string render(CommToolDataBlob& item, int capacity = CommToolBuffer::DEFAULT_CAPACITY)
    {
        CommToolBuffer buffer(capacity);
        lastAnswer = item.add2buffer(&buffer, &format);
        return output_test::bufferBytes(buffer);
    }

    TY_BLOB_TOOL_RESULTS results;
    TY_BLOB_TOOL_STATS stats;
    CommToolDataFormat format;
    bool lastAnswer = false;
};

TEST_F(CommToolDataBlobTest, IsTheBlobToolsItem)
{
    CommToolDataBlob item(nullptr, &results, &stats);
    EXPECT_EQ(item.toolType(), TT_BLOB);
}

TEST_F(CommToolDataBlobTest, SkipsWhatItDoesNotWriteWithoutAConsoleLine)
{
    // The stats pointer is null so that the execution time directive below has no record to read.
    CommToolDataBlob item(nullptr, &results, nullptr);
    item.AddDirective(TR_RESULT_STATUS, COMM_TOOL_RESULT, 0, 0, 0, nullptr);
    item.AddDirective(TR_PARAM_REFERENCE_POINT, COMM_TOOL_PARAM, 0, 0, 0, nullptr);
    item.AddDirective(TR_RESULT_NUM_BLOBS, static_cast<CommToolResultType>(3), 0, 0, 0, nullptr);
    item.AddDirective(TR_RESULT_EXECUTION_TIME_MIN, COMM_TOOL_STAT, 0, 0, 0, nullptr);
    item.AddDirective(TR_RESULT_NUM_BLOBS, COMM_TOOL_RESULT, 0, 0, 0, nullptr);
    ConsoleCapture console;
    // The 3 is the blob count from the last directive alone. The four before it leave neither text
    // nor a delimiter, and skipping them does not turn the answer false.
    EXPECT_EQ(render(item), "3,");
    EXPECT_TRUE(lastAnswer);
    EXPECT_EQ(console.text(), "");
}

TEST_F(CommToolDataBlobTest, AnswersFalseOnceTheBufferOverflowedAndWalksOn)
{
    CommToolDataBlob item(nullptr, &results, &stats);
    item.AddDirective(TR_RESULT_AREAS, COMM_TOOL_RESULT, 0, 0, 0, nullptr);
    item.AddDirective(TR_RESULT_NUM_BLOBS, COMM_TOOL_RESULT, 0, 0, 0, nullptr);
    // " " fills the capacity of 4; "101" runs into the slack and is kept.
    EXPECT_EQ(render(item, 4), "100 101");
    // Nothing after "101" is kept: not the third area, not the delimiter, and not the count of the
    // second directive.
    EXPECT_FALSE(lastAnswer);
    // The same item gives its whole text in a large buffer, so the overflow belongs to the buffer
    // and leaves no mark on the item.
    EXPECT_EQ(render(item), "100 101 102,3,");
    EXPECT_TRUE(lastAnswer);
}

TEST_F(CommToolDataBlobTest, MissingResultsEndThePlcStoreWithItsLine)
{
    CommToolDataBlob item(nullptr, nullptr, &stats);
    item.AddDirective(TR_RESULT_NUM_BLOBS, COMM_TOOL_RESULT, 0, 1, 0, nullptr);  // no location: skipped first
    item.AddDirectiveToolName("Blob1", 1, 1, 8);
    // This one reads the stats, which are present, yet it is not stored either: missing results
    // end the whole store, not just the directives that need them.
    item.AddDirective(TR_RESULT_EXECUTION_TIME_MIN, COMM_TOOL_STAT, 5, 1, 0, nullptr);
    PlcTableFixture table;
    table.fill(0xEE);
    ConsoleCapture console;
    item.StorePlcData();
    EXPECT_EQ(console.text(), "CommToolDataBlob::StorePlcData() - ERROR:  NULL results ptr \n");
    // Comparing every register also shows that the tool name directive at location 1 wrote nothing
    // before the store ended.
    EXPECT_EQ(table.registers(), std::vector<uint16_t>(PlcTableFixture::REGISTERS, 0xEEEE));
}

TEST_F(CommToolDataBlobTest, AListRunPastTheTableIsRefusedOnceWhereItLeavesIt)
{
    CommToolDataBlob item(nullptr, &results, &stats);
    // The count comes from the script: the run must not print a line per
    // element that lies beyond the table.
    item.AddDirective(TR_RESULT_AREAS, COMM_TOOL_RESULT, 463, 100000, 0, nullptr);
    PlcTableFixture table;
    ConsoleCapture console;
    item.StorePlcData();
    // Elements go to consecutive locations: 100 to 463 and 101 to 464. The third area would go to
    // 465, the first location outside, which gives the one line; the other 99997 elements add
    // none.
    EXPECT_EQ(table.value(463), 100u);
    EXPECT_EQ(table.value(464), 101u);
    EXPECT_EQ(console.text(), "CommTool::PutPlcData int - Invalid location (465) \n");
}

TEST_F(CommToolDataBlobTest, KeepsTheConverterItWasBuiltWith)
{
    results.blobs[0].perimeter = 8.0f;
    RwcConverter millimetres;
    millimetres.setUnit(UnitManager::getInstance()->getUnitByID(UNIT_MILLIMETERS));
    // The factor is the first value over the second, here 1/4, so the perimeter of 8 is written as
    // 2.
    millimetres.setScaling(1.0f, 4.0f);
    output_test::CameraConverterScope built(millimetres);
    CommToolDataBlob item(nullptr, &results, &stats);
    // With 1 as the location only the first blob's perimeter is written; with 0, as in the
    // overflow test, the whole list is.
    item.AddDirective(TR_RESULT_PERIMETERS, COMM_TOOL_RESULT, 1, 0, 0, nullptr);
    format.set_labels_enabled_flag(true);
    // A default converter is in force by the time of the render, so the "mm" and the scaled 2 can
    // only come from the converter taken at construction.
    output_test::CameraConverterScope later{RwcConverter()};
    EXPECT_EQ(render(item), "All Blob Perimeters (mm) = 2,");
}

}  // namespace
}  // namespace lmsx
