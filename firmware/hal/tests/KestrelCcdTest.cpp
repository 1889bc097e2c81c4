// The Kestrel CCD driver: which head kind decideHeadSpeed finds, and what
// the settings write into the registers of that kind.
#include <gtest/gtest.h>

#include <filesystem>

#include "KestrelTestSupport.h"
#include "hal/KestrelImagers.h"
#include "storage/LMSXFileIO.h"

namespace lmsx::test {
namespace KestrelCcdTest_ns {

class KestrelCcdTest : public KestrelHeadTest {
protected:
    void SetUp() override
    {
        KestrelHeadTest::SetUp();
        LMSXFileIO::DeleteInstance();
    }
    void TearDown() override
    {
        LMSXFileIO::DeleteInstance();
        KestrelHeadTest::TearDown();
    }
    // Every frame sent so far has reached a high-speed head (a query round trip).
    static void settle(HeadRegs& head)
    {
        ImagerIDinFpga id{0};
        ASSERT_EQ(head.readImagerType(id), 1);
    }
    static int32_t storedHeadSpeed()
    {
        int32_t high = -1;
        LMSXFileIO::Instance()->get_camera_head_speed(high);
        return high;
    }
};

TEST_F(KestrelCcdTest, DecidesTheHeadKindAndRecordsIt)
{
    struct Case {
        const char* head;
        bool lowSpeed;
        unsigned int exposure;  // after construction: the default 0 clamped
        int loads;              // boot design, then the operating design
    };
    const Case cases[] = {{"kestrel-ccd640", false, 53, 2}, {"kestrel-ccd640-lowspeed", true, 82, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        plugHead(c.head);
        Kestrel_640_480_CCD_SONY_imager imager;
        EXPECT_EQ(imager.getImagerStatus(), 0);
        EXPECT_EQ(imager.getKind(), Imager::KIND_SONY_MONO);
        EXPECT_EQ(imager.isHeadLowSpeed(), c.lowSpeed);
        EXPECT_EQ(imager.getExposureTime(), c.exposure);
        EXPECT_EQ(cameraHead().designLoads(), c.loads) << "the boot design's lock picks the first try";
        EXPECT_EQ(storedHeadSpeed(), c.lowSpeed ? 0 : 1);
    }
}

TEST_F(KestrelCcdTest, NoOperatingDesignLocksAfterSixTries)
{
    plugHead("kestrel-ccd640");
    std::filesystem::remove(volumeResolve("/RamDisk0/HbSony.rbf").value());
    std::filesystem::remove(volumeResolve("/RamDisk0/HbSony.bit").value());
    const int32_t errors = systemErrorCount();
    Kestrel_640_480_CCD_SONY_imager imager;
    EXPECT_EQ(imager.getImagerStatus(), 2);
    EXPECT_EQ(imager.getKind(), Imager::KIND_UNKNOWN);
    EXPECT_EQ(systemErrorCount(), errors) << "no error on the first initialisation";
    EXPECT_FALSE(imager.decideHeadSpeed());
    EXPECT_EQ(systemErrorCount(), errors + 1);

    // A boot design that locks with another identification tries nothing further.
    plugHead("kestrel-micron752");
    writeHeadDesigns();
    Kestrel_640_480_CCD_SONY_imager other;
    EXPECT_EQ(other.getImagerStatus(), 2);
    EXPECT_EQ(cameraHead().designLoads(), 1);
}

TEST_F(KestrelCcdTest, SettingsGoToTheRegistersOfTheHeadKind)
{
    // The head takes frames in its own time; the low-speed board answers no
    // query.
    auto expectHead = [](auto read, uint16_t value) {
        EXPECT_TRUE(eventually([&] { return read() == value; })) << read() << " != " << value;
    };
    for (const char* name : {"kestrel-ccd640", "kestrel-ccd640-lowspeed"}) {
        SCOPED_TRACE(name);
        plugHead(name);
        Kestrel_640_480_CCD_SONY_imager imager;
        ASSERT_EQ(imager.getImagerStatus(), 0);
        const bool low = imager.isHeadLowSpeed();
        // The window and exposure registers have the same numbers in both kinds.
        auto headRegister = [low](uint8_t reg) {
            return [low, reg] { return low ? cameraHead().boardRegister(reg) : cameraHead().fpgaRegister(reg); };
        };
        EXPECT_EQ(imager.setExposureTime(1000), 0);
        EXPECT_EQ(imager.setGain(100), 0);
        EXPECT_EQ(imager.setOffset(50), 0);
        expectHead(headRegister(1), 21);
        if (low) {
            expectHead([] { return cameraHead().boardRegister(16); }, 255);
        } else {
            expectHead([] { return cameraHead().imagerRegister(3); }, 1023);
        }
        EXPECT_EQ(imager.getOffset(), low ? 49 : 0);
        expectHead(headRegister(4), low ? 7 : 16);
        expectHead(headRegister(5), low ? 248 : 496);
        expectHead(headRegister(6), 137);
        expectHead(headRegister(7), 776);
        if (low) {
            expectHead([] { return cameraHead().boardRegister(18); }, 0x62);
            expectHead([] { return cameraHead().boardRegister(19); }, 0x2F);
            EXPECT_EQ(imager.setOffset(150), 1);
            EXPECT_EQ(imager.getOffset(), 100);
            EXPECT_EQ(imager.setExposureTime(50), 1);
            EXPECT_EQ(imager.getExposureTime(), 82u);
            imager.hbSetGlobalOffset(2);
            imager.hbSetCdsBlackDelay(7);
            expectHead([] { return cameraHead().boardRegister(17); }, 63);
            expectHead([] { return cameraHead().boardRegister(1); }, 0);
            expectHead([] { return cameraHead().boardRegister(18); }, 0xA2);
            expectHead([] { return cameraHead().boardRegister(19); }, 0xEF);
        } else {
            expectHead([] { return cameraHead().imagerRegister(1); }, 2);
            expectHead([] { return cameraHead().imagerRegister(2); }, 0x40);
            imager.hbSetGlobalOffset(3);  // a low-speed field: nothing here
            settle(imager.head());
            EXPECT_EQ(cameraHead().boardRegister(18), 0);
        }
        tagRECT narrow{0, 0, 5, 100};
        EXPECT_EQ(imager.setCurrentFov(narrow), 2) << "6 columns are fewer than 8";
        EXPECT_EQ(narrow.right, 639);
    }
}

TEST(KestrelCcdExposure, CodesOfBothKinds)
{
    struct Case {
        bool high;
        unsigned int us;
        unsigned int code;
        unsigned int stored;
        bool clamped;
    };
    const Case cases[] = {
        {true, 1000, 21, 1000, false},          {true, 53, 0, 53, true},  {true, 3000000, 0xFFFF, 2831165, true},
        {false, 1000, 21, 1000, false},         {false, 50, 0, 82, true}, {false, 2831195, 0xFFFF, 2831194, true},
        {true, 2831165, 65534, 2831165, false},
    };
    for (const Case& c : cases) {
        unsigned int stored = 0;
        bool clamped = false;
        EXPECT_EQ(Kestrel_640_480_CCD_SONY_imager::exposureCode(c.us, c.high, stored, clamped), c.code) << c.us;
        EXPECT_EQ(stored, c.stored) << c.us;
        EXPECT_EQ(clamped, c.clamped) << c.us;
    }
}

}  // namespace KestrelCcdTest_ns
}  // namespace lmsx::test
