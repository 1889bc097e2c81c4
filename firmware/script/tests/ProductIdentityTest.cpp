#include "script/ProductIdentity.h"

#include <gtest/gtest.h>

namespace product_identity_test {

using namespace lmsx;

ProductIdentity kestrelColour()
{
    return ProductIdentity{LMSX_KESTREL_PLATFORM, Kestrel_MICRON_CMOS_752_480_COLOR_IMAGER};
}

TEST(ProductIdentity, DefaultUntilStartUpInstallsItsSource)
{
    EXPECT_EQ(currentProductIdentity().platform, LMSX_R8_PLATFORM);
    EXPECT_EQ(currentProductIdentity().imager, SONY_CCD_640_480_IMAGER);
    setProductIdentitySource(&kestrelColour);
    EXPECT_EQ(currentProductIdentity().platform, LMSX_KESTREL_PLATFORM);
    EXPECT_EQ(currentProductIdentity().imager, Kestrel_MICRON_CMOS_752_480_COLOR_IMAGER);
    setProductIdentitySource(nullptr);
    EXPECT_EQ(currentProductIdentity().platform, LMSX_R8_PLATFORM);
}

}  // namespace product_identity_test
