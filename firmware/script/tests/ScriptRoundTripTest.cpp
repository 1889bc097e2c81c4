// A script read, changed with every setter, written, read again: the values
// read back are the ones set, and writing again changes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../../storage/tests/StorageTestSupport.h"
#include "ScriptTestSupport.h"
#include "script/TclInterface.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"

using namespace lmsx;
using namespace script_test_support;

namespace script_round_trip_test {

constexpr const char* kFile = "/RamDisk0/Inspect.tcl";

class Symbol : public BarcodeToolData {
public:
    TY_BARCODE_TYPE get_barcode_type() const override { return BARCODE_LINEAR; }
    size_t get_ascii_barcode_data(unsigned char* buffer, size_t size) const override
    {
        std::snprintf(reinterpret_cast<char*>(buffer), size, "%s", "lot \"7\" {a}");
        return std::strlen(reinterpret_cast<char*>(buffer));
    }
    int32_t get_number_barcode_data_elements_read() const override { return 11; }
    TY_BARCODE_COORDINATES get_coordinates() const override { return {{1, 2, 3, 4, 5, 6, 7, 8}}; }
    TY_READ_STATUS get_read_status() const override { return READ_OK; }
    TY_SYMBOL_TYPE get_symbol_type() const override { return static_cast<TY_SYMBOL_TYPE>(2); }
    float Get_Quality_Overall_Grade() const override { return 3.5f; }
};

// Every setter once, on the sample script.
void setEverything(TclInterface& m)
{
    Symbol symbol;
    const std::vector<BarcodeToolData*> symbols{&symbol};
    const std::vector<GEO_MATCH_POINT> matches{{1, 2, 3, 4, 5, 0, 6, 7, 0}};
    Tcl_Region region;
    region.ints[2] = 99;
    ASSERT_TRUE(m.SetToolIntParam("thecamera", "param_exposure", 250));
    ASSERT_TRUE(m.SetToolCharParam("thecamera", "param_image_pattern", "bayer"));
    ASSERT_TRUE(m.SetToolCharParam_BigBuff("thecamera", "param_note", "long note"));
    ASSERT_TRUE(m.SetToolDoubleParam("Blob1", "result_average", 12.25));
    ASSERT_TRUE(m.SetToolDouble2f("Blob1", "result_ratio", 0.5));
    ASSERT_TRUE(m.SetToolResultAngle("Blob1", "result_angle", -12.5));
    ASSERT_TRUE(m.SetToolResultFloat7Digits("Blob1", "result_mean", 7.5f));
    ASSERT_TRUE(m.SetToolResultString("Blob1", "result_word", "word"));
    ASSERT_TRUE(m.SetToolExecTimeParam("Blob1", "result_execution_time", 3.25));
    ASSERT_TRUE(m.SetToolExecTimeDot3("Blob1", "result_execution_time_max", 4.125));
    ASSERT_TRUE(m.SetToolSinglePointParam("Blob1", "result_centre", Point{3, 4}));
    ASSERT_TRUE(m.SetToolRegionParam("thecamera", "param_adj_fov_region", region));
    ASSERT_TRUE(m.SetToolResultRectangularROI("Blob1", "result_roi",
                                              RectangularROI(FloatCartesianPoint(1, 2), FloatCartesianPoint(30, 40))));
    ASSERT_TRUE(m.SetStringCharData("Blob1", "param_label", "say \"hi\""));
    ASSERT_TRUE(m.SetToolStringParam("Blob1", "param_tool_name", "Blob1"));
    ASSERT_TRUE(m.SetPlcDataParams("Blob1", "result_areas", Tcl_PlcData{{1, 2, 3}}));
    ASSERT_TRUE(m.SetBlobToolArrayParam("Blob1", "result_areas", {TY_BLOB_DATA{}, TY_BLOB_DATA{}}));
    ASSERT_TRUE(m.SetToolAnglesParam("Blob1", "result_match_angles", matches));
    ASSERT_TRUE(m.SetToolCharParam("Blob1", "param_words", std::vector<const char*>{"a", "b"}));
    std::list<Tcl_Region> masks{region};
    ASSERT_TRUE(m.SetToolMasksParam("Blob1", "param_masks", &masks));
    std::list<Point> clicks{Point{1, 2}};
    ASSERT_TRUE(m.SetToolROIClicksParam("Blob1", "param_roi_clicks", &clicks));
    ColorProbe probe{};
    probe.tolerance = HSIPixel{10, 20, 30};
    probe.averageColor = HSIPixel{200, 40, 50};
    ASSERT_TRUE(m.SetColorProbeParam("Blob1", "param_color_probes", &clicks, {probe}));
    ASSERT_TRUE(m.SetToolBarcodeDataReadParam("Blob1", "result_data_read_from_barcode", symbols));
    ASSERT_TRUE(m.SetToolDoublesGradeParam("Blob1", "result_overall_grade", symbols));
    ASSERT_TRUE(m.SetToolIntsParam("Blob1", "result_number_of_data_elements_read", symbols));
    TestCondition condition;
    condition.name = "result_success";
    condition.enabled = 1;
    condition.kind = TEST_CONDITION_NUMERIC;
    condition.first.value = 1;
    condition.second.value = 1;
    ASSERT_TRUE(m.SetTestToolCondition("Test1", "param_input1", &condition));
    ASSERT_TRUE(m.SetTestToolInput("Test1", "param_input2", 3));
    ASSERT_TRUE(m.SetTestToolInputInvert("Test1", "param_invert_input2", true));
}


TEST(ScriptRoundTripTest, ValuesSurviveWritingAndReading)
{
    TempDataRoot root;
    auto first = modelOf(sampleScript());
    setEverything(*first);
    ASSERT_TRUE(first->SetFilename(kFile));
    ASSERT_TRUE(first->Out2File());
    const std::string written = storagetest::readHostFile(storagetest::hostPath(kFile));

    TclInterface second;
    ASSERT_TRUE(second.SetFilename(kFile));
    ASSERT_NE(second.InitFromFile(), nullptr);
    EXPECT_FALSE(second.ReadFailed());
    EXPECT_EQ(textOf(second), written);

    int32_t exposure = 0;
    EXPECT_TRUE(second.GetToolIntParam("thecamera", "param_exposure", exposure));
    EXPECT_EQ(exposure, 250);
    char word[64];
    EXPECT_TRUE(second.GetToolCharParam("thecamera", "param_image_pattern", word, sizeof word));
    EXPECT_STREQ(word, "bayer");
    EXPECT_TRUE(second.GetToolStringParam("Blob1", "param_tool_name", word, sizeof word));
    EXPECT_STREQ(word, "Blob1");
    Tcl_Region region;
    EXPECT_TRUE(second.GetToolRegionParam("thecamera", "param_adj_fov_region", region));
    EXPECT_EQ(region.ints[2], 99);
    std::list<Point> points;
    std::vector<ColorProbe> probes;
    EXPECT_TRUE(second.GetToolColorProbeParam("Blob1", "param_color_probes", points, probes));
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0].averageColor.hue, 200);
    EXPECT_EQ(probes[0].tolerance.intensity, 30);
    std::vector<const char*> areas;
    EXPECT_TRUE(second.GetToolCharParam("Blob1", "result_areas", areas));
    EXPECT_EQ(areas.size(), 2u);

    // Every setter again on the read-back script: same values, same text.
    setEverything(second);
    EXPECT_EQ(textOf(second), written);
    // The first model, read from a buffer, also holds the empty line after its last line end.
    Blocks expected = flatOf(*first).blocks;
    ASSERT_EQ(expected.back(), std::vector<std::string>{""});
    expected.pop_back();
    EXPECT_EQ(flatOf(second).blocks, expected);
}

}  // namespace script_round_trip_test
