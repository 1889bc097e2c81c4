/*
 * Pins down what is derived from a product's text: inspection store, format class, extended model
 * and imager size. It also covers how the identity and media records are copied and cleared. The
 * derivations take the text exactly as spelled, and an unknown text gives -1 instead of a default,
 * so callers can tell it from a real size.
 */
#include "engine/PlatformProduct.h"

#include <gtest/gtest.h>

#include <string>

namespace flashlane {
namespace {

// Matching respects letter case: R8 QUAY has a store of 8, r8 quay has none. The colour products
// with 1000 are neither old format nor extended, and an unknown text is also not old format, so a
// false there does not imply the large store.
TEST(PlatformProductTest, StoreAndFormatClassFollowTheProductText)
{
    struct Case {
        const char* product;
        int32_t store;
        bool oldFormat, extended;
    };
    const Case cases[] = {
        {"Vorn", 12, true, false},          {"R8 QUAY", 8, true, false},
        {"Vorn QUIX", 64, true, true},      {"R8 FENN 1.3 QUIX", 150, true, true},
        {"Kestrel Color 13", 1000, false, false}, {"R8 Color Dale 1.3", 1000, false, false},
        {"r8 quay", -1, false, false},      {"", -1, false, false},
    };
    for (const Case& c : cases) {
        MediaEntry media;
        media.productId = c.product;
        EXPECT_EQ(media.GetProductInspectionStore(), c.store) << c.product;
        EXPECT_EQ(media.IsOldFormatProduct(), c.oldFormat) << c.product;
        EXPECT_EQ(media.IsExtendedInspectionModel(), c.extended) << c.product;
    }
}

// Class 1 takes the product's own store, class 2 sets 1000 whatever the product, and 0 or 3 gives
// -1. The class read back follows the store, not the argument: R8 Color Dale 1.3 set with class 1
// gets 1000 and reads back as 2.
TEST(PlatformProductTest, SetInspectionStoreByFormatClass)
{
    struct Case {
        const char* product;
        int32_t formatClass, store, classAfter;
    };
    const Case cases[] = {
        {"R8 Color Dale 1.3", 1, 1000, 2}, {"R8 QUAY", 1, 8, 1}, {"Vorn QUIX", 1, 64, 1},
        {"R8 QUAY", 2, 1000, 2},           {"R8 QUAY", 0, -1, 0}, {"R8 QUAY", 3, -1, 0},
        {"Unknown", 1, -1, 0},
    };
    for (const Case& c : cases) {
        SensorIdentity identity;
        identity.productId = c.product;
        identity.SetInspectionStore(c.formatClass);
        EXPECT_EQ(identity.maxInspectionStore, c.store) << c.product << " " << c.formatClass;
        EXPECT_EQ(identity.GetInspectionFormatClass(), c.classAfter) << c.product << " " << c.formatClass;
    }
}

// The ending matters as well as the family: Kestrel Color has 752 * 480 pixels, Kestrel Color 13
// has 1280 * 1024, and Kestrel 1.3 is not known at all.
TEST(PlatformProductTest, ImagerPixelCountByProduct)
{
    struct Case {
        const char* product;
        int32_t pixels;
    };
    const Case cases[] = {
        {"Vorn", 640 * 480},           {"R8 TARN QUIX", 128 * 100},       {"R8 DALE 1.3", 1280 * 1024},
        {"KestrelAI", 640 * 480},      {"R8 Color Dale Quay", 752 * 480}, {"R8 Color Dale 1.3", 1280 * 1024},
        {"Kestrel Color", 752 * 480},  {"Kestrel Color 13", 1280 * 1024}, {"Unknown R8", -1},
        {"Kestrel 1.3", -1},
    };
    for (const Case& c : cases) {
        SensorIdentity identity;
        identity.productId = c.product;
        EXPECT_EQ(identity.GetImagerPixelCount(), c.pixels) << c.product;
    }
}

TEST(PlatformProductTest, CopyAndClearCoverEveryField)
{
    SensorIdentity identity;
    identity.platformPath = "R8Platform";
    identity.productId = "R8 TARN";
    identity.maxInspectionStore = 12;
    identity.macAddress = "00:11:22:AA:BB:CC";
    identity.bootRomVersion = "2.1";
    ASSERT_TRUE(identity.firmwareVersion.SetVersion("4.2.7"));
    identity.cameraHeadVersion = 3;
    identity.mappedProduct = 1;
    EXPECT_TRUE(identity.IsValid());

    SensorIdentity copy;
    copy.CopyFrom(identity);
    EXPECT_EQ(copy.macAddress, "00:11:22:AA:BB:CC");
    EXPECT_STREQ(copy.firmwareVersion.GetVersionText(), identity.firmwareVersion.GetVersionText());
    EXPECT_EQ(copy.cameraHeadVersion, 3);
    EXPECT_EQ(copy.mappedProduct, 1);

    MediaEntry media;
    media.CopyFrom(identity);
    EXPECT_EQ(media.productId, "R8 TARN");
    EXPECT_EQ(media.maxInspectionStore, 12);
    EXPECT_EQ(media.cameraHeadVersion, -1) << "only the base fields cross between record kinds";

    // Clearing restores the unset values, which are -1 for the numbers checked here and not 0, and
    // makes the record invalid again.
    copy.Clear();
    EXPECT_FALSE(copy.IsValid());
    EXPECT_EQ(copy.maxInspectionStore, -1);
    EXPECT_EQ(copy.cameraHeadVersion, -1);
    EXPECT_EQ(copy.macAddress, "");
    EXPECT_FALSE(copy.firmwareVersion.IsDefined());

    // In a media entry the flag and the media version are cleared to 0, unlike the -1 of the
    // store.
    media.usable = 1;
    media.mediaVersion = 5;
    media.Clear();
    EXPECT_EQ(media.usable, 0);
    EXPECT_EQ(media.mediaVersion, 0);
    EXPECT_EQ(media.productId, "");
}

TEST(PlatformProductTest, BootRomTextIsCutToItsField)
{
    // The 150 characters are longer than the field or just fill it, so the result has exactly the
    // field's length; shorter text passes unchanged.
    EXPECT_EQ(CutBootRomText(std::string(150, 'v')).size(), kMaxBootRomText);
    EXPECT_EQ(CutBootRomText("1.2"), "1.2");
}

}  // namespace
}  // namespace flashlane
