// The camera file's accessors: defaults, index spaces, copies and locks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "CameraFileTestSupport.h"

namespace lmsx {
namespace {

using camtest::lines;
using camtest::lineStartingWith;

// Exercises the getters and setters of LMSXFileIO on objects that live in memory, plus its
// class-wide state. A test builds an object, changes it through setters, then checks it through
// getters or through the text that savedText makes of it. Only the white balance test puts a
// camera file in place and loads it. The default image size, the write semaphore and the singleton
// pointer are static, so they outlive a single object: the table of defaults expects 640 by 480
// and depends on those statics holding that size when its object is built.
class LMSXFileIOAccessors : public camtest::CameraFileTest {};

TEST_F(LMSXFileIOAccessors, GettersGiveTheDefaults)
{
    LMSXFileIO f;
    // Wraps getters that hand their value back through an int32_t reference, so that they fit the
    // same table as getters that return it. The inner lambda captures the member pointer by value
    // because it outlives the call to ref.
    auto ref = [](auto getter) {
        return [getter](const LMSXFileIO& file) {
            int32_t value = 0;
            (file.*getter)(value);
            return static_cast<double>(value);
        };
    };
    struct Case {
        const char* name;
        // A double holds each 32-bit integer exactly, so integer and floating-point settings can
        // share one exact comparison.
        std::function<double(const LMSXFileIO&)> get;
        double expected;
    };
    const Case cases[] = {
        {"GetCmdPort", [](const LMSXFileIO& x) { return x.GetCmdPort(); }, 24000},
        {"GetImagePort", [](const LMSXFileIO& x) { return x.GetImagePort(); }, 24005},
        {"GetCameraMode", [](const LMSXFileIO& x) { return x.GetCameraMode(); }, 4},
        {"GetEnabledState", [](const LMSXFileIO& x) { return x.GetEnabledState(); }, 1},
        {"GetEnabledInspection", [](const LMSXFileIO& x) { return x.GetEnabledInspection(); }, 1},
        {"get_hardware_selected_inspection",
         [](const LMSXFileIO& x) { return x.get_hardware_selected_inspection(); }, 0},
        {"GetVideoSource", [](const LMSXFileIO& x) { return x.GetVideoSource(); }, 1004},
        {"GetInspectionLogMaxLength",
         [](const LMSXFileIO& x) { return x.GetInspectionLogMaxLength(); }, 10},
        {"GetFOVWidth", [](const LMSXFileIO& x) { return x.GetFOVWidth(); }, 1.0},
        {"GetLineSpeed", [](const LMSXFileIO& x) { return x.GetLineSpeed(); }, 0.0},
        {"GetMaxPixelWidth", [](const LMSXFileIO& x) { return x.GetMaxPixelWidth(); }, 640},
        {"GetMaxPixelHeight", [](const LMSXFileIO& x) { return x.GetMaxPixelHeight(); }, 480},
        {"GetHWMinExposureTime", [](const LMSXFileIO& x) { return x.GetHWMinExposureTime(); }, 50},
        {"GetHWMaxExposureTime", [](const LMSXFileIO& x) { return x.GetHWMaxExposureTime(); },
         12000},
        {"GetHWMinGainPercentage", [](const LMSXFileIO& x) { return x.GetHWMinGainPercentage(); },
         20},
        {"GetHWMaxGainPercentage", [](const LMSXFileIO& x) { return x.GetHWMaxGainPercentage(); },
         100},
        {"GetMsgLogLevel", [](const LMSXFileIO& x) { return x.GetMsgLogLevel(); }, 2400},
        {"GetMsgLogLocation", [](const LMSXFileIO& x) { return x.GetMsgLogLocation(); }, 2400},
        {"GetNTSCHoldTime", [](const LMSXFileIO& x) { return x.GetNTSCHoldTime(); }, 1000},
        {"GetCompressType", [](const LMSXFileIO& x) { return x.GetCompressType(); }, 2500},
        {"GetCompressLevel", [](const LMSXFileIO& x) { return x.GetCompressLevel(); }, 100},
        {"GetMinNumBrightPixelsPercentage",
         [](const LMSXFileIO& x) { return x.GetMinNumBrightPixelsPercentage(); }, 1},
        {"GetMaxNumBrightPixelsPercentage",
         [](const LMSXFileIO& x) { return x.GetMaxNumBrightPixelsPercentage(); }, 20},
        {"GetBrightPixelsThresh", [](const LMSXFileIO& x) { return x.GetBrightPixelsThresh(); },
         240},
        {"GetDarkPixelsThresh", [](const LMSXFileIO& x) { return x.GetDarkPixelsThresh(); }, 50},
        {"GetMediumGainLevel", [](const LMSXFileIO& x) { return x.GetMediumGainLevel(); }, 29},
        {"GetMinFocusIndex", [](const LMSXFileIO& x) { return x.GetMinFocusIndex(); }, 1},
        {"GetMinLightLevel", [](const LMSXFileIO& x) { return x.GetMinLightLevel(); }, 1},
        {"GetMaxLightLevel", [](const LMSXFileIO& x) { return x.GetMaxLightLevel(); }, 255},
        {"GetMinimumGain", [](const LMSXFileIO& x) { return x.GetMinimumGain(); }, 29},
        {"GetMaximumGain", [](const LMSXFileIO& x) { return x.GetMaximumGain(); }, 72},
        {"GetReferenceGain", [](const LMSXFileIO& x) { return x.GetReferenceGain(); }, 50},
        {"GetGainChangeStep", [](const LMSXFileIO& x) { return x.GetGainChangeStep(); }, 10},
        {"GetReferenceLightLevel", [](const LMSXFileIO& x) { return x.GetReferenceLightLevel(); },
         128},
        {"get_current_gain", ref(&LMSXFileIO::get_current_gain), 20},
        {"get_current_exposure", ref(&LMSXFileIO::get_current_exposure), 1000},
        {"get_dac_fine", ref(&LMSXFileIO::get_dac_fine), 64},
        {"get_current_ntsc_zoom_level", ref(&LMSXFileIO::get_current_ntsc_zoom_level), -99},
        {"get_camera_head_speed", ref(&LMSXFileIO::get_camera_head_speed), 1},
        {"GetPlcProtocol", ref(&LMSXFileIO::GetPlcProtocol), 0},
        {"GetPlc32BitFormat", ref(&LMSXFileIO::GetPlc32BitFormat), 1},
        {"get_soft_trigger_period", ref(&LMSXFileIO::get_soft_trigger_period), 0},
        {"get_trigger_divide", ref(&LMSXFileIO::get_trigger_divide), 1},
        {"GetNtscOverlayEnable", [](const LMSXFileIO& x) { return x.GetNtscOverlayEnable(); }, 1},
        {"GetSetupModeSelected", [](const LMSXFileIO& x) { return x.GetSetupModeSelected(); }, 0},
    };
    // One object serves all rows, so a getter that altered a setting could upset a later row. The
    // name is printed because the rows share a single assertion.
    for (const auto& c : cases) {
        EXPECT_EQ(c.get(f), c.expected) << c.name;
    }
    // Strings and enum settings stay out of the table, whose getters yield numbers.
    EXPECT_EQ(f.GetSimSource(), "host:");
    EXPECT_EQ(f.GetInspectionLogDir(), "/RamDisk0/");
    EXPECT_EQ(f.GetInspectionLogMode(), LOGNONE);
    EXPECT_EQ(f.GetInspectionLogStrategy(), LOGFIFO);
    EXPECT_EQ(f.get_previous_imager(), LMSX_INVALID_IMAGER);
    EXPECT_FALSE(f.IsLoaded());
    EXPECT_FALSE(f.GetRwcConverter().isRwcMode());
    EXPECT_EQ(f.GetRwcConverter().getNumDecimalPlaces(), 6);
}

TEST_F(LMSXFileIOAccessors, DefaultImageSizeComesFromTheStatics)
{
    // The size must be set before the object is constructed, since the constructor takes its
    // defaults from the statics.
    LMSXFileIO::SetDefaultMaxPixels(1280, 1024);
    LMSXFileIO file;
    tagRECT fov = {};
    file.get_current_fov(fov);
    EXPECT_EQ(fov.left, 0);
    EXPECT_EQ(fov.top, 0);
    // The rectangle's right and bottom are inclusive: a width of 1280 gives columns 0 to 1279, and
    // a height of 1024 gives rows 0 to 1023.
    EXPECT_EQ(fov.right, 1279);
    EXPECT_EQ(fov.bottom, 1023);
    EXPECT_EQ(file.GetMaxPixelWidth(), 1280);
    EXPECT_EQ(file.GetMaxPixelHeight(), 1024);
}

TEST_F(LMSXFileIOAccessors, OutputIndexIsNotTheFileOrder)
{
    LMSXFileIO file;
    // The numbers 77 and 88 serve as markers: finding 77 in a saved line shows which output
    // received this record.
    const _OutputSettings marked = {OUTPUT_NORMALLYCLOSED, OUTPUT_ENCODER, 77, OUTPUT_TIME, 88};
    file.SetOutputProperty(OUTPUT_INDEX_PASS, marked);
    file.SetOutputProperty(OUTPUT_INDEX_COUNT, marked);  // ignored

    // Collects the lines between the OutputSettings heading and the first ENDSECTION after it;
    // other sections end with the same word, so the flag is needed.
    std::vector<std::string> section;
    bool inside = false;
    for (const auto& line : lines(savedText(file))) {
        if (line == "SECTION OutputSettings") {
            inside = true;
        } else if (inside && line == "ENDSECTION") {
            break;
        } else if (inside) {
            section.push_back(line);
        }
    }
    // This has to be an ASSERT, because the next line indexes entry 8 and would read past the end
    // of a shorter section.
    ASSERT_EQ(section.size(), 14u);
    EXPECT_EQ(section[8], "\tPass\t\tNORMALLYCLOSED\tENCODER\t77\tTIME\t88");
    // If the write to OUTPUT_INDEX_COUNT had landed in another slot, its 77 would turn up in one
    // of these lines.
    for (size_t i = 0; i < section.size(); ++i) {
        if (i != 8) {
            EXPECT_EQ(section[i].find("\t77\t"), std::string::npos) << section[i];
        }
    }

    struct Case {
        uint16_t index;
        uint16_t contact;
        uint16_t duration;
    };
    const Case cases[] = {
        {OUTPUT_INDEX_READY, OUTPUT_NORMALLYCLOSED, 0},
        {OUTPUT_INDEX_STROBE, OUTPUT_NORMALLYCLOSED, 1},
        {OUTPUT_INDEX_TRIGGER, OUTPUT_NORMALLYOPEN, 0},
        {OUTPUT_INDEX_PASS, OUTPUT_NORMALLYCLOSED, 88},
        {20, OUTPUT_NORMALLYOPEN, 0},  // above 13: the Trigger output
    };
    // Reads and writes treat a bad index differently: the write above is dropped, while a read
    // with index 20 falls back to the Trigger output and so gives normally open with duration 0.
    for (const auto& c : cases) {
        const _OutputSettings settings = file.GetOutputProperty(c.index);
        EXPECT_EQ(settings.contact, c.contact) << c.index;
        EXPECT_EQ(settings.duration, c.duration) << c.index;
    }
}

TEST_F(LMSXFileIOAccessors, InspectionNameSlots)
{
    LMSXFileIO file;
    EXPECT_EQ(file.GetNumberofInspections(), 0);
    const std::string all = file.GetInspectionNames();
    // An unset slot appears as one space and the slots are joined by a tilde: 1000 spaces plus 999
    // separators make 1999 characters.
    EXPECT_EQ(all.size(), 1999u);
    EXPECT_EQ(std::count(all.begin(), all.end(), '~'), 999);
    EXPECT_EQ(std::count(all.begin(), all.end(), ' '), 1000);

    // The setter numbers the slots 1 to 1000 while the getter uses indexes 0 to 999, so name 1 is
    // read back at index 0 and name 1000 at index 999.
    EXPECT_TRUE(file.SetInspectionName(1, "Alpha"));
    EXPECT_TRUE(file.SetInspectionName(1000, "Omega"));
    EXPECT_TRUE(file.SetInspectionName(2, ""));  // empty names are not counted
    EXPECT_FALSE(file.SetInspectionName(0, "zero"));
    EXPECT_FALSE(file.SetInspectionName(1001, "over"));
    EXPECT_EQ(file.GetInspectionName(0), "Alpha");
    EXPECT_EQ(file.GetInspectionName(999), "Omega");
    EXPECT_EQ(file.GetInspectionName(1000), "");
    EXPECT_EQ(file.GetInspectionName(-1), "");
    EXPECT_EQ(file.GetNumberofInspections(), 2);
    // Slot 2 was set to an empty text, so nothing stands between the first two tildes, whereas the
    // untouched slots 3 and 4 still show their space.
    EXPECT_EQ(file.GetInspectionNames().substr(0, 10), "Alpha~~ ~ ");

    // Once the names are deleted the object has no slots to fill: setting fails even for a valid
    // number, and reading gives an empty text.
    file.deleteInspNames();
    EXPECT_EQ(file.GetNumberofInspections(), 0);
    EXPECT_FALSE(file.SetInspectionName(1, "gone"));
    EXPECT_EQ(file.GetInspectionName(0), "");
}

TEST_F(LMSXFileIOAccessors, IoPinsByTheirNumber)
{
    LMSXFileIO file;
    EXPECT_TRUE(file.set_io_configuration({3, IO_PNP, IO_MISSEDTRIGGER}));
    // The pinId field selects the pin and the other two are overwritten. They start with values
    // unlike the stored ones, so a getter that returned true without filling them would be caught.
    IO_CONFIG_STRUCT pin = {3, IO_NPN, IO_INPUT};
    ASSERT_TRUE(file.get_io_configuration(pin));
    EXPECT_EQ(pin.physicalType, IO_PNP);
    EXPECT_EQ(pin.ioType, IO_MISSEDTRIGGER);
    EXPECT_EQ(file.GetIOType(3), IO_MISSEDTRIGGER);
    // Pin ids count from 0 but the keys in the file count from 1, so pin 3 is written as IOPin4.
    EXPECT_EQ(lineStartingWith(savedText(file), "\tIOPin4"), "\tIOPin4\tPNP\tMISSEDTRIGGER");

    // The call takes no length, so the array needs room for NUM_IO_PINS entries.
    IO_CONFIG_STRUCT all[NUM_IO_PINS];
    file.get_all_io_configuration(all);
    for (int i = 0; i < NUM_IO_PINS; ++i) {
        EXPECT_EQ(all[i].pinId, i);
        EXPECT_EQ(all[i].ioType, i == 3 ? IO_MISSEDTRIGGER : IO_INPUT);
    }

    for (const int bad : {-1, NUM_IO_PINS, 1000}) {
        EXPECT_FALSE(file.set_io_configuration({bad, IO_PNP, IO_PASS})) << bad;
        IO_CONFIG_STRUCT outside = {bad, IO_NPN, IO_OUTPUT};
        EXPECT_FALSE(file.get_io_configuration(outside)) << bad;
        // A refused read leaves the caller's record as it was.
        EXPECT_EQ(outside.ioType, IO_OUTPUT);
        EXPECT_EQ(file.GetIOType(bad), 0) << bad;
    }
}

TEST_F(LMSXFileIOAccessors, RecordsAndTextsAreHandedOutAsCopies)
{
    LMSXFileIO file;
    TY_FILEIO_IP_PORT_CONFIG ip;
    ASSERT_TRUE(file.get_ip_comm_port_config(FILEIO_SIP1, ip));
    EXPECT_EQ(ip.strategy, FILEIO_CLIENT);
    EXPECT_EQ(ip.port, 30000u);
    const std::string source = file.GetSimSource();
    RwcConverter rwc = file.GetRwcConverter();

    // The change is made in a second record so that ip still holds what the first read returned.
    TY_FILEIO_IP_PORT_CONFIG changed = ip;
    changed.port = 31000;
    ASSERT_TRUE(file.set_ip_comm_port_config(FILEIO_SIP1, &changed));
    ASSERT_TRUE(file.SetSimSource("host:/other"));
    // This scales the local converter only; the one inside file must stay at a factor of 1.
    ASSERT_EQ(rwc.setScaling(1.0f, 2.0f), RWC_SUCCESS);

    EXPECT_EQ(ip.port, 30000u);
    EXPECT_EQ(source, "host:");
    EXPECT_FLOAT_EQ(file.GetRwcConverter().getScalingFactor(), 1.0f);
    // A change becomes visible only by asking again.
    ASSERT_TRUE(file.get_ip_comm_port_config(FILEIO_SIP1, ip));
    EXPECT_EQ(ip.port, 31000u);

    TY_FILEIO_SER_PORT_CONFIG serial = {};
    // The count constant is the first id past the valid range, and -1 lies just below it; a null
    // record is refused too.
    EXPECT_FALSE(file.get_ser_comm_port_config(FILEIO_NUM_SER_PORTS, serial));
    EXPECT_FALSE(file.set_ser_comm_port_config(FILEIO_COM1, nullptr));
    EXPECT_FALSE(file.get_ip_comm_port_config(FILEIO_NUM_IP_PORTS, ip));
    EXPECT_FALSE(file.set_ip_comm_port_config(static_cast<TY_FILEIO_IP_PORT_ID>(-1), &changed));
}

TEST_F(LMSXFileIOAccessors, FactoryWhiteBalanceBeforeLoad)
{
    // The section has no WhiteBalance line, which is what makes the load install the factory
    // values.
    writeCam("SECTION CameraControl\n\tCurrentGain\t3\nENDSECTION\nENDOFFILE\n");
    LMSXFileIO file;
    const uint32_t factory[3] = {100, 120, 140};
    // The factory values have to be known before Load, since it is Load that copies them into the
    // current white balance.
    file.SetWhiteBalanceFactoryDefault(factory);
    ASSERT_EQ(file.Load(), 1);
    uint32_t current[3] = {};
    file.GetWhiteBalanceValues(current);
    EXPECT_EQ(current[1], 120u);
    uint32_t stored[3] = {};
    file.GetWhiteBalanceFactoryDefault(stored);
    EXPECT_EQ(stored[2], 140u);
}

TEST_F(LMSXFileIOAccessors, WriteLockGettersWaitForASave)
{
    LMSXFileIO file;
    // A save holds the write lock only.
    ASSERT_EQ(semTake(CameraFileIO::m_sync_fileio_wf, WAIT_FOREVER), OK);
    std::atomic<bool> readDone{false};
    std::atomic<bool> setupDone{false};
    std::thread reader([&] {
        file.GetCmdPort();
        readDone = true;
        file.GetSetupModeSelected();
        setupDone = true;
    });
    // This loop ends only if GetCmdPort returns while the semaphore is held. If that getter also
    // took the write lock, the test would hang here.
    while (!readDone) {
        std::this_thread::yield();
    }
    // Gives the reader time to reach the second getter. A reader that is scheduled late cannot
    // make the check fail, since setupDone is then still false.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(setupDone);
    // The semaphore must be given before the join, because the reader cannot finish without it.
    semGive(CameraFileIO::m_sync_fileio_wf);
    reader.join();
    EXPECT_TRUE(setupDone);
}

TEST_F(LMSXFileIOAccessors, SingletonIsCreatedOnce)
{
    // Removes an instance that earlier code may have created, so the first Instance call below
    // really is the one that creates it.
    LMSXFileIO::DeleteInstance();
    ASSERT_EQ(LMSXFileIO::m_Instance_, nullptr);
    LMSXFileIO* first = LMSXFileIO::Instance();
    EXPECT_EQ(LMSXFileIO::Instance(), first);
    EXPECT_EQ(LMSXFileIO::m_Instance_, first);
    EXPECT_EQ(first->GetCmdPort(), 24000);
    LMSXFileIO::DeleteInstance();
    EXPECT_EQ(LMSXFileIO::m_Instance_, nullptr);
}

}  // namespace
}  // namespace lmsx
