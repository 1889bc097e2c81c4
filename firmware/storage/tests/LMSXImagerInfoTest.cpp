// The imager descriptor table.
#include <gtest/gtest.h>

#include "storage/LMSXImagerInfo.h"

namespace lmsx {
namespace {

// Asks for each listed type and checks the descriptor that comes back. The lookup is many to one:
// both 640 by 480 types, for example, give a descriptor that reports SONY_CCD_640_480_IMAGER.
TEST(LMSXImagerInfo, EveryTypeMapsToItsChip)
{
    struct Case {
        LMSX_IMAGER_TYPE type;
        // What GetImagerType must give; it differs from type where several types share a
        // descriptor.
        LMSX_IMAGER_TYPE reportedType;
        int32_t width;
        int32_t height;
        // Expected GetFovAtomicSize: 2 for the 640x480 and 128x100 rows, 4 for the rest.
        int32_t step;
    };
    const Case cases[] = {
        {SONY_CCD_640_480_IMAGER, SONY_CCD_640_480_IMAGER, 640, 480, 2},
        {Kestrel_640_480_CCD_SONY_IMAGER, SONY_CCD_640_480_IMAGER, 640, 480, 2},
        {NATIONAL_CMOS_128_100_IMAGER, NATIONAL_CMOS_128_100_IMAGER, 128, 100, 2},
        {FILLFACTORY_CMOS_1280_1024_IMAGER, FILLFACTORY_CMOS_1280_1024_IMAGER, 1280, 1024, 4},
        {Kestrel_1280_1024_CMOS_FILLFACTORY_IMAGER, FILLFACTORY_CMOS_1280_1024_IMAGER, 1280, 1024,
         4},
        {FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER, FILLFACTORY_CMOS_1280_1024_IMAGER, 1280, 1024, 4},
        {Kestrel_FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER, FILLFACTORY_CMOS_1280_1024_IMAGER, 1280,
         1024, 4},
        {MICRON_CMOS_752_480_COLOR_IMAGER, MICRON_CMOS_752_480_COLOR_IMAGER, 752, 480, 4},
        {Kestrel_MICRON_CMOS_752_480_COLOR_IMAGER, MICRON_CMOS_752_480_COLOR_IMAGER, 752, 480, 4},
        // The descriptor keeps its own type, not the one asked for.
        {MICRON_CMOS_752_480_IMAGER, MICRON_CMOS_752_480_COLOR_IMAGER, 752, 480, 4},
        {Kestrel_MICRON_CMOS_752_480_IMAGER, MICRON_CMOS_752_480_COLOR_IMAGER, 752, 480, 4},
    };
    for (const auto& c : cases) {
        const LMSXImagerInfo& info = LMSXImagerInfo::Imager(c.type);
        EXPECT_EQ(info.GetImagerType(), c.reportedType) << c.type;
        EXPECT_EQ(info.GetMaximumWidth(), c.width) << c.type;
        EXPECT_EQ(info.GetMaximumHeight(), c.height) << c.type;
        EXPECT_EQ(info.GetMaximumNumberPixels(), c.width * c.height) << c.type;
        EXPECT_EQ(info.GetFovAtomicSize(), c.step) << c.type;
    }
    // 1280 * 1024 written out as a literal, so this check does not lean on the product formed in
    // the loop.
    EXPECT_EQ(LMSXImagerInfo::Imager(Kestrel_FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER)
                  .GetMaximumNumberPixels(),
              1310720);
}

TEST(LMSXImagerInfo, InvalidImagerIsOnePixel)
{
    // The step of 0 sets this descriptor apart from the table rows, so it must not be used as a
    // divisor.
    const LMSXImagerInfo& invalid = LMSXImagerInfo::InvalidImager;
    EXPECT_EQ(invalid.GetMaximumWidth(), 1);
    EXPECT_EQ(invalid.GetMaximumHeight(), 1);
    EXPECT_EQ(invalid.GetFovAtomicSize(), 0);
}

TEST(LMSXImagerInfoDeathTest, UnknownTypeIsAProgrammingError)
{
    // In a debug build the statement must die with the message. With NDEBUG it simply runs, and
    // the address comparison inside checks that the lookup falls back to InvalidImager itself.
    for (const int32_t type : {0, 12, -1}) {
        EXPECT_DEBUG_DEATH(
            {
                const LMSXImagerInfo& info =
                    LMSXImagerInfo::Imager(static_cast<LMSX_IMAGER_TYPE>(type));
                EXPECT_EQ(&info, &LMSXImagerInfo::InvalidImager);
            },
            "unknown imager type");
    }
}

}  // namespace
}  // namespace lmsx
