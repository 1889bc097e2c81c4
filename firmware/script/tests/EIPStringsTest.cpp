#include "script/EIPStrings.h"

#include <gtest/gtest.h>

#include <string>

namespace eip_strings_test {

using namespace lmsx;

TEST(EIPStrings, RegionFields)
{
    struct Row {
        int size, strlen, maskSize, maskStrlen, offset, maskOffset;
        const char* name;
    };
    const Row rows[] = {
        {100, 98, 50, 48, 0, 50, "string_region_1"},   {100, 98, 50, 48, 100, 150, "string_region_2"},
        {50, 48, 24, 22, 200, 224, "string_region_3"}, {50, 48, 24, 22, 250, 274, "string_region_4"},
        {50, 48, 24, 22, 300, 324, "string_region_5"}, {50, 48, 24, 22, 350, 374, "string_region_6"},
    };
    const EIPStrings* eip = EIPStrings::getInstance();
    ASSERT_EQ(eip->getNumberEIPRegions(), 6);
    for (int i = 0; i < 6; ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(eip->getEIPRegionSize(i), r.size) << i;
        EXPECT_EQ(eip->getEIPRegionStrlen(i), r.strlen) << i;
        EXPECT_EQ(eip->getEIPRegionMaskSize(i), r.maskSize) << i;
        EXPECT_EQ(eip->getEIPRegionMaskStrlen(i), r.maskStrlen) << i;
        EXPECT_EQ(eip->getEIPRegionOffset(i), r.offset) << i;
        EXPECT_EQ(eip->getEIPRegionMaskOffset(i), r.maskOffset) << i;
        EXPECT_STREQ(eip->getEIPRegionTCLString(i), r.name) << i;
    }
    for (int bad : {-1, 6, 1000}) {
        EXPECT_EQ(eip->getEIPRegionSize(bad), -1);
        EXPECT_EQ(eip->getEIPRegionStrlen(bad), -1);
        EXPECT_EQ(eip->getEIPRegionMaskSize(bad), -1);
        EXPECT_EQ(eip->getEIPRegionMaskStrlen(bad), -1);
        EXPECT_EQ(eip->getEIPRegionOffset(bad), -1);
        EXPECT_EQ(eip->getEIPRegionMaskOffset(bad), -1);
        EXPECT_EQ(eip->getEIPRegionTCLString(bad), nullptr);
    }
}

TEST(EIPStrings, InputIdentifiersSelectRegions)
{
    const EIPStrings* eip = EIPStrings::getInstance();
    for (int region = 0; region < 6; ++region) {
        EXPECT_EQ(eip->mapEIPRegionIdToNumber(7 + region), region);
        EXPECT_EQ(eip->mapEIPRegionIdToNumber(21 + region), region);
    }
    for (int id : {-1, 0, 6, 13, 20, 27}) {
        EXPECT_EQ(eip->mapEIPRegionIdToNumber(id), -1) << id;
    }
}

TEST(EIPStrings, DestroyedInstanceIsMadeAgain)
{
    EIPStrings::destroyInstance();
    EXPECT_EQ(EIPStrings::getInstance()->getEIPRegionOffset(2), 200);
    EIPStrings::destroyInstance();
    EIPStrings::destroyInstance();
    EXPECT_STREQ(EIPStrings::getInstance()->getEIPRegionTCLString(5), "string_region_6");
}

}  // namespace eip_strings_test
