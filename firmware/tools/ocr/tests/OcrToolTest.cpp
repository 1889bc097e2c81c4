// The OCR/OCV tool over the facade of the simulated 640x480 sensor: a font
// trained from characters rendered by ImageMagick with DejaVu Sans Mono and
// stored in the inspection, a line rendered the same way into the scene and
// read through the tool, in the engine's line sampler and in software;
// verification, time-out, set-up failures and the result accessors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "OcrTestSupport.h"
#include "board/sysBus.h"
#include "hal/CamHal.h"
#include "hal/PPC405GPIO_R8.h"
#include "hal/tests/HalTestSupport.h"
#include "runtime/rootwork/ROIData.h"
#include "storage/InspContainer.h"
#include "tools/inspection/ActiveImageSource.h"
#include "tools/inspection/tests/GreyImageSource.h"
#include "tools/inspection/ToolImagePool.h"
#include "tools/ocr/OcrFontBlock.h"
#include "tools/ocr/OcrTool.h"
#include "vxworks/console.h"

namespace lmsx::ocr_tool_test {

using ocrtest::GreyImage;

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int kPointSize = 32;
constexpr const char* kCharset = "0123456789ABCDEFGHJKLMNPRSTUVXYZ";
constexpr const char* kLine = "AB12CD34EF56GH78JK90";
constexpr const char* kFontName = "font.bfl";
// Where the line lies in the scene, and its size.
constexpr int32_t kLineLeft = 100;
constexpr int32_t kLineTop = 200;
constexpr int32_t kLineWidth = 440;
constexpr int32_t kLineHeight = 64;

TY_TRANS_ROT_DATA translation(double dx, double dy)
{
    TY_TRANS_ROT_DATA t;
    t.translation_x = dx;
    t.translation_y = dy;
    return t;
}

std::string status(OcrTool& tool)
{
    const StatusReport& s = tool.GetResultsPtr()->status;
    return std::to_string(s.GetComponentId()) + "/" + std::to_string(s.GetGenericCode()) + "/" +
           std::to_string(s.GetSpecificCode());
}

class OcrToolTest : public test::HalTest {
protected:
    static void SetUpTestSuite()
    {
        if (!ocrtest::canRender()) {
            return;
        }
        VessaOcr trainer;
        const GreyImage cells = ocrtest::renderCells(kCharset, 48, 64, kPointSize, ocrtest::kFont);
        if (!ocrtest::trainCells(trainer, cells, kCharset, 48)) {
            fontProblem_ = cells.problem;
            return;
        }
        fontBlock_ = OcrFontBlock::make(trainer);
        line_ = ocrtest::render(kLine, kLineWidth, kLineHeight, kPointSize);
    }

    void SetUp() override
    {
        if (!ocrtest::canRender()) {
            GTEST_SKIP() << "ImageMagick or DejaVu Sans Mono missing";
        }
        ASSERT_FALSE(fontBlock_.empty()) << fontProblem_;
        ASSERT_EQ(line_.width, kLineWidth) << line_.problem;
        HalTest::SetUp();
        bringUp(true);
        ToolImagePool::getInstance(kWidth, kHeight, false);
        ActiveImageSource::setCurrent(&source);
        storeFont(fontBlock_);
        placeLine(0, 0);
    }
    void TearDown() override
    {
        if (!ocrtest::canRender()) {
            return;
        }
        ActiveImageSource::setCurrent(nullptr);
        EXPECT_EQ(ToolImagePool::lentBlocks(), 0);
        ToolImagePool::deletePool();
        delete CamHal::mInstance_;
        CamHal::mInstance_ = nullptr;
        HalTest::TearDown();
    }

    // The facade of the 640x480 CCD, with or without the engine assists.
    void bringUp(bool assists)
    {
        delete CamHal::mInstance_;
        CamHal::mInstance_ = nullptr;
        std::ofstream(volumeResolve(PPC405GPIO_R8::kFpgaImage).value(), std::ios::binary) << "rbf";
        test::device().setHardwareAssists(assists);
        CamHal::m_PreInitPlatformType = LMSX_R8_PLATFORM;
        CamHal::m_PreInitImagerType = SONY_CCD_640_480_IMAGER;
        ConsoleCapture quiet;
        hal = CamHal::Instance();
        ASSERT_NE(hal, nullptr);
        upload();
    }

    static void storeFont(const std::vector<unsigned char>& block)
    {
        std::filesystem::create_directories(volumeResolve("/Tffs0/InspRoot").value());
        InspectionContainer writer("/Tffs0/InspRoot/Insp0001.ins", InspectionContainer::Replace);
        ASSERT_TRUE(writer.WriteDataBlock(kFontName, block.data(), static_cast<int32_t>(block.size()), true));
        ASSERT_TRUE(writer.closeContainer());
    }

    // White scene with the rendered line at its place, moved by (dx, dy).
    void placeLine(int32_t dx, int32_t dy) { placeImage(line_, kLineLeft + dx, kLineTop + dy); }
    // White scene with image at (left, top).
    void placeImage(const GreyImage& image, int32_t left, int32_t top)
    {
        std::fill(pixels.begin(), pixels.end(), 255);
        for (int32_t y = 0; y < image.height; ++y) {
            std::memcpy(&pixels[static_cast<size_t>(top + y) * kWidth + left],
                        &image.pixels[static_cast<size_t>(y) * image.width], static_cast<size_t>(image.width));
        }
        upload();
    }
    // The scene into the engine's level-0 image.
    void upload()
    {
        if (hal != nullptr) {
            std::memcpy(sysBusToHost(g_memmap_fpga_sdram_start + hal->getFpgaImageAddr(0), pixels.size()),
                        pixels.data(), pixels.size());
        }
    }

    // A tool on the line's rectangle, fixed ink bounds, before Initialize.
    std::unique_ptr<OcrTool> makeTool(int32_t left = kLineLeft, int32_t top = kLineTop,
                                      int32_t right = kLineLeft + kLineWidth - 1,
                                      int32_t bottom = kLineTop + kLineHeight - 1)
    {
        auto tool = std::make_unique<OcrTool>("ocr1");
        ROIData::ROISHAPE& shape = tool->GetRoiDataPtr()->m_shape;
        shape.shape = ROIData::SHAPE_RECTANGLE;
        shape.rectangle = ROIData::RECTANGLE{left, top, right, bottom, 0.0f, 0.0f, 0.0f};
        OcrParams& p = *tool->GetParamsPtr();
        copyBounded(p.fontLibraryFilename, sizeof p.fontLibraryFilename, kFontName);
        p.thresholding = OCR_THRESHOLDING_FIXED;
        p.lowThresholdValue = 0;
        p.highThresholdValue = 128;
        return tool;
    }
    std::unique_ptr<OcrTool> makeVerifier(const std::string& expected, std::unique_ptr<OcrTool> tool = nullptr)
    {
        if (tool == nullptr) {
            tool = makeTool();
        }
        OcrParams& p = *tool->GetParamsPtr();
        copyBounded(p.ocvString, sizeof p.ocvString, expected.c_str());
        p.ocvEnabled = 1;
        return tool;
    }

    std::vector<uint8_t> pixels = std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight, 255);
    inspection_test_support::GreyImageSource source{kWidth, kHeight, pixels};
    CamHal* hal = nullptr;
    ConsoleCapture console;

    static inline std::vector<unsigned char> fontBlock_;
    static inline std::string fontProblem_;
    static inline GreyImage line_;
};

// The engine's line sampler and the software one read the same characters
// wherever the line lies. They differ by half a pixel: the engine takes a
// grid point as a pixel's centre, the software sampler as the corner between
// pixels, so its image is a little blurred, a box edge may move by a pixel
// and the scores are lower (both well above the acceptance).
TEST_F(OcrToolTest, ReadsTheLineInTheEngineAndInSoftwareAndFollowsTheLocatingTool)
{
    const struct {
        int32_t dx, dy;
    } moves[] = {{0, 0}, {30, -12}, {-25, 40}};
    for (const auto& c : moves) {
        std::vector<OcrCharData> read[2];
        for (const bool assists : {false, true}) {
            SCOPED_TRACE(testing::Message() << "assists " << assists << " moved " << c.dx << "," << c.dy);
            bringUp(assists);
            placeLine(c.dx, c.dy);
            auto tool = makeTool();
            EXPECT_EQ(tool->UsesHwAssist(), assists);
            ASSERT_EQ(tool->Initialize(), 1) << console.text();
            const TY_TRANS_ROT_DATA moved = translation(c.dx, c.dy);
            ASSERT_EQ(tool->Execute(&moved), 1) << console.text();
            EXPECT_STREQ(tool->GetResultString(), kLine);
            EXPECT_EQ(status(*tool), "22/6/0");
            ASSERT_EQ(tool->GetResultStringLength(), 20);
            int size = 0;
            EXPECT_TRUE(tool->GetArraySize(TR_RESULT_CHARACTER_SCORES, size));
            EXPECT_EQ(size, 20);
            for (int i = 0; i < 20; ++i) {
                int score = 0;
                EXPECT_TRUE(tool->GetResult(TR_RESULT_CHARACTER_SCORES, score, i));
                EXPECT_EQ(score, tool->GetScore(i));
                EXPECT_GT(score, 70) << "position " << i;
                EXPECT_EQ(tool->GetResultsPtr()->charData[i].character, kLine[i]);
                read[assists ? 1 : 0].push_back(tool->GetResultsPtr()->charData[i]);
            }
            char* text = nullptr;
            EXPECT_TRUE(tool->GetResult(TR_RESULT_OCR_STRING, text, 0));
            EXPECT_EQ(text, tool->GetResultString());
            const RectangularROI& roi = tool->GetResultsPtr()->roi;
            EXPECT_EQ(roi.getUpperLeftCorner().x, static_cast<float>(kLineLeft + c.dx));
            EXPECT_EQ(roi.getUpperLeftCorner().y, static_cast<float>(kLineTop + c.dy));
            tool->UpdateStats();
            EXPECT_EQ(tool->GetExecTimeMin(), tool->GetExecTime());
        }
        ASSERT_EQ(read[0].size(), read[1].size());
        for (size_t i = 0; i < read[0].size(); ++i) {
            SCOPED_TRACE(testing::Message() << "moved " << c.dx << "," << c.dy << " position " << i);
            const OcrCharData& software = read[0][i];
            const OcrCharData& engine = read[1][i];
            EXPECT_EQ(engine.character, software.character);
            EXPECT_EQ(engine.lo, software.lo);
            EXPECT_EQ(engine.hi, software.hi);
            for (const auto edge : {&OcrCharData::left, &OcrCharData::right, &OcrCharData::top, &OcrCharData::bottom}) {
                EXPECT_LE(std::abs(engine.*edge - software.*edge), 1);
            }
        }
    }
}

TEST_F(OcrToolTest, VerificationComparesWithTheExpectedString)
{
    std::string changed = kLine;
    changed[5] = '8';  // the D of the line
    const struct {
        std::string expected;
        int ocvSuccess;
        std::string text;
        const char* status;
    } cases[] = {
        {kLine, 1, kLine, "22/6/0"},
        // The changed position holds a D, and shows it.
        {changed, 0, kLine, "22/6/0"},
        // Read beyond the expected string is marked unmatched.
        {"AB12", 0, "AB12" + std::string(16, OcrResults::SUBSTITUTION), "22/6/0"},
        // W is not in the font; the 0 printed there shows.
        {"AB12CD34EF56GH78JK9W", 0, kLine, "22/6/1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        auto tool = makeVerifier(c.expected);
        ASSERT_EQ(tool->Initialize(), 1) << console.text();
        EXPECT_EQ(tool->Execute(nullptr), 1);
        EXPECT_EQ(tool->GetResultOcvSuccess(), c.ocvSuccess);
        EXPECT_EQ(std::string(tool->GetResultString()), c.text);
        // The positions hold what was read, before the unmatched tail is marked.
        const std::vector<OcrCharData>& data = tool->GetResultsPtr()->charData;
        ASSERT_EQ(data.size(), 20u);
        for (size_t i = 0; i < data.size(); ++i) EXPECT_EQ(data[i].character, kLine[i]) << "position " << i;
        EXPECT_EQ(status(*tool), c.status);
        EXPECT_STREQ(tool->GetResultOcvString(), c.expected.c_str());
        int ocv = -1;
        EXPECT_TRUE(tool->GetResult(TR_RESULT_OCV_SUCCESS, ocv, 0));
        EXPECT_EQ(ocv, c.ocvSuccess);
    }
}

TEST_F(OcrToolTest, ExpectedStringChangedFromOutsideTakesEffectAtTheNextRun)
{
    std::string changed = kLine;
    changed[0] = 'B';
    auto tool = makeVerifier(changed);
    ASSERT_EQ(tool->Initialize(), 1);
    EXPECT_EQ(tool->Execute(nullptr), 1);
    EXPECT_EQ(tool->GetResultOcvSuccess(), 0);

    // Refused: empty, too long; nothing changes.
    EXPECT_FALSE(tool->SetParam("param_ocv_string", "", 0));
    EXPECT_FALSE(tool->SetParam("param_ocv_string", std::string(255, 'A').c_str(), 0));
    EXPECT_FALSE(tool->UpdateEthernetConstant(std::string(255, 'A').c_str(), nullptr, false, 0, 0));
    char* current = nullptr;
    ASSERT_TRUE(tool->GetParam("param_ocv_string", 0, current));
    EXPECT_EQ(std::string(current), changed);

    EXPECT_TRUE(tool->SetParam("param_ocv_string", kLine, 0));
    EXPECT_EQ(tool->Execute(nullptr), 1);
    EXPECT_EQ(tool->GetResultOcvSuccess(), 1);
    EXPECT_TRUE(tool->GetResultsPtr()->is_ascii_data_same(changed.c_str(), "01111111111111111111"));
    EXPECT_FALSE(tool->GetResultsPtr()->is_ascii_data_same(changed.c_str(), nullptr));

    // The fieldbus may set an empty string: nothing then matches it.
    EXPECT_TRUE(tool->UpdateEthernetConstant("", nullptr, false, 0, 0));
    EXPECT_EQ(tool->Execute(nullptr), 1);
    EXPECT_EQ(tool->GetResultOcvSuccess(), 0);
    EXPECT_EQ(std::string(tool->GetResultString()), std::string(20, OcrResults::SUBSTITUTION));

    // Only a user constant is changed remotely; a fieldbus region is the fieldbus's.
    tool->GetParamsPtr()->ocvRegion = 7;
    EXPECT_FALSE(tool->SetParam("param_ocv_string", kLine, 0));
    int region = 0;
    bool masked = true;
    EXPECT_TRUE(tool->IsEthernetUpdatable(region, masked));
    EXPECT_EQ(region, 7);
    EXPECT_FALSE(masked);
}

TEST_F(OcrToolTest, ReadThatRunsOutOfTimeFails)
{
    // A whole frame of noise takes the sampler and the read well past 1 ms.
    uint32_t state = 1;
    for (uint8_t& p : pixels) {
        state = state * 1664525u + 1013904223u;
        p = static_cast<uint8_t>(state >> 24);
    }
    upload();
    // Nearly the whole view: the grid's box must stay inside it.
    auto tool = makeTool(1, 1, kWidth - 3, kHeight - 3);
    tool->GetParamsPtr()->timeLimit = 1;
    ASSERT_EQ(tool->Initialize(), 1);
    EXPECT_EQ(tool->Execute(nullptr), 0);
    EXPECT_EQ(status(*tool), "22/2/0");
    EXPECT_EQ(tool->GetSuccessFlag(), 0);
    EXPECT_TRUE(tool->GetResultsPtr()->charData.empty());
    int success = -1;
    EXPECT_TRUE(tool->GetResult(TR_RESULT_SUCCESS, success, 0));
    EXPECT_EQ(success, 0);
    int length = -1;
    EXPECT_FALSE(tool->GetResult(TR_RESULT_STRING_LENGTH, length, 0));

    // Without a limit the same read runs to its end.
    tool->GetParamsPtr()->timeLimit = 0;
    EXPECT_EQ(tool->Execute(nullptr), 1);
    EXPECT_EQ(status(*tool), "22/6/0");
    EXPECT_EQ(tool->HasTimedOut(), 1);
    EXPECT_GT(tool->GetExecTime(), 1.0f) << "the limit above was not reached for want of work";
}

TEST_F(OcrToolTest, SetUpFailuresLeaveTheToolUninitialised)
{
    struct Case {
        const char* what;
        void (*spoil)(OcrTool&);
        const char* message;
    };
    const Case cases[] = {
        {"missing font", [](OcrTool& t) { copyBounded(t.GetParamsPtr()->fontLibraryFilename, 256, "none.bfl"); },
         "ERROR loading font library none.bfl from inspection file  /Tffs0/InspRoot/Insp0001.ins"},
        {"missing inspection", [](OcrTool& t) { t.SetInspNum(7); }, "Insp0007.ins"},
        {"ellipse", [](OcrTool& t) { t.GetRoiDataPtr()->m_shape.shape = ROIData::SHAPE_ELLIPSE; },
         "ERROR region type not rectangular."},
        {"ill-defined", [](OcrTool& t) { t.GetRoiDataPtr()->m_shape.rectangle.left = 600; },
         "ERROR region ill-defined."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto tool = makeTool();
        c.spoil(*tool);
        const size_t before = console.text().size();
        EXPECT_EQ(tool->Initialize(), 0);
        EXPECT_NE(console.text().find(c.message, before), std::string::npos) << console.text().substr(before);
        EXPECT_FALSE(tool->IsInitialized());
        // The first run reports it once; the next says nothing.
        EXPECT_EQ(tool->Execute(nullptr), 0);
        EXPECT_EQ(status(*tool), "22/7/0");
        const size_t afterFirst = console.text().size();
        EXPECT_EQ(tool->Execute(nullptr), 0);
        EXPECT_EQ(console.text().size(), afterFirst);
    }
    EXPECT_FALSE(std::filesystem::exists(volumeResolve("/Tffs0/InspRoot/Insp0007.ins").value()))
        << "a missing inspection is not created";
}

TEST_F(OcrToolTest, ASinglePixelRegionIsAcceptedAndARegionMovedOutOfViewFails)
{
    auto single = makeTool(10, 10, 10, 10);
    ASSERT_EQ(single->Initialize(), 1);
    EXPECT_EQ(single->Execute(nullptr), 1);
    EXPECT_EQ(single->GetResultStringLength(), 0);

    auto tool = makeTool();
    ASSERT_EQ(tool->Initialize(), 1);
    const TY_TRANS_ROT_DATA away = translation(200, 0);
    EXPECT_EQ(tool->Execute(&away), 0);
    EXPECT_EQ(status(*tool), "22/1/0");
    // After a run without a result: only success is answered.
    int value = -1;
    EXPECT_FALSE(tool->GetResult(TR_RESULT_OCV_SUCCESS, value, 0));
    EXPECT_TRUE(tool->GetResult(TR_RESULT_SUCCESS, value, 0));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(tool->GetScore(0), 0);
    EXPECT_NE(console.text().find("OcrTool::GetScore() ERROR - Invalid char index (0)"), std::string::npos);
}

TEST_F(OcrToolTest, ResultAccessorsAnswerOnlyTheirIds)
{
    auto tool = makeTool();
    ASSERT_EQ(tool->Initialize(), 1);
    ASSERT_EQ(tool->Execute(nullptr), 1);
    int value = 0;
    EXPECT_FALSE(tool->GetResult(TR_RESULT_CHARACTER_SCORES, value, 20));
    EXPECT_FALSE(tool->GetResult(TR_RESULT_CHARACTER_SCORES, value, -1));
    EXPECT_EQ(tool->GetScore(20), 0);
    EXPECT_FALSE(tool->GetResult(TR_RESULT_EXECUTION_TIME, value, 0));
    float f = 0.0f;
    tagFPOINT point;
    EXPECT_FALSE(tool->GetResult(TR_RESULT_SUCCESS, f, 0, false));
    EXPECT_FALSE(tool->GetResult(TR_RESULT_SUCCESS, point, 0, false));
    char* text = nullptr;
    EXPECT_FALSE(tool->GetResult(TR_RESULT_STRING_LENGTH, text, 0));
    int size = -1;
    EXPECT_FALSE(tool->GetArraySize(TR_RESULT_OCR_STRING, size));
    EXPECT_EQ(size, 0);
    EXPECT_EQ(OcrTool::sampleBufferSize(100, 20), 8016u);
}

// Characters that a misprint turns into one another, each pair printed both
// ways round, in a line that holds every one of them once.
constexpr const char* kLookAlikes[] = {"0O", "0D", "OD", "OQ", "1I", "1l", "Il", "17", "2Z", "5S", "68",
                                       "6G", "8B", "83", "89", "56", "CG", "EF", "PR", "UV", "MN"};
constexpr const char* kLookAlikeLine = "0ODQ1Il72Z5S68GB39CEFPRUVMN";
constexpr const char* kWholeCharset = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZl";

std::string without(std::string text, const std::string& left)
{
    std::erase_if(text, [&](char c) { return left.find(c) != std::string::npos; });
    return text;
}

TEST_F(OcrToolTest, VerificationFailsLookAlikeMisprintsAndShowsWhatIsPrinted)
{
    constexpr int kPrintSize = 28;
    constexpr int kCell = 48;
    constexpr int32_t kLeft = 10;
    constexpr int32_t kPrintWidth = 620;
    const struct {
        const char* name;
        // Characters the font is trained without: DejaVu Sans draws I and l as
        // the same bar, a pixel apart in height, which features made to the
        // character's box cannot tell apart.
        const char* left;
    } faces[] = {{"DejaVuSansMono", ""}, {"DejaVuSans", "l"}, {"DejaVuSerif", ""}};
    // How the print differs from the trained characters.
    const char* const prints[] = {"", "-blur 0x0.8", "-virtual-pixel white -distort SRT 1"};
    for (const auto& face : faces) {
        const std::string font = ocrtest::dejavu(face.name);
        ASSERT_TRUE(ocrtest::canRender(font)) << font;
        const std::string charset = without(kWholeCharset, face.left);
        VessaOcr trainer;
        const GreyImage cells = ocrtest::renderCells(charset, kCell, kLineHeight, kPrintSize, font);
        ASSERT_TRUE(ocrtest::trainCells(trainer, cells, charset, kCell)) << cells.problem;
        storeFont(OcrFontBlock::make(trainer));
        const std::string printed = without(kLookAlikeLine, face.left);
        for (const char* print : prints) {
            SCOPED_TRACE(testing::Message() << face.name << " " << print);
            // Spaced so that serifs do not join neighbours.
            const GreyImage line = ocrtest::render(printed, kPrintWidth, kLineHeight, kPrintSize, print, font, 2);
            ASSERT_EQ(line.width, kPrintWidth) << line.problem;
            placeImage(line, kLeft, kLineTop);
            auto tool =
                makeVerifier(printed, makeTool(kLeft, kLineTop, kLeft + kPrintWidth - 1, kLineTop + kLineHeight - 1));
            ASSERT_EQ(tool->Initialize(), 1) << console.text();
            ASSERT_EQ(tool->Execute(nullptr), 1);
            EXPECT_EQ(tool->GetResultOcvSuccess(), 1) << tool->GetResultString();
            EXPECT_EQ(std::string(tool->GetResultString()), printed);
            for (const std::string pair : kLookAlikes) {
                if (without(pair, face.left).size() < 2) continue;
                for (int way = 0; way < 2; ++way) {
                    SCOPED_TRACE(testing::Message() << pair[way] << " printed, " << pair[1 - way] << " expected");
                    std::string expected = printed;
                    expected[expected.find(pair[way])] = pair[1 - way];
                    ASSERT_TRUE(tool->SetParam("param_ocv_string", expected.c_str(), 0));
                    ASSERT_EQ(tool->Execute(nullptr), 1);
                    EXPECT_EQ(tool->GetResultOcvSuccess(), 0);
                    EXPECT_EQ(std::string(tool->GetResultString()), printed);
                }
            }
        }
    }
}

}  // namespace lmsx::ocr_tool_test
