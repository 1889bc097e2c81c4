// Over the R8 TARN 1.3 module this program links: its product and the
// current release's firmware version.
#include "boot/product/DumpVersionInfo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "board/sysLib.h"
#include "boot/product/ProductManager.h"
#include "vxworks/tests/TempDataRoot.h"

using namespace lmsx;

namespace dump_version_info_test {

// GoogleTest builds a new fixture for each test, so files put on the simulated devices by one test
// go into that test's own root. Sensor names map onto it: /RamDisk0/Bootup.txt is read back here
// as RamDisk0/Bootup.txt below root.path().
class BootInfoFileTest : public ::testing::Test {
protected:
    std::string hostText(const std::string& relative) const
    {
        // Binary mode keeps the line ends exactly as written. A file that cannot be opened reads
        // as empty text, so a missing file shows up as a failed comparison in the caller.
        std::ifstream in(root.path() + "/" + relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    void putHost(const std::string& relative, const std::string& text) const
    {
        // The stream creates a file but no folder, so the device folder must already exist below
        // the root.
        std::ofstream out(root.path() + "/" + relative, std::ios::binary | std::ios::trunc);
        out << text;
        // A fatal assertion leaves only this helper; the calling test records the failure and
        // carries on.
        ASSERT_TRUE(out.good()) << relative;
    }

    TempDataRoot root;
};

TEST_F(BootInfoFileTest, WritesProductVersionAndAddress)
{
    // Bytes below 0x10 are included so that the zero padding is checked: 0x0A must come out as
    // "0A", not "A".
    const unsigned char mac[6] = {0x00, 0x0A, 0x1B, 0xC2, 0xD3, 0xE4};
    ASSERT_EQ(sysEnetAddrSet(0, mac), OK);
    // The older text is longer on its first line and has extra lines, so a dump that overwrote
    // without truncating would leave a tail and fail the exact comparison.
    putHost("RamDisk0/Bootup.txt", "an older, longer file from another boot\n\n\n");
    EXPECT_EQ(DumpVersionInfo("/RamDisk0/Bootup.txt"), 0);
    EXPECT_EQ(hostText("RamDisk0/Bootup.txt"),
              "[SensorInfo]\n"
              "Resource.ProductID=R8 TARN 1.3\n"
              "Resource.FirmwareVersion=2.7.1\n"
              "Resource.MACAddress=00:0A:1B:C2:D3:E4\n");
}

TEST_F(BootInfoFileTest, ABoardWithoutAddressGivesTheDefault)
{
    putHost("nvram/enetaddr", "not an address\n");
    unsigned char probe[6];
    // Checks the precondition: without a failing address read, the default below would prove
    // nothing.
    ASSERT_NE(sysEnetAddrGet(0, probe), OK);
    EXPECT_EQ(DumpVersionInfo("/RamDisk0/Bootup.txt"), 0);
    const std::string text = hostText("RamDisk0/Bootup.txt");
    // The newline on both sides of the pattern makes it match a whole line.
    EXPECT_NE(text.find("\nResource.MACAddress=00:FF:FF:FF:FF:FF\n"), std::string::npos) << text;
}

TEST_F(BootInfoFileTest, AFileThatCannotBeCreatedGivesOne)
{
    // A missing folder, a path that climbs above the device, and a name with no known device all
    // have to end in the same result.
    for (const char* path : {"/RamDisk0/no-such-folder/Bootup.txt", "/RamDisk0/../../Bootup.txt", "nodevice:x"}) {
        EXPECT_EQ(DumpVersionInfo(path), 1) << path;
    }
    EXPECT_EQ(DumpVersionInfo(nullptr), 1);
}

struct VariantRow {
    const ProductID* running;
    const char* variantFile;
    const ProductID* variant;
};

// Holds addresses, not copies, so the ProductID constants are read only when a test runs and not
// while statics are still being initialised.
const VariantRow kVariantRows[] = {
    {&ProductID::R8_DALE, "R8DALEQUAY.gz", &ProductID::R8_DALE_QUAY},
    {&ProductID::R8_DALE_13, "R8DALEQUAY13.gz", &ProductID::R8_DALE_QUAY_13},
    {&ProductID::R8_COLOR_DALE, "R8ColorDaleQuay.gz", &ProductID::R8_COLOR_DALE_QUAY},
    {&ProductID::KESTREL, "KestrelQuay.gz", &ProductID::KESTREL_QUAY},
    {&ProductID::KESTREL_COLOR, "KestrelColorQuay.gz", &ProductID::KESTREL_COLOR_QUAY},
    {&ProductID::KESTREL_13, "KestrelQuay13.gz", &ProductID::KESTREL_QUAY_13},
};

TEST_F(BootInfoFileTest, BaseProductsReportTheirBarcodeVariantWhenItsModuleIsOnFlash)
{
    for (const VariantRow& row : kVariantRows) {
        const std::string name(*row.running);
        // Files from earlier rows are still on flash here, so this also shows that a product
        // reacts to its own variant's file and not to another's.
        EXPECT_STREQ(ReportedProduct(*row.running), *row.running) << name << " without its variant";
        putHost(std::string("Tffs0/") + row.variantFile, "module");
        EXPECT_STREQ(ReportedProduct(*row.running), *row.variant) << name;
        // By text: a copy of the running product's constant is the same product.
        const ProductID copy(*row.running);
        EXPECT_STREQ(ReportedProduct(copy), *row.variant) << name;
    }
}

TEST_F(BootInfoFileTest, OtherProductsReportThemselves)
{
    for (const VariantRow& row : kVariantRows) {
        putHost(std::string("Tffs0/") + row.variantFile, "module");
    }
    putHost("Tffs0/R8Quay.gz", "module");
    // Products that are themselves variants, or have no row above, keep their identity even with
    // the variant modules present. Comparing addresses is stricter than comparing text: the very
    // object passed in must come back.
    for (const ProductID* product : {&ProductID::R8_TARN, &ProductID::R8_SONY, &ProductID::R8_DALE_QUAY,
                                     &ProductID::R8_QUAY, &ProductID::R7_VORN}) {
        EXPECT_EQ(&ReportedProduct(*product), product) << static_cast<const char*>(*product);
    }
    // A product without text must get through the lookup by text and also come back as itself.
    const ProductID none(nullptr);
    EXPECT_EQ(&ReportedProduct(none), &none);
}

}  // namespace dump_version_info_test
