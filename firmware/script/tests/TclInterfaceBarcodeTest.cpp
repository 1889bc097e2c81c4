/*
 * Checks how barcode readings are written into a tool's block of the script, one element for each
 * symbol. FakeSymbol stands in for a reading with values the test sets, a setter of TclInterface
 * turns a vector of such symbols into script lines, and GetToolCharParam reads the lines back for
 * comparison. Most checks go through elementsAfter(), which uses a fresh model per write, while
 * the escaping test keeps one model to see a second write replace the first. The tests own the
 * symbols and pass plain pointers to them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ScriptTestSupport.h"
#include "script/TclInterface.h"

using namespace lmsx;
using namespace script_test_support;

namespace tcl_interface_barcode_test {

using Lines = std::vector<std::string>;

// A symbol record with settable values; measures and grades it does not
// provide answer -1.0 as the tool's records do.
class FakeSymbol : public BarcodeToolData {
public:
    TY_BARCODE_TYPE type = BARCODE_DATAMATRIX;
    std::string data = "ABC";
    // Set apart from the data, so a test can show that the count comes from this value and not
    // from the length of the string.
    int32_t elements = 3;
    // The fraction in the last coordinate shows up as 8.50, which pins the two decimals of the
    // output.
    TY_BARCODE_COORDINATES corners{{1, 2, 3, 4, 5, 6, 7, 8.5f}};
    // Kept as a plain integer, like the symbology below, so that tests can set numbers for which
    // the enumeration may have no name. The getters convert them.
    int32_t readStatus = READ_OK;
    int32_t symbology = 8;
    float modulation = -1.0f;
    float overallGrade = -1.0f;

    TY_BARCODE_TYPE get_barcode_type() const override { return type; }
    size_t get_ascii_barcode_data(unsigned char* buffer, size_t size) const override
    {
        // Must come before the subtraction below: size is unsigned, and 0 - 1 would wrap to a huge
        // limit.
        if (size == 0) {
            return 0;
        }
        // One byte is kept for the terminator, so longer data is cut to size - 1. With size 4,
        // "ABCDE" would give "ABC" and the return value 3.
        const size_t n = std::min(data.size(), size - 1);
        std::memcpy(buffer, data.data(), n);
        buffer[n] = 0;
        return n;
    }
    int32_t get_number_barcode_data_elements_read() const override { return elements; }
    TY_BARCODE_COORDINATES get_coordinates() const override { return corners; }
    TY_READ_STATUS get_read_status() const override { return static_cast<TY_READ_STATUS>(readStatus); }
    TY_SYMBOL_TYPE get_symbol_type() const override { return static_cast<TY_SYMBOL_TYPE>(symbology); }
    float Get_Quality_Modulation() const override { return modulation; }
    float Get_Quality_Overall_Grade() const override { return overallGrade; }
};

// The smallest block the setters can work on: its header, one existing parameter and the closing
// brace, three lines in all.
const char* kBarcode = "barcode BC1 {\n     result_success 1\n}\n";

// The elements of the key's block after one write.
Lines elementsAfter(const std::function<bool(TclInterface&)>& write, const char* key)
{
    // A new model for each call, so elements written by an earlier case cannot show up in a later
    // one.
    auto model = modelOf(kBarcode);
    EXPECT_TRUE(write(*model));
    std::vector<const char*> items;
    EXPECT_TRUE(model->GetToolCharParam("BC1", key, items));
    // Copied into strings while the model still exists, since the pointers came from it and it
    // ends with this function.
    return Lines(items.begin(), items.end());
}


// Two symbols that differ in most values make a swapped order or a value taken from the wrong
// symbol visible.
TEST(TclInterfaceBarcodeTest, OneElementPerSymbolInVectorOrder)
{
    FakeSymbol dm;
    FakeSymbol lin;
    lin.type = BARCODE_LINEAR;
    lin.elements = 12;
    // The numbers are chosen for their words: read status 18 is written as READ_NO_SYMBOL_FOUND
    // and symbology 10 as UPCE.
    lin.readStatus = 18;
    lin.symbology = 10;
    lin.modulation = 0.5f;
    // A default dimension stands for no reading and is written as -1 -1, beside the 16 18 of the
    // other symbol.
    lin.m_2dDimension = TY_BARCODE_2D_DIMENSION{};
    dm.m_2dDimension = TY_BARCODE_2D_DIMENSION{16, 18};
    const std::vector<BarcodeToolData*> symbols{&dm, &lin};
    // Some setters use the key to choose the value and others only as the name to write under. The
    // integer setter writes the element count under an arbitrary key, while the double setter
    // looks the measure up by key: an unknown one still succeeds but gives an empty block.
    struct Case {
        const char* key;
        std::function<bool(TclInterface&, const char*)> write;
        Lines elements;
    } cases[] = {
        {"result_barcode_type", [&](TclInterface& m, const char* k) { return m.SetToolBarcodeTypeParam("BC1", k, symbols); },
         {"{dm}\n", "{lin}\n"}},
        {"result_coordinates_of_barcodes_found",
         [&](TclInterface& m, const char* k) { return m.SetToolPointsParam("BC1", k, symbols); },
         {"{1.00 2.00 3.00 4.00 5.00 6.00 7.00 8.50}\n", "{1.00 2.00 3.00 4.00 5.00 6.00 7.00 8.50}\n"}},
        {"result_2d_symbol_dimensions",
         [&](TclInterface& m, const char* k) { return m.SetToolBarcode2dSymbolDimensionsParam("BC1", k, symbols); },
         {"{16 18}\n", "{-1 -1}\n"}},
        {"any_key_at_all", [&](TclInterface& m, const char* k) { return m.SetToolIntsParam("BC1", k, symbols); },
         {"3\n", "12\n"}},
        {"result_barcode_read_status",
         [&](TclInterface& m, const char* k) { return m.SetToolBarcodeReadStatusParam("BC1", k, symbols); },
         {"{READ_OK}\n", "{READ_NO_SYMBOL_FOUND}\n"}},
        {"result_symbol_type",
         [&](TclInterface& m, const char* k) { return m.SetToolBarcodeSymbolTypeParam("BC1", k, symbols); },
         {"{ECC200}\n", "{UPCE}\n"}},
        {"result_modulation", [&](TclInterface& m, const char* k) { return m.SetToolDoublesParam("BC1", k, symbols); },
         {"-1.00\n", "0.50\n"}},
        {"result_not_a_measure", [&](TclInterface& m, const char* k) { return m.SetToolDoublesParam("BC1", k, symbols); },
         {}},
        {"result_axial_nonuniformity_grade",
         [&](TclInterface& m, const char* k) { return m.SetToolDoublesGradeParam("BC1", k, symbols); },
         {"{NA}\n", "{NA}\n"}},
    };
    for (const Case& c : cases) {
        // The same key is used for writing and reading, so the elements found are those of this
        // write.
        EXPECT_EQ(elementsAfter([&](TclInterface& m) { return c.write(m, c.key); }, c.key), c.elements) << c.key;
    }
}

// Numbers without a word of their own must give the fallback word, negative ones included. Status
// 17 falls back although 18 has a word, and symbology 11 is still POSTNET while 14 is Unknown.
TEST(TclInterfaceBarcodeTest, WordsOutsideTheTablesTakeTheLastRow)
{
    const struct {
        int32_t status;
        int32_t symbology;
        const char* statusWord;
        const char* symbologyWord;
    } cases[] = {
        {17, 11, "{READ_UNKNOWN}\n", "{POSTNET}\n"},
        {19, 14, "{READ_UNKNOWN}\n", "{Unknown}\n"},
        {-1, -1, "{READ_UNKNOWN}\n", "{Unknown}\n"},
    };
    for (const auto& c : cases) {
        FakeSymbol s;
        s.readStatus = c.status;
        s.symbology = c.symbology;
        // 9 stands for neither of the two types used above and must be written as unknown.
        s.type = static_cast<TY_BARCODE_TYPE>(9);
        const std::vector<BarcodeToolData*> one{&s};
        EXPECT_EQ(elementsAfter([&](TclInterface& m) { return m.SetToolBarcodeReadStatusParam("BC1", "k", one); }, "k"),
                  Lines{c.statusWord});
        EXPECT_EQ(elementsAfter([&](TclInterface& m) { return m.SetToolBarcodeSymbolTypeParam("BC1", "k", one); }, "k"),
                  Lines{c.symbologyWord});
        EXPECT_EQ(elementsAfter([&](TclInterface& m) { return m.SetToolBarcodeTypeParam("BC1", "k", one); }, "k"),
                  Lines{"{unknown}\n"});
    }
}

// The table fits cutting off the fraction toward zero before the lookup: 3.99 becomes 3 and gives
// B, -0.2 becomes 0 and gives F, -1.5 becomes -1 and gives NA. Whole values outside -1 to 4 give
// F.
TEST(TclInterfaceBarcodeTest, GradeConversion)
{
    const struct {
        float grade;
        const char* word;
    } cases[] = {{4.0f, "A"}, {3.99f, "B"}, {2.5f, "C"}, {1.0f, "D"}, {0.7f, "F"}, {-0.2f, "F"},
                 {-1.0f, "NA"}, {-1.5f, "NA"}, {-2.0f, "F"}, {5.0f, "F"}};
    for (const auto& c : cases) {
        // Three bytes are just enough for "NA" and its terminator. The fill shows that the
        // one-letter grades are terminated too.
        char word[3] = "xx";
        TclInterface::Convert_Float_To_Grade(c.grade, word);
        EXPECT_STREQ(word, c.word) << c.grade;
    }
    // The return value acts as a status, not as the grade: 0 for the six known words, nonzero for
    // others. Case matters, as "a" is refused.
    for (const char* w : {"NA", "A", "B", "C", "D", "F"}) {
        EXPECT_EQ(TclInterface::Convert_Grade_To_Float(w, 0), 0);
    }
    EXPECT_NE(TclInterface::Convert_Grade_To_Float("E", 0), 0);
    EXPECT_NE(TclInterface::Convert_Grade_To_Float("a", 0), 0);
}

TEST(TclInterfaceBarcodeTest, DataReadIsEscapedOntoOneLine)
{
    FakeSymbol s;
    // Holds a quote, both braces, a line feed, a dollar sign, square brackets and a backslash,
    // which would otherwise mean something to the script.
    s.data = "a\"b{c}\n$[x]\\";
    FakeSymbol big;
    big.data = std::string(6374, '{');
    const std::vector<BarcodeToolData*> symbols{&s, &big};
    auto model = modelOf(kBarcode);
    ASSERT_TRUE(model->SetToolBarcodeDataReadParam("BC1", "result_data_read_from_barcode", symbols));
    std::vector<const char*> items;
    ASSERT_TRUE(model->GetToolCharParam("BC1", "result_data_read_from_barcode", items));
    ASSERT_EQ(items.size(), 2u);
    // Braces become the octal escapes \173 and \175, the line feed becomes a backslash and an n,
    // and the others get a backslash in front. No raw brace or line end of the data is left inside
    // the element.
    EXPECT_STREQ(items[0], "{\"a\\\"b\\173c\\175\\n\\$\\[x\\]\\\\\"}\n");
    // Data of the largest size is written whole, each brace as four characters.
    EXPECT_EQ(std::strlen(items[1]), 6374u * 4 + 5);
    // A refresh with fewer symbols leaves only the new elements.
    ASSERT_TRUE(model->SetToolBarcodeDataReadParam("BC1", "result_data_read_from_barcode", {&s}));
    // Starts again from an empty vector, so the pointers collected before the refresh are neither
    // counted nor used.
    items.clear();
    model->GetToolCharParam("BC1", "result_data_read_from_barcode", items);
    EXPECT_EQ(items.size(), 1u);
    // The three lines of the original block plus three for the parameter: its opening line, the
    // single element and its closing brace.
    EXPECT_EQ(toolBlockOf(*model, "barcode BC1").size(), 6u);
}

}  // namespace tcl_interface_barcode_test
