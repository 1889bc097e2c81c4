/*
 * Checks the product catalogue and the helpers that tie a product to its media. The catalogue
 * holds the same products in two tables of different order: one is used here to look at products,
 * the other at module files, where row order decides between several matches. The later tests need
 * no catalogue; they cover the choice of usable media, the building of control file paths and the
 * search for a text inside a file.
 */
#include "engine/ProductCatalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "FlashlaneTestSupport.h"

namespace flashlane {
namespace {

class ProductCatalogueTest : public ::testing::Test {
protected:
    // The tables are filled by Build, so every test of this fixture starts from a built catalogue.
    void SetUp() override { catalogue.Build(); }
    ProductCatalogue catalogue;
};

TEST_F(ProductCatalogueTest, BothTablesHoldTheSameProductsInTheirOwnOrder)
{
    ASSERT_EQ(catalogue.Products().size(), 28u);
    ASSERT_EQ(catalogue.Modules().size(), 28u);
    EXPECT_EQ(catalogue.Products()[1].product, "R8 FENN");
    EXPECT_EQ(catalogue.Modules()[1].product, "R8 TARN");
    EXPECT_EQ(catalogue.Modules()[27].moduleFile, "R8Fenn13Quix.gz");
    std::set<std::string> products, modules;
    for (const ProductModuleEntry& row : catalogue.Products()) {
        products.insert(row.product);
    }
    for (const ProductModuleEntry& row : catalogue.Modules()) {
        modules.insert(row.product);
        // Taking the last three characters relies on names of at least that length; substr throws
        // for a shorter one.
        EXPECT_EQ(row.moduleFile.substr(row.moduleFile.size() - 3), ".gz") << row.product;
    }
    EXPECT_EQ(products, modules);
    // Each table has 28 rows, so a set of 28 names rules out duplicates in the first table, and
    // the equal sets above carry that over to the second.
    EXPECT_EQ(products.size(), 28u) << "no product appears twice";

    catalogue.Clear();
    catalogue.Build();
    EXPECT_EQ(catalogue.Products().size(), 28u) << "a rebuild after clearing does not double the rows";
}

// A single trailing blank or another letter case is enough to miss. On a miss the record keeps
// what it held, which the word keep in both fields makes visible.
TEST_F(ProductCatalogueTest, LookupIsExactAndGivesThePlatformFolder)
{
    struct Case {
        const char* product;
        bool found;
        const char* platform;
    };
    const Case cases[] = {
        {"R8 TARN", true, "R8Platform"}, {"Vorn", true, "R7Platform"},  {"Vorn QUIX", true, "R7Platform"},
        {"Kestrel Color 13", true, "R8Platform"}, {"r8 tarn", false, "keep"}, {"R8 TARN ", false, "keep"},
        {"Kestrel 13", false, "keep"},
    };
    for (const Case& c : cases) {
        SensorIdentity record;
        record.platformPath = "keep";
        record.productId = "keep";
        EXPECT_EQ(catalogue.LookupProduct(record, c.product), c.found) << c.product;
        EXPECT_EQ(record.platformPath, c.platform) << c.product;
        EXPECT_EQ(record.productId, c.found ? c.product : "keep") << c.product;
    }
}

TEST_F(ProductCatalogueTest, InstalledModuleTakesTheEarliestRowCaseBlind)
{
    // The sensor lists R8 FENN first, yet R8 TARN is found, because the order of the module rows
    // decides and not the order of the sensor's files. The module name returned has the table's
    // spelling, not the sensor's.
    FileEntryList sensor;
    sensor.entries = {{"/Tffs0/", "R8FENN.GZ", 1, ""}, {"/Tffs0/", "r8tarn.gz", 1, ""}};
    std::string product, module;
    ASSERT_TRUE(catalogue.FindInstalledProductModule(sensor, product, module));
    EXPECT_EQ(product, "R8 TARN");
    EXPECT_EQ(module, "R8Tarn.gz");

    // A module name without its .gz ending does not count, and a failed search leaves the product
    // text alone.
    FileEntryList none;
    none.entries = {{"/Tffs0/", "R8Tarn", 1, ""}, {"/Tffs0/", "lmsx.cam", 1, ""}};
    product = "untouched";
    EXPECT_FALSE(catalogue.FindInstalledProductModule(none, product, module));
    EXPECT_EQ(product, "untouched");
}

TEST(ProductCatalogueMediaTest, UsableMediaNeedsProductUsableAndAllowed)
{
    struct Case {
        const char* product;
        uint8_t usable, allowed;
        bool found;
    };
    const Case cases[] = {
        {"R8 QUAY", 1, 1, true}, {"R8 QUAY", 1, 0, false}, {"R8 QUAY", 0, 1, false}, {"r8 quay", 1, 1, false},
    };
    SensorIdentity sensor;
    sensor.productId = "R8 QUAY";
    for (const Case& c : cases) {
        // This entry is usable and allowed in every row but belongs to another product, so it must
        // not make the search succeed.
        MediaEntry other;
        other.productId = "R8 TARN";
        other.usable = other.allowed = 1;
        MediaEntry entry;
        entry.productId = c.product;
        entry.usable = c.usable;
        entry.allowed = c.allowed;
        // The flags are cast to int because a stream prints uint8_t as a character, and 0 or 1
        // would be unreadable in the failure message.
        EXPECT_EQ(FindUsableMedia({other, entry}, sensor), c.found) << c.product << int(c.usable) << int(c.allowed);
    }
}

TEST(ProductCatalogueMediaTest, ControlFilePathWithAndWithoutPlatformFolders)
{
    MediaEntry entry;
    entry.platformPath = "R8Platform";
    entry.productId = "R8 TARN 1.3";
    // Blanks and dots are dropped, so R8 TARN 1.3 becomes R8TARN13.
    EXPECT_EQ(ProductFolderName("Kestrel Color 13"), "KestrelColor13");
    EXPECT_EQ(ProductFolderName("R8 TARN 1.3"), "R8TARN13");
    EXPECT_EQ(MediaControlFilePath("C:\\Media", entry, true), "C:\\Media\\R8Platform\\R8TARN13\\Version.txt");
    EXPECT_EQ(MediaControlFilePath("C:\\Media", entry, false), "C:\\Media\\Version.txt");
    // An empty root gives a relative path; no backslash is put in front, which would make it start
    // at the root of the drive.
    EXPECT_EQ(MediaControlFilePath("", entry, false), "Version.txt");
    EXPECT_EQ(MediaControlFilePath("", entry, true), "R8Platform\\R8TARN13\\Version.txt");
}

TEST(ProductCatalogueMediaTest, FileContainsTextSearchesTheWholeFile)
{
    flashlane_test::EngineTempFolder folder;
    // The length is given because the text begins with a zero byte, at which a plain C string
    // would end. The 5000 filler bytes put the product text at offset 5006, far from the start.
    std::string contents("\0\x01head", 6);
    contents.append(5000, 'x');
    contents.append("R8 TARN tail");
    const std::string image = folder.Write("VXWORKS", contents);
    const std::string empty = folder.Write("empty", "");
    struct Case {
        std::string path;
        std::string text;
        bool found;
    };
    const Case cases[] = {
        {image, "R8 TARN", true},         {image, std::string("\0\x01h", 3), true}, {image, "tail", true},
        {image, "taill", false},          {image, "R8 tarn", false},                {empty, "", false},
        {folder.File("missing"), "x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileContainsText(c.path, c.text), c.found) << c.path << " / " << c.text;
    }
}

}  // namespace
}  // namespace flashlane
