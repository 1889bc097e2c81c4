/*
 * Checks that a product's enum value, shared constant, display text and file name lead to one
 * another, and what the lookups return for input that is no product. A table feeds a parameterized
 * test, which runs once per row and sends the row's text and enum value through the lookups.
 * Separate tests cover rejected texts, numbers outside the product range, the group constants, and
 * who owns the text inside an object. The tests share nothing but the constant table, so their
 * order does not matter.
 */
#include "boot/modloader/ProductID.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace lmsx;

namespace product_id_test {

// The constant is held by address, so building the table does not read the object, and the test
// can check identity as well as text.
struct ProductRow {
    ProductID::ProductEnum value;
    const ProductID* constant;
    const char* text;
    const char* fileName;
};

// The product table as the updater and the loader know it.
const ProductRow kProductRows[] = {
    {ProductID::R7_VORN_ENUM, &ProductID::R7_VORN, "Vorn", "R7Vorn"},
    {ProductID::KESTREL_ENUM, &ProductID::KESTREL, "Kestrel", "Kestrel"},
    {ProductID::KESTREL_QUAY_ENUM, &ProductID::KESTREL_QUAY, "KestrelQuay", "KestrelQuay"},
    {ProductID::KESTREL_AV_ENUM, &ProductID::KESTREL_AV, "KestrelAV", "KestrelAV"},
    {ProductID::KESTREL_AI_ENUM, &ProductID::KESTREL_AI, "KestrelAI", "KestrelAI"},
    {ProductID::KESTREL_COLOR_ENUM, &ProductID::KESTREL_COLOR, "Kestrel Color", "KestrelColor"},
    {ProductID::KESTREL_COLOR_QUAY_ENUM, &ProductID::KESTREL_COLOR_QUAY, "Kestrel Color Quay", "KestrelColorQuay"},
    {ProductID::KESTREL_COLOR_13_ENUM, &ProductID::KESTREL_COLOR_13, "Kestrel Color 13", "KestrelColor13"},
    {ProductID::KESTREL_13_ENUM, &ProductID::KESTREL_13, "Kestrel 1.3", "Kestrel13"},
    {ProductID::KESTREL_QUAY_13_ENUM, &ProductID::KESTREL_QUAY_13, "Kestrel Quay 1.3", "KestrelQuay13"},
    {ProductID::R8_SONY_ENUM, &ProductID::R8_SONY, "R8 SONY", "R8Sony"},
    {ProductID::R8_TARN_ENUM, &ProductID::R8_TARN, "R8 TARN", "R8Tarn"},
    {ProductID::R8_FENN_ENUM, &ProductID::R8_FENN, "R8 FENN", "R8Fenn"},
    {ProductID::R8_MOOR_ENUM, &ProductID::R8_MOOR, "R8 MOOR", "R8Moor"},
    {ProductID::R8_TARN_13_ENUM, &ProductID::R8_TARN_13, "R8 TARN 1.3", "R8Tarn13"},
    {ProductID::R8_FENN_13_ENUM, &ProductID::R8_FENN_13, "R8 FENN 1.3", "R8Fenn13"},
    {ProductID::R8_MOOR_13_ENUM, &ProductID::R8_MOOR_13, "R8 MOOR 1.3", "R8Moor13"},
    {ProductID::R8_QUAY_ENUM, &ProductID::R8_QUAY, "R8 QUAY", "R8Quay"},
    {ProductID::R8_QUAY_13_ENUM, &ProductID::R8_QUAY_13, "R8 QUAY 1.3", "R8Quay13"},
    {ProductID::R8_DALE_ENUM, &ProductID::R8_DALE, "R8 DALE", "R8DALE"},
    {ProductID::R8_DALE_13_ENUM, &ProductID::R8_DALE_13, "R8 DALE 1.3", "R8DALE13"},
    {ProductID::R8_DALE_QUAY_ENUM, &ProductID::R8_DALE_QUAY, "R8 DALEQUAY", "R8DALEQUAY"},
    {ProductID::R8_DALE_QUAY_13_ENUM, &ProductID::R8_DALE_QUAY_13, "R8 DALEQUAY 1.3", "R8DALEQUAY13"},
    {ProductID::R8_COLOR_DALE_ENUM, &ProductID::R8_COLOR_DALE, "R8 Color Dale", "R8ColorDale"},
    {ProductID::R8_COLOR_DALE_QUAY_ENUM, &ProductID::R8_COLOR_DALE_QUAY, "R8 Color Dale Quay", "R8ColorDaleQuay"},
    {ProductID::R8_COLOR_DALE_13_ENUM, &ProductID::R8_COLOR_DALE_13, "R8 Color Dale 1.3", "R8ColorDale13"},
    {ProductID::R7_VORN_QUIX_ENUM, &ProductID::R7_VORN_QUIX, "Vorn QUIX", "VornQuix"},
    {ProductID::R8_TARN_QUIX_ENUM, &ProductID::R8_TARN_QUIX, "R8 TARN QUIX", "R8TarnQuix"},
    {ProductID::R8_TARN_13_QUIX_ENUM, &ProductID::R8_TARN_13_QUIX, "R8 TARN 1.3 QUIX", "R8Tarn13Quix"},
    {ProductID::R8_FENN_QUIX_ENUM, &ProductID::R8_FENN_QUIX, "R8 FENN QUIX", "R8FennQuix"},
    {ProductID::R8_FENN_13_QUIX_ENUM, &ProductID::R8_FENN_13_QUIX, "R8 FENN 1.3 QUIX", "R8Fenn13Quix"},
};

class ProductIDRowTest : public ::testing::TestWithParam<ProductRow> {};

TEST_P(ProductIDRowTest, LookupsAgreeOnTheThreeNames)
{
    const ProductRow& row = GetParam();
    // A constant without text ends the row here. The cast selects the object's conversion to const
    // char*, which the string comparison below also relies on.
    ASSERT_NE(static_cast<const char*>(*row.constant), nullptr);
    EXPECT_STREQ(*row.constant, row.text);
    EXPECT_TRUE(ProductID::FindProductID(row.text));
    EXPECT_EQ(ProductID::GetEnumFromString(row.text), row.value);
    // Addresses are compared: the lookup has to return the shared constant itself, and an equal
    // copy would fail.
    EXPECT_EQ(&ProductID::GetProductIDFromEnum(row.value), row.constant);
    EXPECT_STREQ(ProductID::GetFileNameFromEnum(row.value), row.fileName);
    // Only the four plain Kestrel products use their text as file name.
    const bool sameNames = row.value >= ProductID::KESTREL_ENUM && row.value <= ProductID::KESTREL_AI_ENUM;
    // Checked in both directions, so a row outside the range whose two names coincide fails as
    // well. "Kestrel Color" and "KestrelColor" differ by the blank alone, which counts as
    // different. The range test relies on the four enum values being adjacent.
    EXPECT_EQ(std::strcmp(row.text, row.fileName) == 0, sameNames);
}

INSTANTIATE_TEST_SUITE_P(EveryProduct, ProductIDRowTest, ::testing::ValuesIn(kProductRows),
                         [](const ::testing::TestParamInfo<ProductRow>& info) {
                             // GoogleTest accepts letters, digits and underscores in a test name,
                             // so the file name serves ("R8Tarn13") and not the text ("R8 TARN
                             // 1.3"). Names must also be unique, so two products may not share a
                             // file name.
                             return std::string(ProductID::GetFileNameFromEnum(info.param.value));
                         });

// Matching is exact: another case, a trailing blank, a shortened text or a file name such as
// "R8Tarn" is rejected. Group texts like "Unknown R8" are rejected too, although constants with
// those texts exist. A null pointer counts as no product.
TEST(ProductIDTest, TextsThatAreNoProductGiveTheInvalidValue)
{
    struct {
        const char* text;
    } const cases[] = {
        {"r8 tarn"},  {"R8 TARN "}, {"R8 TARN 1"}, {"R8Tarn"},     {""},
        {"Unknown R8"}, {"Unknown Lumisight"}, {"R8 128x100"}, {"R8 640x480"}, {"R8 1.3"},
        {"Unknown Kestrel"}, {nullptr},
    };
    for (const auto& c : cases) {
        // A std::string must not be built from a null pointer, so the null case gets a printable
        // label.
        const std::string shown = c.text != nullptr ? c.text : "(null)";
        EXPECT_EQ(ProductID::GetEnumFromString(c.text), ProductID::INVALID_PRODUCT_ENUM) << shown;
        EXPECT_FALSE(ProductID::FindProductID(c.text)) << shown;
    }
}

TEST(ProductIDTest, ValuesOutsideTheProductsGiveTheFallbacks)
{
    // Covers the value just below the range, the invalid value itself, and numbers above it.
    for (int value : {-1, static_cast<int>(ProductID::INVALID_PRODUCT_ENUM), 32, 1000}) {
        // The fallback is a real product, so a caller cannot tell a bad number from R8_SONY by
        // this result; the file name lookup does show the difference.
        EXPECT_EQ(&ProductID::GetProductIDFromEnum(value), &ProductID::R8_SONY) << value;
        EXPECT_STREQ(ProductID::GetFileNameFromEnum(value), "invalid file") << value;
    }
}

TEST(ProductIDTest, GroupConstantsCarryTheirTexts)
{
    EXPECT_STREQ(ProductID::UNKNOWN, "Unknown Lumisight");
    EXPECT_STREQ(ProductID::R8_LOW_RES, "R8 128x100");
    EXPECT_STREQ(ProductID::R8_VGA, "R8 640x480");
    EXPECT_STREQ(ProductID::R8_HIGH_RES, "R8 1.3");
    EXPECT_STREQ(ProductID::R8, "Unknown R8");
    EXPECT_STREQ(ProductID::KESTREL_GROUP, "Unknown Kestrel");
}

TEST(ProductIDTest, ObjectsOwnTheirTextCopies)
{
    // A writable array, so that the source can be changed after construction. An object that kept
    // the caller's pointer would then read "X8 QUAY".
    char text[] = "R8 QUAY";
    ProductID made(text);
    text[0] = 'X';
    EXPECT_STREQ(made, "R8 QUAY");

    const ProductID copy(made);
    EXPECT_STREQ(copy, "R8 QUAY");
    // Equal text would also result from two objects sharing one buffer, so the pointers themselves
    // must differ.
    EXPECT_NE(static_cast<const char*>(copy), static_cast<const char*>(made));

    // Null is kept as null, both on construction and on copying, and does not turn into an empty
    // string.
    const ProductID none(nullptr);
    EXPECT_EQ(static_cast<const char*>(none), nullptr);
    const ProductID copyOfNone(none);
    EXPECT_EQ(static_cast<const char*>(copyOfNone), nullptr);
}

}  // namespace product_id_test
