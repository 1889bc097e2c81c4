// The Kestrel CMOS drivers: bring-up of each head from power-on to its
// operating design, versions and errors 913/914, and what the settings
// write into the head's registers.
#include <gtest/gtest.h>

#include <memory>

#include "KestrelTestSupport.h"
#include "hal/KestrelImagers.h"

namespace lmsx::test {
namespace KestrelImagersTest_ns {

// Waits until the head has taken every frame sent so far: a query's answer
// comes after them. Only for a head that answers.
void settle(HeadRegs& head)
{
    // The identification read back is thrown away; only the round trip counts, because the answer
    // shows that the frames queued before it were taken.
    ImagerIDinFpga id{0};
    // A failed ASSERT leaves only this helper, not the test that called it, so the register checks
    // after settle() still run and may then read values from before the last setting.
    ASSERT_EQ(head.readImagerType(id), 1);
}

// Adds nothing to the base fixture, but gives these tests a suite name of their own. The base puts
// the designs on the RAM disk before each test and unplugs the head after it.
class KestrelCmosTest : public KestrelHeadTest {};

// Each row sets up a head, lets the constructor bring it up and compares the outcome. A head that
// holds its design needs no load. An empty one takes two when its identification is known (2 gives
// kind A, 10 gives kind B), but with identification 7 it stops after one load with status 2.
TEST_F(KestrelCmosTest, FillFactoryBringUpByDesignState)
{
    struct Case {
        const char* head;
        HeadDesign held;  // the design in the head's Lattice device
        // For a held design the version decides: 0x0101 is taken silently, 0x0109 is taken with
        // one error, and 0x0102 is refused with status 2 and no error.
        uint16_t version;
        uint16_t bootId;
        ImagePattern pattern;
        int status;
        Imager::Kind kind;
        int errors914;
        int loads;  // designs clocked in
    };
    const Case cases[] = {
        {"kestrel-fillfactory1280", HeadDesign::Ibis, 0x0101, 10, IMAGE_PATTERN_GREY, 0, Imager::KIND_IBIS_MONO_B, 0,
         0},
        {"kestrel-fillfactory1280", HeadDesign::Ibis, 0x0109, 10, IMAGE_PATTERN_GREY, 0, Imager::KIND_IBIS_MONO_B, 1,
         0},
        {"kestrel-fillfactory1280", HeadDesign::Ibis, 0x0102, 10, IMAGE_PATTERN_GREY, 2, Imager::KIND_UNKNOWN, 0, 0},
        {"kestrel-fillfactory1280", HeadDesign::None, 0, 2, IMAGE_PATTERN_GREY, 0, Imager::KIND_IBIS_MONO_A, 0, 2},
        {"kestrel-fillfactory1280-colour", HeadDesign::None, 0, 2, IMAGE_PATTERN_BAYER, 0, Imager::KIND_IBIS_COLOR_A, 0,
         2},
        {"kestrel-fillfactory1280-colour", HeadDesign::None, 0, 10, IMAGE_PATTERN_BAYER, 0, Imager::KIND_IBIS_COLOR_B,
         0, 2},
        {"kestrel-fillfactory1280", HeadDesign::None, 0, 7, IMAGE_PATTERN_GREY, 2, Imager::KIND_UNKNOWN, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(&c - cases));
        // Plugging installs a new head, so the design, version and identification have to be set
        // after it. They also have to be set before the imager is built, since its constructor
        // already runs the bring-up.
        plugHead(c.head);
        cameraHead().setPersistentDesign(c.held);
        cameraHead().setVersion(c.version);
        cameraHead().setBootIdentification(c.bootId);
        // Only the difference is compared, so errors counted in earlier rows don't matter.
        const int32_t errors = systemErrorCount();
        Kestrel_1280_1024_CMOS_FILLFACTORY_imager imager(c.pattern);
        EXPECT_EQ(imager.getImagerStatus(), c.status);
        EXPECT_EQ(imager.getKind(), c.kind);
        EXPECT_EQ(systemErrorCount() - errors, c.errors914) << "a first failure raises nothing";
        EXPECT_EQ(cameraHead().designLoads(), c.loads);
        // The versions are filled in only where the design was already in the head, and then even
        // for the refused 0x0102. After a load both stay 0.
        EXPECT_EQ(imager.getSwCameraHeadVersion(), c.loads == 0 ? 0x0101 : 0);
        EXPECT_EQ(imager.getHwCameraHeadVersion(), c.loads == 0 ? c.version : 0);
    }
}

// Colour and grey drivers differ on an empty head: the Bayer driver loads two designs and comes
// up, the grey one loads none and fails. A Bayer driver on the CCD head gives up after one load.
TEST_F(KestrelCmosTest, MicronBringUpByDesignState)
{
    struct Case {
        const char* head;
        HeadDesign held;
        ImagePattern pattern;
        int status;
        Imager::Kind kind;
        int loads;
    };
    const Case cases[] = {
        {"kestrel-micron752-colour", HeadDesign::Micron, IMAGE_PATTERN_BAYER, 0, Imager::KIND_MICRON_COLOR, 0},
        {"kestrel-micron752", HeadDesign::Micron, IMAGE_PATTERN_GREY, 0, Imager::KIND_MICRON_MONO, 0},
        // A grey driver loads nothing: the CCD line's probe gives way.
        {"kestrel-micron752", HeadDesign::None, IMAGE_PATTERN_GREY, 2, Imager::KIND_UNKNOWN, 0},
        {"kestrel-micron752-colour", HeadDesign::None, IMAGE_PATTERN_BAYER, 0, Imager::KIND_MICRON_COLOR, 2},
        {"kestrel-ccd640", HeadDesign::None, IMAGE_PATTERN_BAYER, 2, Imager::KIND_UNKNOWN, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(&c - cases));
        plugHead(c.head);
        cameraHead().setPersistentDesign(c.held);
        Kestrel_752_480_CMOS_MICRON_imager imager(c.pattern);
        EXPECT_EQ(imager.getImagerStatus(), c.status);
        EXPECT_EQ(imager.getKind(), c.kind);
        EXPECT_EQ(cameraHead().designLoads(), c.loads);
        // Registers are read only after a successful bring-up, because settle() needs a head that
        // answers.
        if (c.status == 0) {
            settle(imager.head());
            EXPECT_EQ(cameraHead().imagerRegister(0x07), 0x0398) << "the MT9V022 set-up";
            EXPECT_EQ(cameraHead().imagerRegister(0xC2), 0x0840);
            EXPECT_EQ(cameraHead().imagerRegister(0x04), 752);
            EXPECT_EQ(cameraHead().imagerRegister(0x05), 48);
            EXPECT_EQ(cameraHead().fpgaRegister(1), 10);
            // The register fits 255 minus the frequency: 255 - 32 = 223.
            EXPECT_EQ(cameraHead().fpgaRegister(0), 223) << "focus LED 32";
        }
    }
}

TEST_F(KestrelCmosTest, ALaterFailedBringUpRaises913EachTime)
{
    plugHead("kestrel-micron752");
    // Counted before the constructor, so the sum at the end also shows that the successful first
    // bring-up raised nothing.
    const int32_t errors = systemErrorCount();
    // A grey driver can't load a design, as the table of the Micron bring-up shows. Status 0 here
    // therefore means that a newly plugged head already holds its operating design.
    Kestrel_752_480_CMOS_MICRON_imager imager(IMAGE_PATTERN_GREY);
    ASSERT_EQ(imager.getImagerStatus(), 0);
    // Emptying the device under a living driver makes the next bring-up fail. Unlike a failure in
    // the constructor, each of these two is counted.
    cameraHead().setPersistentDesign(HeadDesign::None);
    EXPECT_EQ(imager.reinitImager(), 2);
    EXPECT_EQ(imager.reinitImager(), 2);
    EXPECT_EQ(systemErrorCount(), errors + 2);
    cameraHead().setPersistentDesign(HeadDesign::Micron);
    // The failures leave no lasting state: once the design is back, the same object comes up
    // again.
    EXPECT_EQ(imager.reinitImager(), 0);
}

TEST_F(KestrelCmosTest, FillFactorySettingsInTheHeadRegisters)
{
    plugHead("kestrel-fillfactory1280");
    Kestrel_1280_1024_CMOS_FILLFACTORY_imager imager(IMAGE_PATTERN_GREY);
    ASSERT_EQ(imager.getImagerStatus(), 0);
    settle(imager.head());
    // The register holds the last row's index, 1024 - 1.
    EXPECT_EQ(cameraHead().imagerRegister(2), 1023) << "regRow of the full field";
    EXPECT_EQ(cameraHead().fpgaRegister(4), 0);
    EXPECT_EQ(cameraHead().fpgaRegister(0), 223);
    EXPECT_EQ(cameraHead().imagerRegister(9), 53);
    struct Case {
        unsigned int us;
        int result;
        unsigned int stored;
        uint16_t low;
        uint16_t high;
    };
    // FPGA registers 1 and 9 are the low and high half of one count, about 27.78 per microsecond.
    // 1000 us gives 27777, which is 0x6C81 and fits the low half; the longest time gives 707 *
    // 65536 + 54936 = 46388888. Result 1 tells that the time was clamped: 50 is raised to 102 and
    // 2000000 lowered to 1669999.
    const Case cases[] = {
        {1000, 0, 1000, 0x6C81, 0},
        {50, 1, 102, 2833, 0},
        {2000000, 1, 1669999, 0xD698, 0x2C3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.us);
        EXPECT_EQ(imager.setExposureTime(c.us), c.result);
        EXPECT_EQ(imager.getExposureTime(), c.stored);
        // The driver's stored time can be compared at once, but the head's registers only after
        // the frames have arrived.
        settle(imager.head());
        EXPECT_EQ(cameraHead().fpgaRegister(1), c.low);
        EXPECT_EQ(cameraHead().fpgaRegister(9), c.high);
    }
    // Above the range: 1 reports the clamping, and register 0 reads 0 below, as 255 - 255 would
    // give.
    EXPECT_EQ(imager.setFocusLedFrequency(300), 1);
    // The edges are inclusive, so this field is 499 - 100 + 1 = 400 columns wide. Counted in half
    // columns, that is 200, stored as 199, and the left edge 100 becomes 50.
    tagRECT fov{100, 64, 499, 263};
    EXPECT_EQ(imager.setCurrentFov(fov), 0);
    imager.loadRegister(12, 1);
    // Written after the field was set, so that 40 replaces the start row which the field had
    // given. The driver must also repeat it in FPGA register 4.
    imager.loadRegister(5, 40);
    settle(imager.head());
    EXPECT_EQ(cameraHead().fpgaRegister(0), 0);
    EXPECT_EQ(cameraHead().imagerRegister(1), 199) << "half columns";
    EXPECT_EQ(cameraHead().imagerRegister(4), 50);
    EXPECT_EQ(cameraHead().imagerRegister(5), 40);
    EXPECT_EQ(cameraHead().fpgaRegister(4), 40) << "start row mirrored in the head";
}

TEST_F(KestrelCmosTest, MicronExposureRowsAndTables)
{
    struct Case {
        unsigned int us;
        unsigned int rows;
        unsigned int stored;
    };
    // The times read back fit 32 us a row plus 21: 31 * 32 + 21 = 1013 and 3 * 32 + 21 = 117.
    // 5000000 us stops at 32767 rows, which is 1048565 us.
    const Case cases[] = {{1000, 31, 1013}, {100, 3, 117}, {5000000, 32767, 1048565}};
    for (const Case& c : cases) {
        bool clamped = false;
        // Both conversions are static, so this part needs no head; one is plugged only for the
        // table below.
        const unsigned int rows = Kestrel_752_480_CMOS_MICRON_imager::exposureRows(c.us, clamped);
        EXPECT_EQ(rows, c.rows) << c.us;
        EXPECT_EQ(Kestrel_752_480_CMOS_MICRON_imager::exposureOfRows(rows), c.stored) << c.us;
    }
    plugHead("kestrel-micron752-colour");
    Kestrel_752_480_CMOS_MICRON_imager imager(IMAGE_PATTERN_BAYER);
    ASSERT_EQ(imager.getImagerStatus(), 0);
    unsigned char table[256];
    for (int e = 0; e < 256; ++e) {
        // A falling ramp differs from a zeroed buffer and from an identity table, so neither could
        // pass for the table that was loaded.
        table[e] = static_cast<unsigned char>(255 - e);
    }
    imager.loadWhiteBalanceLut(3, table);
    unsigned char back[256] = {};
    imager.readWhiteBalanceLut(3, back);
    EXPECT_EQ(std::vector<unsigned char>(back, back + 256), std::vector<unsigned char>(table, table + 256));
}

}  // namespace KestrelImagersTest_ns
}  // namespace lmsx::test
