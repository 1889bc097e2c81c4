// The network, calibration and capability handlers: the boot line, the
// calibration kept in the camera file, and the reply bytes the PC reads.
#include "pclink/NetworkCalibrationSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/bootLib.h"
#include "board/sysLib.h"
#include "boot/modloader/ProductID.h"
#include "pclink/tests/PcHandlerTestSupport.h"
#include "storage/LMSXFileIO.h"

namespace lmsx::test::network_calibration_settings_test {

using namespace lmsx::pclink;
using pchandler_support::arrayOf;
using pchandler_support::Frame;
using pchandler_support::hexFrame;

// Sends network, calibration and capability requests and checks what they leave behind: the boot
// line in sysBootLine, the converter in the camera file, and the reply frames. Calibration records
// travel as 32-bit words, so bits and scalingRecord pack floats into them and element unpacks a
// word from a reply. Setters are followed by the matching getter or by a fresh load of the camera
// file, and rejected values by a check that the earlier ones are still there. The flash test calls
// the size calculation directly with chosen figures, since a handler reply would depend on the
// device.
class NetworkCalibrationSettingsTest : public pchandler_support::PcHandlerTest {
protected:
    static uint32_t bits(float value)
    {
        uint32_t pattern;
        // Copying the bytes keeps the float's exact pattern, where a plain conversion would turn
        // 25.4 into 25.
        std::memcpy(&pattern, &value, sizeof pattern);
        return pattern;
    }
    // Scaling form: unit, decimals, kind 0, pixel count, unit count, apply flag.
    static std::vector<uint32_t> scalingRecord(uint32_t unit, float pixels, float units)
    {
        // Zero filling supplies kind 0 at index 2, which is not set below.
        std::vector<uint32_t> record(kRwcRecordElements, 0);
        record[0] = unit;
        record[1] = 3;
        record[3] = bits(pixels);
        record[4] = bits(units);
        record[5] = 1;
        return record;
    }
    // Element i of a 0x2013 reply (after header, result, tag and count).
    static uint32_t element(const Frame& frame, size_t i)
    {
        // Id, length, status and count take 4 bytes each and the tag 2, which makes 18; element 1
        // therefore starts at byte 22. The frame must reach past the element, as the index is not
        // checked.
        const size_t at = 18 + 4 * i;
        // Widening before the shift matters: a byte such as 0xC0 moved up by 24 would not fit in a
        // signed int.
        return uint32_t{frame[at]} << 24 | uint32_t{frame[at + 1]} << 16 | uint32_t{frame[at + 2]} << 8 | frame[at + 3];
    }
};

TEST_F(NetworkCalibrationSettingsTest, BootLineAddressIsWrittenAsDottedAndHexAndListedFirst)
{
    std::vector<uint32_t> address = {0xC0A8000A, 0xFFFFFF00};
    EXPECT_EQ(statusOf(set_camera_bootline_ip_address, 1167, arrayOf(VT_ARRAY_UI4, address)), CommsMgr::kDone);
    BOOT_PARAMS params;
    // The parser returns where it stopped, so a terminator there means that the rewritten line was
    // read to its end.
    ASSERT_EQ(*bootStringToStruct(sysBootLine, &params), '\0');
    EXPECT_STREQ(params.ead, "192.168.0.10:ffffff00");
    const std::vector<Frame> sent = run(get_camera_bootline_ip_address, 1168);
    ASSERT_EQ(sent.size(), 1u);
    // 34 bytes are the 18 in front and four elements, of which address and mask are the first two.
    ASSERT_EQ(sent[0].size(), 34u);
    EXPECT_EQ(element(sent[0], 0), 0xC0A8000Au);
    EXPECT_EQ(element(sent[0], 1), 0xFFFFFF00u);
}

TEST_F(NetworkCalibrationSettingsTest, ABootLineThatCannotBeWrittenIsAFailure)
{
    std::vector<uint32_t> address = {0xC0A8000A, 0xFFFFFF00};
    std::strcpy(sysBootLine, "not a boot line(");
    EXPECT_EQ(statusOf(set_camera_bootline_ip_address, 1167, arrayOf(VT_ARRAY_UI4, address)), CommsMgr::kFailed);
    std::vector<uint32_t> tooShort = {0xC0A8000A};
    // The boot line was spoiled above, yet a short array gives kWrongType and not kFailed: the
    // request's form is judged first.
    EXPECT_EQ(statusOf(set_camera_bootline_ip_address, 1167, arrayOf(VT_ARRAY_UI4, tooShort)), CommsMgr::kWrongType);
}

TEST_F(NetworkCalibrationSettingsTest, ScalingCalibrationSurvivesARestartAndARejectedOneIsAFailure)
{
    std::vector<uint32_t> record = scalingRecord(1, 100.0f, 25.4f);
    EXPECT_EQ(statusOf(set_rwc, 1350, arrayOf(VT_ARRAY_UI4, record)), CommsMgr::kDone);
    // The converter is copied out, because the reloaded file object is destroyed at the end of
    // this statement.
    const RwcConverter restarted = reloadCameraFile()->GetRwcConverter();
    EXPECT_FALSE(restarted.isRwcMode());
    EXPECT_FLOAT_EQ(restarted.getPixelCount(), 100.0f);
    EXPECT_FLOAT_EQ(restarted.getUnitCount(), 25.4f);
    EXPECT_EQ(restarted.getNumDecimalPlaces(), 3);

    std::vector<uint32_t> rejected = scalingRecord(2, 0.0f, 25.4f);
    EXPECT_EQ(statusOf(set_rwc, 1350, arrayOf(VT_ARRAY_UI4, rejected)), CommsMgr::kFailed);
    // The rejected record had unit 2 and a pixel count of 0; the reply must still carry unit 1 and
    // 100 pixels.
    const std::vector<Frame> sent = run(get_rwc, 1349);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 18u + 4 * kRwcRecordElements);
    EXPECT_EQ(element(sent[0], 0), 1u);
    EXPECT_EQ(element(sent[0], 2), 0u);
    EXPECT_EQ(element(sent[0], 3), bits(100.0f));
    EXPECT_EQ(element(sent[0], 4), bits(25.4f));
    EXPECT_EQ(element(sent[0], 5), 1u);
}

TEST_F(NetworkCalibrationSettingsTest, UnitConverterTakesTheFreshConvertersDefaultsAndRejectsAZeroCount)
{
    // Leaves 3 decimals and a set apply flag behind, which the unit converter must replace with a
    // new converter's defaults instead of keeping.
    std::vector<uint32_t> record = scalingRecord(1, 100.0f, 25.4f);
    ASSERT_EQ(statusOf(set_rwc, 1350, arrayOf(VT_ARRAY_UI4, record)), CommsMgr::kDone);
    std::vector<float> converter = {2.0f, 50.0f, 10.0f};
    EXPECT_EQ(statusOf(set_unit_converter, 1231, arrayOf(VT_ARRAY_R4, converter)), CommsMgr::kDone);
    const RwcConverter stored = LMSXFileIO::Instance()->GetRwcConverter();
    EXPECT_EQ(stored.getNumDecimalPlaces(), RwcConverter().getNumDecimalPlaces());
    EXPECT_EQ(stored.getApplyToOffsetsAndLocations(), RwcConverter().getApplyToOffsetsAndLocations());
    // The three floats go out as their bit patterns: 2.0 is 40 00 00 00, 50.0 is 42 48 00 00 and
    // 10.0 is 41 20 00 00.
    EXPECT_EQ(run(get_unit_converter, 1232),
              std::vector<Frame>{hexFrame("00 00 04 d0 00 00 00 16 00 00 00 00 20 04 00 00 00 03 "
                                          "40 00 00 00 42 48 00 00 41 20 00 00")});
    std::vector<float> zero = {2.0f, 0.0f, 10.0f};
    EXPECT_EQ(statusOf(set_unit_converter, 1231, arrayOf(VT_ARRAY_R4, zero)), CommsMgr::kFailed);
    EXPECT_FLOAT_EQ(LMSXFileIO::Instance()->GetRwcConverter().getPixelCount(), 50.0f);
}

TEST_F(NetworkCalibrationSettingsTest, CapabilityQueriesOnTheWire)
{
    EXPECT_EQ(run(get_abilities_flag, 1233),
              std::vector<Frame>{hexFrame("00 00 04 d1 00 00 00 08 00 00 00 00 00 12 00 01")});
    // The 640x480 CCD: grey pattern; six zeros follow.
    const std::vector<Frame> format = run(GetImageFormat, 1286);
    ASSERT_EQ(format.size(), 1u);
    // Eight 32-bit elements follow the 18 bytes in front; the loop checks the last six.
    ASSERT_EQ(format[0].size(), 18u + 32u);
    for (size_t i = 2; i < 8; ++i) {
        EXPECT_EQ(element(format[0], i), 0u);
    }
    EXPECT_EQ(run(isHeadLowSpeed, 1305),
              std::vector<Frame>{hexFrame("00 00 05 19 00 00 00 07 00 00 00 00 00 10 00")});
}

TEST_F(NetworkCalibrationSettingsTest, UsableFlashKeepsTheReserveBeyondTheFiles)
{
    struct Case {
        const ProductID* product;
        int64_t freeBytes;
        int64_t files;
        int64_t usable;
    };
    // What the files do not yet fill of the product's reserve is taken off the free bytes. For
    // R8_QUAY the reserve is 4915200: with 4000000 in files, 915200 is held back and 9084800
    // remains. Files at or above the reserve hold back nothing, and a negative result becomes 0.
    const Case cases[] = {
        {&ProductID::R8_QUAY, 10000000, 4000000, 9084800},
        {&ProductID::R8_QUAY, 10000000, 6000000, 10000000},
        {&ProductID::R8_TARN, 10000000, 4689920, 10000000},
        {&ProductID::R8_MOOR, 10000000, 0, 10000000 - 4689920},
        {&ProductID::KESTREL, 10000000, 0, 10000000 - 5000192},
        {&ProductID::R8_QUAY, 100000, 0, 0},
    };
    // Has to exist before the loop, since the last case prints the message checked afterwards.
    ConsoleCapture printed;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<const char*>(*c.product));
        EXPECT_EQ(usableFlashBytes(*c.product, c.freeBytes, c.files), c.usable);
    }
    EXPECT_NE(printed.text().find("negative bytes free"), std::string::npos);
    // The amount depends on the device, so the handler is checked for its status alone.
    EXPECT_EQ(statusOf(getUsableFlashBytesFree, 1295), CommsMgr::kDone);
}

}  // namespace lmsx::test::network_calibration_settings_test
