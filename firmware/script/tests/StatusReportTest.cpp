#include "script/StatusReport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace status_report_test {

using namespace lmsx;

TEST(StatusReport, WordFromParts)
{
    const StatusReport report(24, STATREP_TOOL_FAILED, 2);
    char text[9];
    ASSERT_TRUE(report.GetStatusString(text, sizeof text));
    EXPECT_STREQ(text, "18030200");
    EXPECT_EQ(report.GetComponentId(), 24);
    EXPECT_EQ(report.GetGenericCode(), STATREP_TOOL_FAILED);
    EXPECT_EQ(report.GetSpecificCode(), 2);
    EXPECT_STREQ(report.GetVerboseGenericStatus(), "Tool Failed");
    EXPECT_STREQ(report.GetVerboseSpecificStatus(), "Unable to retrieve results for x input");
    EXPECT_TRUE(report.IsToolStatus());
}

TEST(StatusReport, StatusString)
{
    char text[16];
    std::memset(text, '#', sizeof text);
    EXPECT_FALSE(StatusReport(0xABCDEF01u).GetStatusString(text, 8));
    EXPECT_EQ(text[0], '#');
    EXPECT_FALSE(StatusReport().GetStatusString(text, sizeof text));
    EXPECT_EQ(text[0], '#');
    ASSERT_TRUE(StatusReport(0xABCDEF01u).GetStatusString(text, sizeof text));
    EXPECT_STREQ(text, "ABCDEF01");
    ASSERT_TRUE(StatusReport(0x5u).GetStatusString(text, 9));
    EXPECT_STREQ(text, "00000005");
}

TEST(StatusReport, SetStatusFromHexText)
{
    struct Case {
        const char* text;
        bool accepted;
        const char* word;  // GetStatusString afterwards
    };
    const Case cases[] = {
        {"1a2B", true, "00001A2B"},
        {"123456789", true, "23456789"},  // only the last eight digits count
        {"", true, "00000000"},
        {"12G4", false, "DEADBEEF"},
        {"12 4", false, "DEADBEEF"},
        {nullptr, false, "DEADBEEF"},
    };
    for (const Case& c : cases) {
        StatusReport report(0xDEADBEEFu);
        EXPECT_EQ(report.SetStatus(c.text), c.accepted) << (c.text ? c.text : "null");
        char text[9];
        ASSERT_TRUE(report.GetStatusString(text, sizeof text));
        EXPECT_STREQ(text, c.word);
    }
    char text[9];
    EXPECT_FALSE(StatusReport("xyz").GetStatusString(text, sizeof text));
    EXPECT_TRUE(StatusReport("ff").GetStatusString(text, sizeof text));
}

TEST(StatusReport, GenericTexts)
{
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "Unknown"}, {1, "Tool ROI is out of FOV"}, {2, "Tool Timeout"}, {3, "Tool Failed"},
        {4, "Unknown"}, {5, "Inspection stopped"},     {6, "Ok"},           {7, "Tool is not initialized"},
        {8, "Unknown"}, {255, "Unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(StatusReport(15, static_cast<StatRepGenCodeType>(c.code), 0).GetVerboseGenericStatus(),
                     c.text)
            << c.code;
    }
    EXPECT_STREQ(StatusReport().GetVerboseGenericStatus(), "No_Status");
    EXPECT_STREQ(StatusReport().GetVerboseSpecificStatus(), "No Status");
}

TEST(StatusReport, SpecificTextsByComponent)
{
    const struct {
        int component;
        int specific;
        const char* text;
    } cases[] = {
        {18, 0, "Math tool executed"},
        {18, 6, "Result accumulation buffer not full yet"},
        {18, 7, "Unknown math tool status"},
        {24, 5, "Unable to retrieve results for specified input."},
        {24, 6, "Unknown Coordinate tool status"},
        {17, 1, "Unknown barcode detected"},
        {17, 2, "Unknown barcode tool status"},
        {22, 3, "OCR read error"},
        {22, 4, "Unknown OCR tool status"},
        {21, 2, "Error during Bead sampling"},
        {21, 3, "Error inspecting bead"},
        {21, 5, "Bead Annotations not generated due to low annotation resources"},
        {21, 6, "Unknown Bead Tool status"},
        {15, 3, "Selected Comm tool output port is used by RCC"},
        {15, 4, "RCC is disabled"},
        {15, 5, "Unknown Comm Tool status"},
        // Line and circle detect give the annotation text for 2, sampling for 3.
        {26, 2, "Line Detect Annotations not generated due to low annotation resources"},
        {26, 3, "Error during Line Detect sampling"},
        {26, 4, "Out of memory"},
        {26, 5, "Unknown Line Detect Tool status"},
        {25, 1, "Invalid Circle Detect ROI"},
        {25, 2, "Circle Detect Annotations not generated due to low annotation resources"},
        {25, 3, "Error during Circle Detect sampling"},
        {25, 255, "Unknown Circle Detect Tool status"},
        {23, 0, "Unknown string tool status"},
        {2, 0, "Unknown tool status"},
        {200, 0, "Unknown tool status"},
    };
    for (const auto& c : cases) {
        const StatusReport report(static_cast<unsigned char>(c.component), STATREP_OK,
                                  static_cast<unsigned char>(c.specific));
        EXPECT_STREQ(report.GetVerboseSpecificStatus(), c.text) << c.component << "/" << c.specific;
    }
}

TEST(StatusReport, ComponentsFrom128AreNoToolStatus)
{
    EXPECT_FALSE(StatusReport(128, STATREP_OK, 0).IsToolStatus());
    EXPECT_TRUE(StatusReport(127, STATREP_OK, 0).IsToolStatus());
    EXPECT_TRUE(StatusReport().IsToolStatus());
}

}  // namespace status_report_test
