// The camera file: its layout, load and save, save gating and the safety of
// its texts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "CameraFileTestSupport.h"
#include "storage/CameraFileLocks.h"
#include "vxworks/console.h"
#include "vxworks/tests/FailingSystemCalls.h"
#include "vxworks/tests/TakenTemporary.h"
#include "vxworks/tests/TemporariesIn.h"

namespace lmsx {
namespace {

using camtest::goldenDefaults;
using camtest::lines;
using camtest::lineStartingWith;

// Checks the camera file as text: what a save writes, what a load accepts or refuses, and when a
// change reaches the volume. The usual path is to change an object through its setters, take its
// text with savedText, load that into a second object and compare the two, with goldenDefaults as
// the reference for untouched settings. Tables of cases cover single lines and damaged input.
// Saving is gated by two static flags, so tests that expect a file on the volume call enableSaving
// first or force the save. The switches for saving inspection names are static as well and must be
// set before the text is made.
class LMSXFileIOTest : public camtest::CameraFileTest {};

TEST_F(LMSXFileIOTest, DefaultsAreWrittenInTheFixedLayout)
{
    LMSXFileIO file;
    // The whole text is compared, so a changed tab, a moved line or a renamed key fails here even
    // if loading would still cope with it.
    EXPECT_EQ(savedText(file), goldenDefaults());
}

// Every setting the file carries, changed away from its default.
void changeEverySetting(LMSXFileIO& file)
{
    // A setting that a save or load dropped would come back as its default and show up when texts
    // are compared; for instance the enabled state goes from 1 to 0 and the gain below from 20 to
    // 45.
    file.SetCameraMode(FILEIO_CAMERA_INSPECT);
    file.SetEnabledState(0);
    file.SetEnabledInspection(3);
    file.set_hardware_selected_inspection(2);
    file.SetSetupModeSelected(true);
    file.SetVideoSource(FILEIO_VIDEO_SIMULATED);
    file.SetSimSource("host:/images/run 1");
    file.SetInspectionLogDir("/Tffs0/logs/");
    file.SetInspectionLogMode(LOGREMOTEPASS);
    file.SetInspectionLogStrategy(LOGFIFORing);
    file.SetInspectionLogImageEnabled(true);
    file.SetInspectionLogExtDataEnabled(true);
    file.SetInspectionLogMaxLength(55);
    file.SetMultiPulseEnable(true);
    file.SetFOVWidth(12.25);
    file.SetFOVHeight(9.5);
    file.SetLineSpeed(3.75);
    file.SetNTSCHoldTime(250);
    file.SetCompressType(FILEIO_COMPRESS_ZIP);
    file.SetCompressLevel(7);
    file.SetNtscOverlayEnable(false);
    file.SetOutputProperty(OUTPUT_INDEX_PASS,
                           {OUTPUT_NORMALLYCLOSED, OUTPUT_ENCODER, 12, OUTPUT_TRIGGERGATED, 34});
    file.SetOutputProperty(OUTPUT_INDEX_ONLINE,
                           {OUTPUT_NORMALLYOPEN, OUTPUT_TIME, 5, OUTPUT_ENCODER, 6});
    // Slots 1 and 16 are the two ends of a sixteen-line names section. They reach the file only
    // when the saving of names is switched on.
    file.SetInspectionName(1, "First");
    file.SetInspectionName(16, "Last 'one'");
    file.set_current_gain(45);
    file.set_current_exposure(2222);
    file.set_dac_fine(70);
    // The left and top values, 4 and 6, return after a load as the converter's image corner, so
    // they differ from each other and from 0.
    file.set_current_fov({4, 6, 603, 405});
    file.set_current_ntsc_zoom_level(-2);
    file.set_camera_head_speed(0);
    file.SetPlcProtocol(2);
    file.SetPlc32BitFormat(0);
    file.SetEIPStringByteOrderLowHigh(true);
    file.set_external_strobe_function(STROBE_ALWAYS_ACTIVE);
    file.set_trigger_port_physical_type(IO_PNP);
    file.set_product_port_physical_type(IO_PNP);
    // Ids count from 0, so these two pins appear in the file as IOPin3 and IOPin6.
    file.set_io_configuration({2, IO_PNP, IO_REMOTETEACH});
    file.set_io_configuration({5, IO_NPN, IO_ONLINE});
    const uint32_t whiteBalance[3] = {1, 200, 255};
    file.SetWhiteBalanceValues(whiteBalance);
    file.set_trigger_mode(TRIGGER_SOFT_TRIGGERED);
    file.set_soft_trigger_period(100);
    file.set_trigger_width(20);
    file.set_trigger_delay(30);
    file.set_trigger_polarity(TRIGGER_NEGATIVE);
    file.set_trigger_divide(4);
    file.set_previous_imager(MICRON_CMOS_752_480_IMAGER);
    // One and a half stop bits is the value that needs a decimal point in the file; a reader that
    // took integers would lose the half.
    const TY_FILEIO_SER_PORT_CONFIG serial = {FILEIO_CLIENT,      9600, 7,
                                              FILEIO_PARITY_MARK, 1.5f, FILEIO_FLOW_SOFTWARE};
    file.set_ser_comm_port_config(FILEIO_COM2, &serial);
    const TY_FILEIO_IP_PORT_CONFIG ip = {FILEIO_PSEUDO_SERVER, FILEIO_UDP_IP, 0x0A000102,
                                         0xFFFF0000, 5001};
    file.set_ip_comm_port_config(FILEIO_SIP5, &ip);
    // Starting from zeros leaves defined bytes behind the end of each text copied in below.
    TY_FILEIO_RCC_CONFIG rcc = {};
    // Loading ignores a channel line whose id is not 0, so another value here would not survive
    // the round trip.
    rcc.id = 0;
    rcc.enabled = 1;
    rcc.port = COM2;
    // The quotes in the name have to be escaped when written, otherwise the text would end early
    // on reading.
    std::strcpy(rcc.protocolName, "Line \"B\"");
    rcc.protocolType = FILEIO_RCC_BIN;
    // The text is the four characters backslash, x, 0 and 2, not a control byte.
    std::strcpy(rcc.startText, "\\x02");
    std::strcpy(rcc.endText, "\\x03");
    std::strcpy(rcc.commandDelimiter, ";");
    std::strcpy(rcc.responseDelimiter, "'");
    file.set_rcc_config(FILEIO_RCC0, &rcc);
    RwcConverter rwc;
    rwc.setUnit(UnitManager::getInstance()->getUnitByID(UNIT_MILLIMETERS));
    rwc.setApplyToOffsetsAndLocations(true);
    rwc.setNumDecimalPlaces(3);
    // The points lie 100 pixels apart, from 10 to 110 in x, and 25.4 units apart, which gives a
    // scale of 0.254 per pixel. The last argument turns reflection on.
    rwc.setRwcViaNativeImagerCoords(10, 20, 0, 0, 110, 20, 0, 25.4f, true);
    // Passing false stores the converter without asking for a save.
    file.SetRwcConverter(rwc, false);
}

// The golden text with every number after a line's key increased by one
// (the channel's line keeps its id, which must stay 0).
std::string withNumbersShifted(const std::string& text)
{
    std::string result;
    for (const auto& line : lines(text)) {
        std::string shifted = line;
        // The search starts at 1 to step over the leading tab, so it finds the tab that ends the
        // key. Digits inside keys such as COM1 or IOPin4 therefore stay as they are and the line
        // is still recognised.
        const size_t valueStart = line.find('\t', 1);
        // Headings and other lines without a leading tab are copied unchanged, as is an indented
        // line with a key and no value.
        if (line.rfind("\t", 0) == 0 && line.rfind("\tRCCID", 0) != 0 &&
            valueStart != std::string::npos) {
            shifted = line.substr(0, valueStart);
            for (size_t i = valueStart; i < line.size();) {
                // The cast is needed because isdigit is undefined for negative char values.
                if (std::isdigit(static_cast<unsigned char>(line[i]))) {
                    size_t end = i;
                    while (end < line.size() &&
                           std::isdigit(static_cast<unsigned char>(line[end]))) {
                        ++end;
                    }
                    shifted += std::to_string(std::stoll(line.substr(i, end - i)) + 1);
                    i = end;
                } else {
                    shifted += line[i++];
                }
            }
        }
        result += shifted + "\n";
    }
    return result;
}

TEST_F(LMSXFileIOTest, GoldenLoadsBackToTheSameSettings)
{
    // An object whose settings differ from the defaults (words through the
    // setters, numbers through a file) reads the golden file back to the
    // defaults: every line of it is read.
    LMSXFileIO file;
    // The setters come first and the shifted file second, so the numbers the file carries replace
    // those set here while words the file leaves alone keep their changed form.
    changeEverySetting(file);
    writeCam(withNumbersShifted(goldenDefaults()));
    ASSERT_EQ(file.Load(), 1);
    const std::string changed = savedText(file);
    // These two lines prove that the shifted file really was read; without them, a load that did
    // nothing could go unnoticed.
    EXPECT_EQ(lineStartingWith(changed, "\tDataPort"), "\tDataPort\t24005");
    EXPECT_EQ(lineStartingWith(changed, "\tMaxHistoryIndex"), "\tMaxHistoryIndex\t\t21");
    // The golden file has no PreviousImager line (none is written for 0), so
    // that one setting keeps whatever it holds.
    file.set_previous_imager(LMSX_INVALID_IMAGER);

    writeCam(goldenDefaults());
    EXPECT_EQ(file.Load(), 1);
    // Comparing the full text shows that no changed value is left, which means each line of the
    // golden file has been taken in.
    EXPECT_EQ(savedText(file), goldenDefaults());
    EXPECT_EQ(file.GetCmdPort(), 24000);
    EXPECT_EQ(file.GetCameraMode(), FILEIO_CAMERA_IDLE);
    EXPECT_FALSE(file.GetRwcConverter().isRwcMode());
}

TEST_F(LMSXFileIOTest, ChangedSettingsSurviveSaveAndLoad)
{
    // Both switches are static and off the object, so they also govern the copy that is saved
    // again below. With 16 names, slot 16 is the last one written.
    LMSXFileIO::SetSaveInspNames(true);
    LMSXFileIO::SetNumInspNamesToSave(16);
    LMSXFileIO original;
    changeEverySetting(original);
    const std::string text = savedText(original);

    auto copy = loaded(text);
    // Text that survives a load and a second save unchanged shows that nothing was lost. The
    // separate checks after it are still needed, since an error that reading and writing have in
    // common would cancel out here.
    EXPECT_EQ(savedText(*copy), text);

    EXPECT_EQ(copy->GetSimSource(), "host:/images/run 1");
    // Slot 16 for the setter is index 15 for the getter.
    EXPECT_EQ(copy->GetInspectionName(15), "Last 'one'");
    TY_FILEIO_RCC_CONFIG rcc;
    ASSERT_TRUE(copy->get_rcc_config(FILEIO_RCC0, rcc));
    EXPECT_STREQ(rcc.protocolName, "Line \"B\"");
    EXPECT_STREQ(rcc.responseDelimiter, "'");
    TY_FILEIO_SER_PORT_CONFIG serial;
    ASSERT_TRUE(copy->get_ser_comm_port_config(FILEIO_COM2, serial));
    EXPECT_FLOAT_EQ(serial.stopBits, 1.5f);
    EXPECT_EQ(lineStartingWith(text, "\tCOM2"), "\tCOM2\tClient\t9600\t7\tMark\t1.5\tSoftware");
    EXPECT_EQ(lineStartingWith(text, "\tSIP5"),
              "\tSIP5\tPseudoServer\tUDP/IP\t10.0.1.2\t255.255.0.0\t5001");

    const RwcConverter rwc = copy->GetRwcConverter();
    EXPECT_TRUE(rwc.isRwcMode());
    EXPECT_TRUE(rwc.getReflect());
    EXPECT_EQ(rwc.getUnit()->getID(), static_cast<uint32_t>(UNIT_MILLIMETERS));
    EXPECT_FLOAT_EQ(rwc.getP2RY(), 25.4f);
    // The factor is not set directly but follows from the points: 25.4 units over 100 pixels.
    EXPECT_FLOAT_EQ(rwc.getScalingFactor(), 0.254f);
    int left = 0;
    int top = 0;
    rwc.getImageUpperLeft(left, top);
    EXPECT_EQ(left, 4);  // from CurrentADJFOV
    EXPECT_EQ(top, 6);
}

TEST_F(LMSXFileIOTest, MissingFileKeepsDefaultsWithTheFactoryWhiteBalance)
{
    LMSXFileIO file;
    const uint32_t factory[3] = {90, 100, 110};
    file.SetWhiteBalanceFactoryDefault(factory);
    EXPECT_FALSE(file.IsLoaded());
    // A missing file gives 0, yet the object counts as loaded afterwards and has taken over the
    // factory white balance, so callers can go on working with defaults.
    EXPECT_EQ(file.Load(), 0);
    EXPECT_TRUE(file.IsLoaded());
    uint32_t current[3] = {};
    file.GetWhiteBalanceValues(current);
    EXPECT_EQ(current[0], 90u);
    EXPECT_EQ(current[2], 110u);
    EXPECT_EQ(file.GetImagePort(), 24005);
}

// One camera file and what loading it should do: the text is written out, result is compared with
// the return value of Load, and check looks at the object afterwards.
struct LoadCase {
    const char* name;
    std::string text;
    int result;
    std::function<void(LMSXFileIO&)> check;
};

// Three different values, none of them the built-in 128, so a check can tell whether factory
// values were applied and whether they landed in the right order.
const uint32_t kFactory[3] = {11, 22, 33};

// ENDSECTION is appended directly, so a body that is not empty must end with a newline or its last
// line would swallow the word.
std::string cameraControl(const std::string& body)
{
    return "SECTION CameraControl\n" + body + "ENDSECTION\n\nENDOFFILE\n";
}

// Builds the table that LoadCases runs. The helpers at the top return ready-made checks for the
// two settings that are examined most often.
std::vector<LoadCase> loadCases()
{
    auto gainIs = [](int32_t expected) {
        // The expected value is captured by value because the check runs after gainIs has
        // returned.
        return [expected](LMSXFileIO& f) {
            int32_t gain = 0;
            f.get_current_gain(gain);
            EXPECT_EQ(gain, expected);
        };
    };
    auto whiteBalanceIs = [](uint32_t a, uint32_t b, uint32_t c) {
        // Copies the three numbers into the check, which runs long after this call is over.
        return [=](LMSXFileIO& f) {
            uint32_t wb[3] = {};
            f.GetWhiteBalanceValues(wb);
            EXPECT_EQ(wb[0], a);
            EXPECT_EQ(wb[1], b);
            EXPECT_EQ(wb[2], c);
        };
    };
    // The rows share a pattern. Loading returns 1 even if lines, values or whole sections were
    // skipped, and also when the file is empty. It returns 0 when something other than a section
    // heading stands at the top level, and then nothing after that point is read. The factory
    // white balance is applied only by loads that return 1 and found no valid white balance of
    // their own.
    return {
        {"empty file", "", 1, whiteBalanceIs(11, 22, 33)},
        {"only ENDOFFILE", "ENDOFFILE\n", 1, whiteBalanceIs(11, 22, 33)},
        {"valid white balance is kept", cameraControl("\tWhiteBalance\t\t1\t2\t3\n"), 1,
         whiteBalanceIs(1, 2, 3)},
        {"white balance above 255", cameraControl("\tWhiteBalance\t\t256\t0\t0\n"), 1,
         whiteBalanceIs(11, 22, 33)},
        {"negative white balance", cameraControl("\tWhiteBalance\t\t-1\t0\t0\n"), 1,
         whiteBalanceIs(11, 22, 33)},
        {"carriage returns", "SECTION CameraControl\r\n\tCurrentGain\t\t\t31\r\nENDSECTION\r\n", 1,
         gainIs(31)},
        {"comments and number-sign lines in a section",
         cameraControl("// CurrentGain 1\n#define CurrentGain 2\n\tCurrentGain\t3\n"), 1,
         gainIs(3)},
        {"number sign at the top level aborts", "# notes\n" + cameraControl("\tCurrentGain\t3\n"),
         0, gainIs(20)},
        {"setting before the first heading aborts",
         "\tCurrentGain\t5\n" + cameraControl("\tCurrentGain\t3\n"), 0, gainIs(20)},
        {"aborted load keeps earlier sections",
         "SECTION CameraControl\n\tCurrentGain\t3\nENDSECTION\nCommandPort 1\n"
         "SECTION TriggerControl\n\tTriggerWidth\t9\nENDSECTION\n",
         0,
         [](LMSXFileIO& f) {
             // The gain of 3 was read before the stray CommandPort line and is kept. The
             // TriggerControl section follows it and is never reached, so its width of 9 does not
             // arrive.
             int32_t gain = 0;
             f.get_current_gain(gain);
             EXPECT_EQ(gain, 3);
             int32_t width = -1;
             f.get_trigger_width(width);
             EXPECT_EQ(width, 0);
             uint32_t wb[3] = {};
             f.GetWhiteBalanceValues(wb);
             EXPECT_EQ(wb[0], 128u);  // factory values not applied
         }},
        {"unknown section is skipped with its headings",
         "SECTION Future\n\tCurrentGain\t1\nSECTION CameraControl\n\tCurrentGain\t2\nENDSECTION\n" +
             cameraControl("\tCurrentExposure\t\t77\n"),
         1,
         [](LMSXFileIO& f) {
             // Skipping an unknown section runs to the next ENDSECTION, whatever stands between.
             // The CameraControl heading inside it is therefore just another skipped line and its
             // gain of 2 is ignored, while the real section after it sets the exposure to 77.
             int32_t gain = 0;
             int32_t exposure = 0;
             f.get_current_gain(gain);
             f.get_current_exposure(exposure);
             EXPECT_EQ(gain, 20);
             EXPECT_EQ(exposure, 77);
         }},
        {"keys are case-sensitive", "SECTION CameraCommunications\n\tcommandport\t1\nENDSECTION\n",
         1, [](LMSXFileIO& f) { EXPECT_EQ(f.GetCmdPort(), 24000); }},
        {"section names are case-sensitive",
         "SECTION cameracontrol\n\tCurrentGain\t9\nENDSECTION\n", 1, gainIs(20)},
        {"a repeated key leaves the last value",
         cameraControl("\tCurrentGain\t1\n\tCurrentGain\t2\n"), 1, gainIs(2)},
        {"numbers read as atoi does", cameraControl("\tCurrentGain\t+12abc\n"), 1, gainIs(12)},
        {"numbers saturate at 32 bits", cameraControl("\tCurrentGain\t99999999999\n"), 1,
         gainIs(INT32_MAX)},
        {"zoom level outside -2..2", cameraControl("\tCurrentNTSCZoomLevel\t3\n"), 1,
         [](LMSXFileIO& f) {
             // A level of 3 is not clamped to 2 but leaves the setting at its none value. Starting
             // from 0 shows that the getter wrote something.
             TY_NTSC_ZOOM_LEVEL level = 0;
             f.get_current_ntsc_zoom_level(level);
             EXPECT_EQ(level, NTSC_ZOOM_LEVEL_NONE);
         }},
        {"zoom level -2", cameraControl("\tCurrentNTSCZoomLevel\t-2\n"), 1,
         [](LMSXFileIO& f) {
             TY_NTSC_ZOOM_LEVEL level = 0;
             f.get_current_ntsc_zoom_level(level);
             EXPECT_EQ(level, -2);
         }},
        {"overlay reads false only from FALSE", cameraControl("\tNtscOverlayEnable\tfalse\n"), 1,
         [](LMSXFileIO& f) { EXPECT_TRUE(f.GetNtscOverlayEnable()); }},
        {"unknown camera mode word reads EVAL", cameraControl("\tCameraMode\tRUN\n"), 1,
         [](LMSXFileIO& f) { EXPECT_EQ(f.GetCameraMode(), FILEIO_CAMERA_EVAL); }},
        {"invalid trigger word skips only its line",
         "SECTION IOConfiguration\n\tTRIGGER\tXYZ\n\tPRODUCT\tPNP\nENDSECTION\n"
         "SECTION TriggerControl\n\tTriggerDivide\t6\nENDSECTION\nENDOFFILE\n",
         1,
         [](LMSXFileIO& f) {
             // The damage stays within one line: the trigger type keeps its default, the PRODUCT
             // line right after it is read, and so is the next section. Since the load succeeds,
             // the factory white balance is applied as well.
             EXPECT_EQ(f.get_trigger_port_physical_type(), IO_NPN);
             EXPECT_EQ(f.get_product_port_physical_type(), IO_PNP);
             int32_t divide = 0;
             f.get_trigger_divide(divide);
             EXPECT_EQ(divide, 6);
             uint32_t wb[3] = {};
             f.GetWhiteBalanceValues(wb);
             EXPECT_EQ(wb[0], 11u);
         }},
        {"invalid IO type keeps the physical type read before it",
         "SECTION IOConfiguration\n\tIOPin2\tPNP\tBLINK\nENDSECTION\n", 1,
         [](LMSXFileIO& f) {
             // IOPin2 in the file is pin id 1. Fields are stored as they are read from left to
             // right, so PNP is already in place when BLINK is refused and the type stays INPUT.
             IO_CONFIG_STRUCT pin = {1, IO_NPN, IO_OUTPUT};
             ASSERT_TRUE(f.get_io_configuration(pin));
             EXPECT_EQ(pin.physicalType, IO_PNP);
             EXPECT_EQ(pin.ioType, IO_INPUT);
         }},
        {"invalid parity stops the serial line",
         "SECTION CameraCommunications\n\tCOM1\tClient\t9600\t7\tBad\t2\tHardware\nENDSECTION\n", 1,
         [](LMSXFileIO& f) {
             // The bad parity word ends the reading of this line. Strategy and baud rate came
             // before it and are kept, whereas the 2 stop bits and Hardware behind it never
             // replace the defaults of 1 and none.
             TY_FILEIO_SER_PORT_CONFIG port;
             ASSERT_TRUE(f.get_ser_comm_port_config(FILEIO_COM1, port));
             EXPECT_EQ(port.strategy, FILEIO_CLIENT);
             EXPECT_EQ(port.baudRate, 9600u);
             EXPECT_EQ(port.parity, FILEIO_PARITY_NONE);
             EXPECT_FLOAT_EQ(port.stopBits, 1.0f);
             EXPECT_EQ(port.flowControl, FILEIO_FLOW_NONE);
         }},
        {"unknown strategy word",
         "SECTION "
         "CameraCommunications\n\tIP3\tListener\tTCP/IP\t1.2.3.4\t255.0.0.0\t7\nENDSECTION\n",
         1,
         [](LMSXFileIO& f) {
             TY_FILEIO_IP_PORT_CONFIG port;
             ASSERT_TRUE(f.get_ip_comm_port_config(static_cast<TY_FILEIO_IP_PORT_ID>(2), port));
             EXPECT_EQ(port.strategy, FILEIO_UNKNOWN_STRATEGY);
             EXPECT_EQ(port.address, 0x01020304u);
             EXPECT_EQ(port.port, 7u);
         }},
        {"address of three parts stops the IP line",
         "SECTION CameraCommunications\n\tIP1\tClient\tUDP/IP\t10.1.2\t255.0.0.0\t7\nENDSECTION\n",
         1,
         [](LMSXFileIO& f) {
             TY_FILEIO_IP_PORT_CONFIG port;
             ASSERT_TRUE(f.get_ip_comm_port_config(FILEIO_IP1, port));
             EXPECT_EQ(port.protocol, FILEIO_UDP_IP);
             EXPECT_EQ(port.address, 0xC0A80001u);
             EXPECT_EQ(port.mask, 0xFFFFFF00u);
             EXPECT_EQ(port.port, 20000u);
         }},
        {"address part above 255 stops the IP line",
         "SECTION "
         "CameraCommunications\n\tIP1\tServer\tTCP/IP\t10.1.2.300\t255.0.0.0\t7\nENDSECTION\n",
         1,
         [](LMSXFileIO& f) {
             // The last part, 300, does not fit a byte; the parts before it are not stored either,
             // so the default address remains whole.
             TY_FILEIO_IP_PORT_CONFIG port;
             ASSERT_TRUE(f.get_ip_comm_port_config(FILEIO_IP1, port));
             EXPECT_EQ(port.address, 0xC0A80001u);
         }},
        {"invalid duration type keeps the fields before it",
         "SECTION OutputSettings\n\tFail\t\tNORMALLYCLOSED\tENCODER\t9\tFOREVER\t5\nENDSECTION\n",
         1,
         [](LMSXFileIO& f) {
             // The order on the line is contact, delay type, delay, duration type and duration.
             // The first three are stored before FOREVER is refused, and the 5 behind it is not
             // read.
             const _OutputSettings fail = f.GetOutputProperty(OUTPUT_INDEX_FAIL);
             EXPECT_EQ(fail.contact, OUTPUT_NORMALLYCLOSED);
             EXPECT_EQ(fail.delayType, OUTPUT_ENCODER);
             EXPECT_EQ(fail.delay, 9);
             EXPECT_EQ(fail.durationType, OUTPUT_LATCHED);
             EXPECT_EQ(fail.duration, 0);
         }},
        {"inspection slots from the key's number",
         "SECTION InspectionNames\n\tInspection7\t\"seven\"\n\tInspection007\t\"SEVEN\"\n"
         "\tInspection0\t\"zero\"\n\tInspection1001\t\"big\"\n\tInspection1000\t\"last\"\nENDSECTIO"
         "N\n",
         1,
         [](LMSXFileIO& f) {
             // The digits of the key are taken as a number, so Inspection7 and Inspection007 name
             // the same slot and the later line wins. Numbers 0 and 1001 lie outside 1 to 1000 and
             // are dropped, leaving two names.
             EXPECT_EQ(f.GetInspectionName(6), "SEVEN");
             EXPECT_EQ(f.GetInspectionName(999), "last");
             EXPECT_EQ(f.GetNumberofInspections(), 2);
         }},
        {"remote command channel other than 0 is ignored",
         "SECTION "
         "RemoteCommandChannel\n\tRCCID\t1\tTRUE\tCOM1\t\"x\"\tBIN\t\"\"\t\"\"\t\"\"\t\"\"\nENDSECT"
         "ION\n",
         1,
         [](LMSXFileIO& f) {
             // The line names channel 1, so none of its fields may reach channel 0: it stays
             // disabled and on its default port.
             TY_FILEIO_RCC_CONFIG rcc;
             ASSERT_TRUE(f.get_rcc_config(FILEIO_RCC0, rcc));
             EXPECT_EQ(rcc.enabled, 0);
             EXPECT_EQ(rcc.port, IP9);
         }},
        {"scaling from the unit and pixel measures",
         cameraControl("\tUnits\t\t2\n\tConvUnitMeasure\t\t3\n\tConvPixelMeasure\t\t12\n"), 1,
         [](LMSXFileIO& f) {
             // The factor is the unit measure divided by the pixel measure, 3 / 12 = 0.25. A
             // factor found this way does not switch on the mode that calibration points do.
             const RwcConverter rwc = f.GetRwcConverter();
             EXPECT_FALSE(rwc.isRwcMode());
             EXPECT_FLOAT_EQ(rwc.getScalingFactor(), 0.25f);
             EXPECT_STREQ(rwc.getUnit()->getName(), "feet");
         }},
        {"calibration points win over the measures",
         cameraControl(
             "\tConvP1NX\t0\n\tConvP1NY\t0\n\tConvP1RX\t0\n\tConvP1RY\t0\n\tConvP2NX\t100\n"
             "\tConvP2NY\t0\n\tConvP2RX\t0\n\tConvP2RY\t10\n\tConvReflect\t0\n"
             "\tConvUnitMeasure\t1\n\tConvPixelMeasure\t1\n"),
         1,
         [](LMSXFileIO& f) {
             // The points span 100 pixels and 10 units, giving 0.1, whereas the measures of 1 and
             // 1 would have given 1. In the next row only some of the points are present: neither
             // they nor its measures, 1 over 4, are used, and the factor remains 1.
             const RwcConverter rwc = f.GetRwcConverter();
             EXPECT_TRUE(rwc.isRwcMode());
             EXPECT_FLOAT_EQ(rwc.getScalingFactor(), 0.1f);
         }},
        {"incomplete calibration is not applied",
         cameraControl("\tConvP1NX\t0\n\tConvP2NX\t100\n\tConvReflect\t1\n\tConvUnitMeasure\t1\n"
                       "\tConvPixelMeasure\t4\n"),
         1, [](LMSXFileIO& f) { EXPECT_FLOAT_EQ(f.GetRwcConverter().getScalingFactor(), 1.0f); }},
        {"a file ending inside CameraControl applies no conversion",
         "SECTION CameraControl\n\tConvUnitMeasure\t1\n\tConvPixelMeasure\t4\n\tCurrentGain\t8\n",
         1,
         [](LMSXFileIO& f) {
             // The conversion values are gathered while the section is read and take effect at its
             // end. With no ENDSECTION the factor stays 1 instead of becoming 0.25, although the
             // plain gain setting is stored at once.
             EXPECT_FLOAT_EQ(f.GetRwcConverter().getScalingFactor(), 1.0f);
             int32_t gain = 0;
             f.get_current_gain(gain);
             EXPECT_EQ(gain, 8);
         }},
        {"unknown unit id gives pixels", cameraControl("\tUnits\t\t99\n"), 1,
         [](LMSXFileIO& f) { EXPECT_EQ(f.GetRwcConverter().getUnit()->getID(), 0u); }},
        {"previous imager by name",
         "SECTION CameraConfig\n\tPreviousImager\t\tMICRON_CMOS_752_480_IMAGER\nENDSECTION\n", 1,
         [](LMSXFileIO& f) { EXPECT_EQ(f.get_previous_imager(), MICRON_CMOS_752_480_IMAGER); }},
    };
}

TEST_F(LMSXFileIOTest, LoadCases)
{
    for (const auto& c : loadCases()) {
        SCOPED_TRACE(c.name);
        writeCam(c.text);
        LMSXFileIO file;
        // The factory values must be in place before Load, which is the step that applies them.
        file.SetWhiteBalanceFactoryDefault(kFactory);
        // Captures the messages that many rows provoke, so they do not clutter the test output;
        // what they say is checked in LoadReportsWhatItSkips.
        ConsoleCapture console;
        EXPECT_EQ(file.Load(), c.result);
        c.check(file);
    }
}

TEST_F(LMSXFileIOTest, LoadReportsWhatItSkips)
{
    struct Case {
        std::string text;
        const char* message;
    };
    // In the last two rows the conversion itself fails. One asks for 1 unit per 900000 pixels,
    // which is refused. In the other both native points are (5, 5), so there is no pixel distance
    // from which to derive a scale.
    const Case cases[] = {
        {cameraControl("\tWhiteBalance\t\t256\t0\t0\n"),
         "LMSXFileIO ERROR - Invalid white balance values in lmsx.cam (256 0 0) \n"},
        {"SECTION IOConfiguration\n\tPRODUCT\tBOTH\nENDSECTION\n", "Invalid Physical Type"},
        {"SECTION Future\nENDSECTION\n", "Not supported or invalid section heading \"Future\""},
        {"CommandPort 5\n", "Was expecting a SECTION block and found \"CommandPort\" instead"},
        {"SECTION RemoteCommandChannel\n\tRCCID\t2\nENDSECTION\n",
         "LMSXFileIO::read_rcc_config -- invalid RCC Id, 2\n"},
        {cameraControl("\tConvUnitMeasure\t1\n\tConvPixelMeasure\t900000\n"),
         "An error occurred while configuring scaling in the RWC converter from LMSXFileIO.\n"},
        {cameraControl("\tConvP1NX\t5\n\tConvP1NY\t5\n\tConvP1RX\t0\n\tConvP1RY\t0\n\tConvP2NX\t5\n"
                       "\tConvP2NY\t5\n\tConvP2RX\t1\n\tConvP2RY\t1\n\tConvReflect\t0\n"),
         "An error occurred while configuring conversion points in the RWC converter from "
         "LMSXFileIO.\n"},
    };
    for (const auto& c : cases) {
        auto file = std::make_unique<LMSXFileIO>();
        writeCam(c.text);
        ConsoleCapture console;
        // The return value is not compared because it differs between rows: the stray CommandPort
        // line aborts the load, while the others merely skip something.
        file->Load();
        // Searches for a part of the output, so further messages from the same load do no harm.
        EXPECT_NE(console.text().find(c.message), std::string::npos)
            << "expected: " << c.message << "\ngot: " << console.text();
    }
}

// Baud rates and ports are unsigned fields written with "%u" and read back as
// atoi does: one that is negative or 2^31 or more would come back changed
// after a save, so reading refuses it, keeps the value held and says so.
TEST_F(LMSXFileIOTest, PortSettingsSurviveSaveAndReload)
{
    // One number as it stands in the file, whether it is accepted, and what it then reads as. The
    // value is ignored for refused numbers, which are compared with the defaults instead.
    struct Case {
        const char* text;
        bool kept;
        uint32_t value;
    };
    // The accepted range ends at 2147483647, the largest signed 32-bit value. 4294967296 is 2 to
    // the power of 32: cut down to 32 bits it would look like a valid 0, so refusing it must
    // happen before the value is narrowed.
    const Case cases[] = {
        {"0", true, 0},
        {"9600", true, 9600},
        {"2147483647", true, 2147483647u},
        {"-1", false, 0},
        {"-2147483648", false, 0},
        {"2147483648", false, 0},
        {"4294967295", false, 0},
        {"4294967296", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The same number goes into the baud rate of COM1 and the port of IP1, so one file checks
        // both readers.
        const std::string text = std::string("SECTION CameraCommunications\n\tCOM1\tServer\t") + c.text +
                                 "\t7\tOdd\t2\tHardware\n\tIP1\tClient\tUDP/IP\t10.0.0.1\t255.0.0.0\t" + c.text +
                                 "\nENDSECTION\nENDOFFILE\n";
        ConsoleCapture console;
        auto file = loaded(text);
        TY_FILEIO_SER_PORT_CONFIG serial{};
        TY_FILEIO_IP_PORT_CONFIG ip{};
        ASSERT_TRUE(file->get_ser_comm_port_config(FILEIO_COM1, serial));
        ASSERT_TRUE(file->get_ip_comm_port_config(FILEIO_IP1, ip));
        // A refused number leaves the defaults of 115200 baud and port 20000.
        EXPECT_EQ(serial.baudRate, c.kept ? c.value : 115200u);
        EXPECT_EQ(ip.port, c.kept ? c.value : 20000u);
        // The rest of the serial line still counts.
        EXPECT_EQ(serial.dataBits, 7);
        // Parity and flow control stand behind the baud rate, so these checks show that a refused
        // rate is passed over without ending the line.
        EXPECT_EQ(serial.parity, FILEIO_PARITY_ODD);
        EXPECT_EQ(serial.flowControl, FILEIO_FLOW_HARDWARE);
        EXPECT_EQ(ip.protocol, FILEIO_UDP_IP);
        // Comparing two truth values checks both directions: the message must appear for a refused
        // number and must not appear for an accepted one.
        EXPECT_EQ(console.text().find("Invalid Baud Rate") != std::string::npos, !c.kept) << console.text();
        EXPECT_EQ(console.text().find("Invalid Port") != std::string::npos, !c.kept) << console.text();

        // Whatever the first load settled on, accepted or default, has to come back unchanged
        // after a save and a second load.
        auto reloaded = loaded(savedText(*file));
        TY_FILEIO_SER_PORT_CONFIG serialAgain{};
        TY_FILEIO_IP_PORT_CONFIG ipAgain{};
        ASSERT_TRUE(reloaded->get_ser_comm_port_config(FILEIO_COM1, serialAgain));
        ASSERT_TRUE(reloaded->get_ip_comm_port_config(FILEIO_IP1, ipAgain));
        EXPECT_EQ(serialAgain.baudRate, serial.baudRate);
        EXPECT_EQ(ipAgain.port, ip.port);
    }
}

TEST_F(LMSXFileIOTest, WrittenFormsOfValues)
{
    // A change to make on a fresh object, the start that picks out one saved line, and the whole
    // line expected, tabs included.
    struct Case {
        std::function<void(LMSXFileIO&)> change;
        const char* lineStart;
        const char* line;  // nullptr: no line starts so
    };
    // Many rows store values that have no word of their own. The writer then falls back to a fixed
    // word or leaves the line out; these rows pin down which, so that a saved file never holds a
    // bare unknown number where a word belongs.
    const Case cases[] = {
        {[](LMSXFileIO& f) {
             TY_FILEIO_SER_PORT_CONFIG port = {FILEIO_SERVER,      1200, 8,
                                               FILEIO_PARITY_EVEN, 2.0f, FILEIO_FLOW_HARDWARE};
             f.set_ser_comm_port_config(FILEIO_COM1, &port);
         },
         "\tCOM1", "\tCOM1\tServer\t1200\t8\tEven\t2\tHardware"},
        {[](LMSXFileIO& f) {
             // None of the three enums has a value 9. Each is written as the word unknown, while
             // the numbers between them are written normally.
             TY_FILEIO_SER_PORT_CONFIG port = {
                 static_cast<TY_FILEIO_STRATEGY>(9), 1,    8,
                 static_cast<TY_FILEIO_PARITY>(9),   1.0f, static_cast<TY_FILEIO_FLOW_CONTROL>(9)};
             f.set_ser_comm_port_config(FILEIO_COM1, &port);
         },
         "\tCOM1", "\tCOM1\tunknown\t1\t8\tunknown\t1\tunknown"},
        {[](LMSXFileIO& f) { f.SetCameraMode(99); }, "\tCameraMode", "\tCameraMode\t\t\tEVAL"},
        {[](LMSXFileIO& f) { f.SetInspectionLogMode(static_cast<TY_FILEIO_INSP_LOG_MODE>(9)); },
         "\tInspectionLogMode", "\tInspectionLogMode\t\tLOGFAIL"},
        {[](LMSXFileIO& f) { f.SetVideoSource(7); }, "\tVideoSource",
         "\tVideoSource\t\t\tSIMULATED"},
        {[](LMSXFileIO& f) { f.SetCompressType(2501); }, "\tCompressionType",
         "\tCompressionType\t\tJPG"},
        {[](LMSXFileIO& f) { f.set_external_strobe_function(STROBE_USER_DEFINED); },
         "\tExternalStrobe", "\tExternalStrobe\t\tUSER_DEFINED"},
        {[](LMSXFileIO& f) { f.set_previous_imager(LMSX_INVALID_IMAGER); }, "\tPreviousImager",
         nullptr},
        {[](LMSXFileIO& f) { f.set_previous_imager(static_cast<LMSX_IMAGER_TYPE>(40)); },
         "\tPreviousImager", nullptr},
        {[](LMSXFileIO& f) { f.set_previous_imager(Kestrel_640_480_CCD_SONY_IMAGER); },
         "\tPreviousImager", "\tPreviousImager\t\tKestrel_640_480_CCD_SONY_IMAGER"},
        {[](LMSXFileIO& f) {
             // The value is unsigned in memory but written as a signed number, so 0xFFFFFFFF comes
             // out as -1. Loading such a line refuses it, because white balance values must lie
             // between 0 and 255, and uses the factory values.
             const uint32_t wb[3] = {0xFFFFFFFFu, 0, 7};
             f.SetWhiteBalanceValues(wb);
         },
         "\tWhiteBalance", "\tWhiteBalance\t\t-1\t0\t7"},
        {[](LMSXFileIO& f) {
             // A pin type without a word is written as INPUT; the physical type beside it is not
             // affected.
             f.set_io_configuration({0, IO_PNP, static_cast<IO_TYPE>(77)});
         },
         "\tIOPin1", "\tIOPin1\tPNP\tINPUT"},
        {[](LMSXFileIO& f) {
             // Raw numbers show the mapping of each field: contact 1 is NORMALLYCLOSED, delay type
             // 2 is ENCODER and duration type 4 comes out as LATCHED, while 3 and 5 are plain
             // delay and duration values.
             f.SetOutputProperty(OUTPUT_INDEX_ERROR, {1, 2, 3, 4, 5});
         },
         "\tError", "\tError\t\tNORMALLYCLOSED\tENCODER\t3\tLATCHED\t5"},
        {[](LMSXFileIO& f) {
             RwcConverter rwc;
             // Coordinates are written with nine decimals, so 1.5 becomes 1.500000000.
             rwc.setRwcViaNativeImagerCoords(1.5f, 2, 3, 4, 5, 6, 7, 8, false);
             f.SetRwcConverter(rwc, false);
         },
         "\tConvP1NX", "\tConvP1NX\t\t1.500000000"},
        {[](LMSXFileIO& f) {
             TY_FILEIO_RCC_CONFIG rcc;
             f.get_rcc_config(FILEIO_RCC0, rcc);
             // IP10 is not written as such: the line shows IP9, the same port that an unchanged
             // channel has.
             rcc.port = IP10;
             f.set_rcc_config(FILEIO_RCC0, &rcc);
         },
         "\tRCCID",
         "\tRCCID\t0\tFALSE\tIP9\t\"Custom ASCII\"\tASCII\t\"\"\t\"\\x0D\\x0A\"\t\" \"\t\",\""},
    };
    for (const auto& c : cases) {
        // A new object for each row keeps the changes of one row out of the next.
        LMSXFileIO file;
        c.change(file);
        const std::string line = lineStartingWith(savedText(file), c.lineStart);
        // A line that was not written comes back as an empty string, so rows with no expected line
        // compare against that.
        EXPECT_EQ(line, c.line != nullptr ? c.line : "") << c.lineStart;
    }
}

TEST_F(LMSXFileIOTest, SaveWaitsForBothStartupFlags)
{
    // The three pairs in which at least one flag is missing; with both set, saving is enabled.
    const int32_t flagPairs[][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (const auto& flags : flagPairs) {
        CameraFileIO::m_system_init_complete_flag1 = flags[0];
        CameraFileIO::m_system_init_complete_flag2 = flags[1];
        LMSXFileIO file;
        // A save held back by the flags still reports success, so the return value alone does not
        // tell whether a file was written. The same goes for the setter on the next line.
        EXPECT_EQ(file.Save(false), 1);
        EXPECT_TRUE(file.set_current_gain(55));
        EXPECT_FALSE(camExists());
    }
    LMSXFileIO file;
    // The flags are still 0 and 1 from the last pair, so it is the true argument alone that forces
    // the file out.
    EXPECT_EQ(file.Save(true), 1);
    EXPECT_TRUE(camExists());
}

TEST_F(LMSXFileIOTest, FirstSaveAfterTheFlagsWritesEarlierChanges)
{
    LMSXFileIO file;
    // The setter reports success although nothing reaches the volume yet; the value waits in
    // memory.
    EXPECT_TRUE(file.set_current_gain(55));
    file.SetCameraMode(FILEIO_CAMERA_TEACH);
    EXPECT_TRUE(file.SetRwcConverter(RwcConverter(), true));
    EXPECT_FALSE(camExists());

    enableSaving();
    // A saving setter writes the whole object, not just its own setting. That is how the gain and
    // the camera mode set before the flags get into the file along with the exposure.
    EXPECT_TRUE(file.set_current_exposure(3000));
    const std::string text = readCam();
    EXPECT_EQ(lineStartingWith(text, "\tCurrentGain"), "\tCurrentGain\t\t\t55");
    EXPECT_EQ(lineStartingWith(text, "\tCameraMode"), "\tCameraMode\t\t\tTEACH");
    EXPECT_EQ(lineStartingWith(text, "\tCurrentExposure"), "\tCurrentExposure\t\t3000");
}

TEST_F(LMSXFileIOTest, OnlySavingAccessorsWriteTheFile)
{
    // A call and whether it should leave a camera file behind once saving is enabled.
    struct Case {
        const char* name;
        std::function<void(LMSXFileIO&)> call;
        bool writes;
    };
    const Case cases[] = {
        {"SetRwcConverter without save",
         [](LMSXFileIO& f) { f.SetRwcConverter(RwcConverter(), false); }, false},
        {"SetRwcConverter with save",
         [](LMSXFileIO& f) { f.SetRwcConverter(RwcConverter(), true); }, true},
        {"SetCameraMode", [](LMSXFileIO& f) { f.SetCameraMode(8); }, false},
        {"SetOutputProperty", [](LMSXFileIO& f) { f.SetOutputProperty(0, {}); }, false},
        {"GetWhiteBalanceValues",
         [](LMSXFileIO& f) {
             // Although it is a getter, this call writes the file. Code that reads the white
             // balance therefore causes a save and needs the volume to be writable.
             uint32_t wb[3];
             f.GetWhiteBalanceValues(wb);
         },
         true},
        {"set_trigger_divide", [](LMSXFileIO& f) { f.set_trigger_divide(2); }, true},
        {"set_io_configuration",
         [](LMSXFileIO& f) {
             f.set_io_configuration({1, IO_PNP, IO_PASS});
         },
         true},
    };
    enableSaving();
    for (const auto& c : cases) {
        // The file of the previous row has to go first, otherwise camExists would report it for a
        // call that writes nothing.
        std::filesystem::remove(camPath());
        LMSXFileIO file;
        c.call(file);
        EXPECT_EQ(camExists(), c.writes) << c.name;
    }
}

TEST_F(LMSXFileIOTest, SavingSetterInsideTheWriteLockDoesNotBlock)
{
    enableSaving();
    LMSXFileIO file;
    {
        // The setter saves, and the save takes this same lock again on the same thread. The lock
        // must therefore be one that its owner can take repeatedly; with any other kind this test
        // would never return.
        CameraFileWriteLock lock;
        EXPECT_TRUE(file.set_trigger_width(12));
    }
    // Read after the block has released the lock; the file must hold the new width, which shows
    // that the save was carried out and not skipped.
    EXPECT_EQ(lineStartingWith(readCam(), "\tTriggerWidth"), "\tTriggerWidth\t12");
}

TEST_F(LMSXFileIOTest, FailedSaveKeepsTheOldFileAndIsReported)
{
    LMSXFileIO file;
    // Puts a known file in place, so the test can tell an untouched old file from a damaged or
    // emptied one.
    writeCam(goldenDefaults());
    enableSaving();
    ConsoleCapture console;
    // A full volume: nothing can be written, the record of the save's
    // temporary included, so the save is refused before it begins.
    ASSERT_TRUE(ktest::withFailingCalls(ktest::kFullVolume, [&] {
        // Save reports the failure as 0 and the setter passes it on as false. The setter's false
        // concerns the file only: the gain of 77 stays in the object, as the check after the
        // recovery shows.
        EXPECT_EQ(file.Save(true), 0);
        EXPECT_FALSE(file.set_current_gain(77));
    }));
    // Every byte of the old file must still be there, since a failed save may not leave a
    // half-written camera file.
    EXPECT_EQ(readCam(), goldenDefaults());
    EXPECT_NE(console.text().find("Unable to open \"/Tffs0/lmsx.cam\" for writing."), std::string::npos);
    EXPECT_THAT(temporariesIn(root.path()), ::testing::IsEmpty());

    // Once the volume is usable again, the next save writes the change.
    EXPECT_TRUE(file.set_trigger_delay(1));
    EXPECT_EQ(lineStartingWith(readCam(), "\tCurrentGain"), "\tCurrentGain\t\t\t77");
    EXPECT_THAT(temporariesIn(root.path()), ::testing::IsEmpty());
}

// Another file put at the save's temporary name before it commits is never
// taken for the camera file: the save fails, and both files stay as they were.
TEST_F(LMSXFileIOTest, ASaveWhoseTemporaryNameIsTakenKeepsTheOldFile)
{
    LMSXFileIO file;
    writeCam(goldenDefaults());
    enableSaving();
    ConsoleCapture console;
    // Must be set up before the setter is called, because the name has to be taken while that
    // setter's save is under way.
    TakenTemporary taken;
    EXPECT_FALSE(file.set_current_gain(77));
    EXPECT_EQ(readCam(), goldenDefaults());
    EXPECT_TRUE(taken.otherFilesKept());
    EXPECT_NE(console.text().find("Unable to write \"/Tffs0/lmsx.cam\"; the previous file is kept."),
              std::string::npos);
}

// --- Texts from outside ---

TEST_F(LMSXFileIOTest, QuotedTextsAreEscapedOrRefused)
{
    // One setting that is stored in quotes, with the calls to set and read it, so the same texts
    // can be run against all three.
    struct Field {
        const char* name;
        std::function<bool(LMSXFileIO&, const char*)> set;
        std::function<std::string(LMSXFileIO&)> get;
        size_t lineOverhead;  // characters of its line besides the text
    };
    const Field fields[] = {
        {"SimSource", [](LMSXFileIO& f, const char* t) { return f.SetSimSource(t); },
         [](LMSXFileIO& f) { return f.GetSimSource(); }, std::strlen("\tSimSource\t\t\t\"\"\n")},
        {"InspectionLogDir", [](LMSXFileIO& f, const char* t) { return f.SetInspectionLogDir(t); },
         [](LMSXFileIO& f) { return f.GetInspectionLogDir(); },
         std::strlen("\tInspectionLogDir\t\t\"\"\n")},
        {"inspection name", [](LMSXFileIO& f, const char* t) { return f.SetInspectionName(3, t); },
         [](LMSXFileIO& f) { return f.GetInspectionName(2); },
         std::strlen("\tInspection003\t\t\"\"\n")},
    };
    // A text and whether the setter should take it.
    struct Text {
        std::string text;
        bool accepted;
    };
    // Names are written only with this switch on. Asking for 40 of them gives keys with three
    // digits, as in the Inspection003 line whose length is counted above.
    LMSXFileIO::SetSaveInspNames(true);
    LMSXFileIO::SetNumInspNamesToSave(40);
    for (const auto& field : fields) {
        // The longest text whose line still fits the reader's line buffer.
        const std::string longest(CameraFileIO::LINE_SIZE - 1 - field.lineOverhead, 'n');
        // Quotes, single or double, take two characters each once escaped, so only half as many
        // fit: half of the longest length is accepted and one more is refused. Control characters
        // such as line breaks and tabs are refused whatever the length, because a line break would
        // let the rest of the text be read as a setting of its own.
        const Text texts[] = {
            {"plain", true},
            {"say \"hi\"", true},
            {"it's", true},
            {"x\" CommandPort 1", true},
            {"\"", true},
            {"", true},
            {"two\nlines", false},
            {"x\"\n\tCommandPort\t1", false},
            {"carriage\rreturn", false},
            {"tab\there", false},
            {"bell\a", false},
            {std::string(300, 'a'), false},
            {longest, true},
            {longest + "n", false},
            {std::string(longest.size() / 2, '\''), true},
            {std::string(longest.size() / 2 + 1, '"'), false},
        };
        for (const auto& t : texts) {
            SCOPED_TRACE(std::string(field.name) + ": " + t.text.substr(0, 40));
            LMSXFileIO file;
            // Remembered so that a refused text can be shown to leave the old value in place, not
            // an empty or shortened one.
            const std::string before = field.get(file);
            EXPECT_EQ(field.set(file, t.text.c_str()), t.accepted);
            EXPECT_EQ(field.get(file), t.accepted ? t.text : before);

            const std::string text = savedText(file);
            for (const auto& line : lines(text)) {
                // The newline adds one character and the comparison is strict, which leaves room
                // in a buffer of LINE_SIZE for the terminator.
                EXPECT_LT(line.size() + 1, CameraFileIO::LINE_SIZE);
            }
            auto copy = loaded(text);
            EXPECT_EQ(field.get(*copy), field.get(file));
            // Two of the texts contain the words CommandPort 1. If a quote or line break let them
            // out of their quotes, the port would change from 24000.
            EXPECT_EQ(copy->GetCmdPort(), 24000);
            // Saving the copy gives the same text again, so escaping does not pile up with each
            // round of saving and loading.
            EXPECT_EQ(savedText(*copy), text);
        }
    }
    LMSXFileIO file;
    EXPECT_FALSE(file.SetSimSource(nullptr));
    EXPECT_FALSE(file.SetInspectionName(1, nullptr));
}

TEST_F(LMSXFileIOTest, TextsReadFromAFileAreWrittenWithinTheLineLimit)
{
    // A bare (unquoted) name near the line limit grows when written quoted.
    const std::string bare(250, 'b');
    // The literal is split after the 01 because b is a hexadecimal digit and would otherwise be
    // taken as part of the escape.
    auto file = loaded("SECTION CameraCommunications\nName " + bare +
                       "\nENDSECTION\n"
                       "SECTION CameraControl\n\tSimSource\t\"a\x01"
                       "b\"\nENDSECTION\n");
    const std::string text = savedText(*file);
    for (const auto& line : lines(text)) {
        EXPECT_LT(line.size() + 1, CameraFileIO::LINE_SIZE) << line.substr(0, 30);
    }
    // A control character that comes in through a file is written as a space, whereas the setters
    // refuse a text that contains one.
    EXPECT_EQ(lineStartingWith(text, "\tSimSource"), "\tSimSource\t\t\t\"a b\"");
    auto copy = loaded(text);
    // The first save may alter what was read, so the check is that the altered text is stable from
    // then on.
    EXPECT_EQ(savedText(*copy), text);
    EXPECT_EQ(copy->GetCmdPort(), 24000);
}

TEST_F(LMSXFileIOTest, ChannelTextsAreEscapedOrRefused)
{
    LMSXFileIO file;
    TY_FILEIO_RCC_CONFIG rcc;
    // The default record is the starting point for each row and also what must remain stored when
    // a change is refused.
    ASSERT_TRUE(file.get_rcc_config(FILEIO_RCC0, rcc));

    struct Case {
        const char* name;
        std::function<void(TY_FILEIO_RCC_CONFIG&)> change;
        bool accepted;
    };
    // All texts of the channel share a single line in the file. One text of 127 characters still
    // fits, but two of them exceed the line together although each is allowed on its own. The
    // unterminated row fills all RCC_TEXT_SIZE bytes, leaving no zero to end the text.
    const Case cases[] = {
        {"quotes", [](TY_FILEIO_RCC_CONFIG& r) { std::strcpy(r.commandDelimiter, "\"'"); }, true},
        {"line break", [](TY_FILEIO_RCC_CONFIG& r) { std::strcpy(r.protocolName, "a\nSECTION"); },
         false},
        {"one long text", [](TY_FILEIO_RCC_CONFIG& r) { std::memset(r.startText, 'x', 127); },
         true},
        {"texts too long together",
         [](TY_FILEIO_RCC_CONFIG& r) {
             std::memset(r.startText, 'x', 127);
             std::memset(r.endText, 'y', 127);
         },
         false},
        {"unterminated",
         [](TY_FILEIO_RCC_CONFIG& r) { std::memset(r.endText, 'z', RCC_TEXT_SIZE); }, false},
        {"wrong id", [](TY_FILEIO_RCC_CONFIG&) {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LMSXFileIO target;
        // Works on a copy so that rcc keeps the defaults for the comparison and for the next row.
        TY_FILEIO_RCC_CONFIG changed = rcc;
        c.change(changed);
        // The last row changes nothing in the record; its name selects the id just past the valid
        // range, so the id alone causes the refusal.
        const TY_FILEIO_RCC_ID id =
            std::strcmp(c.name, "wrong id") == 0 ? FILEIO_NUM_RCC : FILEIO_RCC0;
        EXPECT_EQ(target.set_rcc_config(id, &changed), c.accepted);
        TY_FILEIO_RCC_CONFIG stored;
        ASSERT_TRUE(target.get_rcc_config(FILEIO_RCC0, stored));
        // The comparison covers the whole record, including the bytes behind each terminator. It
        // holds because changed began as a copy of rcc and the setter stores the record as it was
        // given.
        EXPECT_EQ(std::memcmp(&stored, c.accepted ? &changed : &rcc, sizeof(stored)), 0);

        const std::string text = savedText(target);
        auto copy = loaded(text);
        TY_FILEIO_RCC_CONFIG reread;
        ASSERT_TRUE(copy->get_rcc_config(FILEIO_RCC0, reread));
        // After a save and a load the bytes must be identical again, so the reader may not leave
        // stray bytes behind the end of a text.
        EXPECT_EQ(std::memcmp(&reread, &stored, sizeof(stored)), 0);
    }
    EXPECT_FALSE(file.set_rcc_config(FILEIO_RCC0, nullptr));
}

// --- Inspection names ---

TEST_F(LMSXFileIOTest, InspectionNamesSectionKeepsEveryNameAskedFor)
{
    // The number of names asked for, the number of lines that should be written, and the keys
    // expected on the first and last of them.
    struct Case {
        uint32_t count;
        size_t lines;
        const char* firstKey;
        const char* lastKey;
    };
    // A count below 16 is raised to 16 and one above 1000 is cut to 1000. Keys have two digits at
    // 16 lines and at least three in the larger sections, where the last key of a full set needs
    // four.
    const Case cases[] = {
        {12, 16, "\tInspection01\t", "\tInspection16\t"},
        {16, 16, "\tInspection01\t", "\tInspection16\t"},
        {40, 40, "\tInspection001\t", "\tInspection040\t"},
        {64, 64, "\tInspection001\t", "\tInspection064\t"},
        {5000, 1000, "\tInspection001\t", "\tInspection1000\t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        LMSXFileIO::SetSaveInspNames(true);
        LMSXFileIO::SetNumInspNamesToSave(c.count);
        LMSXFileIO file;
        const int lastSlot = static_cast<int>(c.lines);
        // Fills the last slot that should be written. If the section were one line short, exactly
        // this name would be lost.
        ASSERT_TRUE(file.SetInspectionName(lastSlot, "the last one"));
        const std::string text = savedText(file);

        // Gathers the section's lines only, stopping at the first ENDSECTION after its heading.
        std::vector<std::string> section;
        bool inside = false;
        for (const auto& line : lines(text)) {
            if (line == "SECTION InspectionNames") {
                inside = true;
            } else if (inside && line == "ENDSECTION") {
                break;
            } else if (inside) {
                section.push_back(line);
            }
        }
        // Must be an ASSERT, since front and back may not be called on an empty vector.
        ASSERT_EQ(section.size(), c.lines);
        // An unset slot is written as a quoted single space, not as empty quotes.
        EXPECT_EQ(section.front(), std::string(c.firstKey) + "\t\" \"");
        EXPECT_EQ(section.back(), std::string(c.lastKey) + "\t\"the last one\"");

        auto copy = loaded(text);
        // The name must return to the slot it came from; for 40 names that is number 40, index 39.
        EXPECT_EQ(copy->GetInspectionName(lastSlot - 1), "the last one");
    }
}

TEST_F(LMSXFileIOTest, NamesSectionFollowsIOConfiguration)
{
    // The section is left out unless this switch is on, which is also why the default text checked
    // at the end has none.
    LMSXFileIO::SetSaveInspNames(true);
    LMSXFileIO file;
    const std::string text = savedText(file);
    const size_t io = text.find("SECTION IOConfiguration");
    const size_t names = text.find("SECTION InspectionNames");
    const size_t trigger = text.find("SECTION TriggerControl");
    EXPECT_LT(io, names);
    // If the names section were missing, find would return npos, the largest size_t value, and
    // this comparison would fail.
    EXPECT_LT(names, trigger);
    EXPECT_EQ(goldenDefaults().find("InspectionNames"), std::string::npos);
}

}  // namespace
}  // namespace lmsx
