// The R7 loader's own steps: no hardware id, the kit without its PDF417
// decoder, one FPGA image per Dale family.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boot/modloader/ConfigImages.h"
#include "boot/modloader/LoaderRelease.h"
#include "vxworks/console.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::r7_loader_test {

TEST(R7Loader, DaleFamiliesTakeTheirOneImageWhateverTheHardwareId)
{
    struct Case {
        int product;
        const char* hardwareId;
        const char* image;
    };
    const Case cases[] = {
        {19, "R8Type4", "/Tffs0/DaleSony1C12.gz"},
        {21, "R8Type24", "/Tffs0/DaleSony1C12.gz"},  // the current loader takes DaleSony3C25
        {20, "R8Type25", "/Tffs0/GeoPatFindFillFactory1C12.gz"},
        {22, "", "/Tffs0/GeoPatFindFillFactory1C12.gz"},
        {23, "R8Type21", "/Tffs0/GeoPatFindMicron1C12.gz"},
        {24, "R8Type4", "/Tffs0/GeoPatFindMicron1C12.gz"},  // the current loader stops here
    };
    for (const Case& c : cases) {
        ConsoleCapture lines;
        std::vector<ConfigImage> images;
        const std::string label = std::to_string(c.product) + " '" + c.hardwareId + "'";
        ASSERT_TRUE(configImagesFor(c.product, c.hardwareId, images)) << label;
        ASSERT_EQ(images.size(), 1u) << label;
        EXPECT_STREQ(images[0].flashFile, c.image) << label;
        EXPECT_STREQ(images[0].ramDiskFile, "/RamDisk0/FPGA.rbf") << label;
        EXPECT_EQ(lines.text(), "") << label;
    }
}

TEST(R7Loader, ABootWithoutAHardwareIdGoesOnSilently)
{
    TempDataRoot root;  // no hardware configuration file at all
    ConsoleCapture lines;
    char id[80] = "left over";
    EXPECT_TRUE(bootHardwareId(id, sizeof id));
    EXPECT_STREQ(id, "");
    EXPECT_EQ(lines.text(), "");
}

TEST(R7Loader, TheKitIsLoadedWithoutItsPdf417Decoder)
{
    const std::span<const char* const> kit = barcodeKitModules();
    EXPECT_EQ(std::vector<std::string>(kit.begin(), kit.end()), (std::vector<std::string>{"icDM_lib", "icL_lib"}));
}

}  // namespace lmsx::r7_loader_test
