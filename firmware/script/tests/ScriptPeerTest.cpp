// The scripts and flat forms the model writes, read by independent peers:
// Debian's tclsh8.6 (the interpreter that runs inspection scripts) and a
// python3 struct decoder of the flat form.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "../../storage/tests/StorageTestSupport.h"
#include "ScriptTestSupport.h"
#include "TclshRunner.h"
#include "script/TclInterface.h"

using namespace lmsx;
using namespace script_test_support;

namespace script_peer_test {

// Every byte but zero, which a C text cannot hold.
std::string everyByte()
{
    std::string bytes;
    for (int b = 1; b < 256; ++b) {
        bytes += static_cast<char>(b);
    }
    return bytes;
}

class Symbol : public BarcodeToolData {
public:
    explicit Symbol(std::string data) : data_(std::move(data)) {}
    TY_BARCODE_TYPE get_barcode_type() const override { return BARCODE_DATAMATRIX; }
    size_t get_ascii_barcode_data(unsigned char* buffer, size_t size) const override
    {
        const size_t n = std::min(data_.size(), size - 1);
        std::memcpy(buffer, data_.data(), n);
        buffer[n] = 0;
        return n;
    }
    int32_t get_number_barcode_data_elements_read() const override { return static_cast<int32_t>(data_.size()); }
    TY_BARCODE_COORDINATES get_coordinates() const override { return {}; }
    TY_READ_STATUS get_read_status() const override { return READ_OK; }
    TY_SYMBOL_TYPE get_symbol_type() const override { return static_cast<TY_SYMBOL_TYPE>(8); }

private:
    std::string data_;
};

// The sample script with a value of every kind the setters write, texts
// holding every byte included.
std::unique_ptr<TclInterface> richModel()
{
    auto model = modelOf(std::string(sampleScript()) + "barcode BC1 {\n     result_success 1\n}\n" +
                         "ocr OCR1 {\n     result_success 1\n}\n");
    const std::string bytes = everyByte();
    Symbol symbol(bytes);
    Symbol plain("0123456789");
    model->SetToolBarcodeDataReadParam("BC1", "result_data_read_from_barcode", {&symbol, &plain});
    model->SetToolBarcodeTypeParam("BC1", "result_barcode_type", {&symbol});
    model->SetStringCharData("BC1", "param_match_string", bytes.c_str());
    model->SetToolResultStringIntoArray("OCR1", "result_ocr_string", bytes.c_str());
    model->SetOcrCharData("OCR1", "result_characters", {OcrCharData{'{', 1, 2, 3, 4, 5, 6, 7}});
    model->SetToolRegionParam("Blob1", "param_roi", Tcl_Region{});
    std::list<Tcl_Region> masks{Tcl_Region{}, Tcl_Region{}};
    model->SetToolMasksParam("Blob1", "param_masks", &masks);
    std::list<Point> points{Point{10.7, 20.3}};
    model->SetColorProbeParam("Blob1", "param_color_probes", &points, {ColorProbe{}});
    model->SetToolResultFloat7Digits("Blob1", "result_average", 3.0f);
    TestCondition text;
    text.name = "result_data_read_from_barcode";
    text.enabled = 1;
    text.kind = TEST_CONDITION_TEXT;
    text.first.text = bytes.c_str();
    text.second.text = nullptr;
    model->SetTestToolCondition("Test1", "param_input2", &text);
    TestCondition chars;
    chars.name = "result_first_char";
    chars.enabled = 1;
    chars.kind = TEST_CONDITION_CHARACTER;
    chars.first.character = '}';
    chars.second.character = ' ';
    model->SetTestToolCondition("Test1", "param_input2", &chars);
    TestCondition plainCondition;
    plainCondition.name = "result_average";
    plainCondition.first.value = 0;
    plainCondition.second.value = 100;
    model->SetTestToolCondition("Test1", "param_input1", &plainCondition);
    return model;
}

// Runs the Tcl program over the script file and its block files.
std::string runTcl(const TempFolder& folder, const std::string& program)
{
    return tclsh_runner::runTclScript("set dir {" + folder.path() + "}\n" + program);
}


TEST(ScriptPeerTest, TclReadsEveryBlockAndTheWholeScript)
{
    if (!tclsh_runner::tclshAvailable()) {
        GTEST_SKIP() << "tclsh8.6 is not installed";
    }
    auto model = richModel();
    const std::string text = textOf(*model);
    TempFolder folder;
    writeFile(folder.file("Inspect.tcl"), text);
    const Flat flat = flatOf(*model);
    for (size_t i = 0; i < flat.blocks.size(); ++i) {
        std::string block;
        for (const std::string& line : flat.blocks[i]) {
            block += line;
        }
        char name[32];
        std::snprintf(name, sizeof name, "block%03zu", i);
        writeFile(folder.file(name), block);
    }
    const std::string output = runTcl(folder, R"TCL(
proc slurp {path} {
    set f [open $path rb]
    set text [read $f]
    close $f
    return $text
}
puts "file [info complete [slurp [file join $dir Inspect.tcl]]]"
set words {camera trigger inspmgr blob test barcode ocr}
foreach path [lsort [glob -directory $dir block*]] {
    set block [slurp $path]
    puts "block [info complete $block]"
    if {[lindex $block 0] in $words} {
        set body [lindex $block 2]
        puts "body [lindex $block 1] [expr {[llength $body] % 2}] [dict size $body]"
        set tools([lindex $block 1]) $body
    }
}
proc hex {text} { binary encode hex [encoding convertto iso8859-1 $text] }
set data [dict get $tools(BC1) result_data_read_from_barcode]
puts "data [hex [lindex [lindex $data 0] 0]]"
puts "data [hex [lindex [lindex $data 1] 0]]"
puts "match [hex [lindex [dict get $tools(BC1) param_match_string] 0]]"
puts "ocr [hex [lindex [lindex [dict get $tools(OCR1) result_ocr_string] 0] 0]]"
puts "char [hex [lindex [lindex [dict get $tools(OCR1) result_characters] 0] 0]]"
set conditions [dict get $tools(Test1) param_condition_list2]
puts "compare [hex [lindex [dict get $conditions result_data_read_from_barcode] 2]]"
set first [dict get $conditions result_first_char]
puts "chars [llength $first] [hex [lindex $first 2]] [hex [lindex $first 3]]"
puts "plain [llength [dict get [dict get $tools(Test1) param_condition1] result_average]]"
puts "probes [llength [dict get $tools(Blob1) param_color_probes]]"
)TCL");
    std::istringstream lines(output);
    std::string line;
    int blocks = 0;
    int bodies = 0;
    std::map<std::string, std::vector<std::string>> values;
    while (std::getline(lines, line)) {
        const std::string word = line.substr(0, line.find(' '));
        const std::string rest = line.substr(line.find(' ') + 1);
        if (word == "block") {
            ++blocks;
            EXPECT_EQ(rest, "1") << "a block that Tcl finds incomplete";
        } else if (word == "body") {
            ++bodies;
            EXPECT_EQ(rest.substr(rest.find(' ') + 1, 2), "0 ") << line;  // key, value pairs
        } else {
            values[word].push_back(rest);
        }
    }
    EXPECT_EQ(blocks, static_cast<int>(flat.blocks.size())) << output;
    EXPECT_EQ(bodies, 7) << output;
    const std::string all = hexOf(everyByte());
    EXPECT_EQ(values["file"], std::vector<std::string>{"1"});
    EXPECT_EQ(values["data"], (std::vector<std::string>{all, hexOf("0123456789")}));
    EXPECT_EQ(values["match"], std::vector<std::string>{all});
    EXPECT_EQ(values["ocr"], std::vector<std::string>{all});
    EXPECT_EQ(values["char"], std::vector<std::string>{hexOf("{")});
    EXPECT_EQ(values["compare"], std::vector<std::string>{all});
    EXPECT_EQ(values["chars"], std::vector<std::string>{"5 " + hexOf("}") + " " + hexOf(" ")}) << output;
    EXPECT_EQ(values["plain"], std::vector<std::string>{"7"});
    EXPECT_EQ(values["probes"], std::vector<std::string>{"1"});
}

TEST(ScriptPeerTest, PythonDecodesTheFlatForm)
{
    if (!storagetest::toolAvailable("python3")) {
        GTEST_SKIP() << "python3 is not installed";
    }
    const std::string decoder = std::string(LMSX_SOURCE_DIR) + "/firmware/script/tests/flat_form.py";
    TempFolder folder;
    auto decode = [&](const std::string& bytes) {
        writeFile(folder.file("flat.bin"), bytes);
        return storagetest::runCommand("python3 " + storagetest::shellQuote(decoder) + " " +
                                       storagetest::shellQuote(folder.file("flat.bin")));
    };

    // The 18 bytes of the example: one definition (type 2, B), one block of one line.
    TclInterface example;
    const unsigned char bytes[] = {0, 0, 0, 1, 0, 0, 0, 1, 2, 'B', 0, 0, 0, 0, 1, 'x', '\n', 0};
    ASSERT_NE(example.deserialize(reinterpret_cast<const char*>(bytes), sizeof bytes), nullptr);
    int32_t length = 0;
    std::unique_ptr<char[]> flat(example.serialize(length));
    EXPECT_EQ(decode(std::string(flat.get(), static_cast<size_t>(length))),
              "def 2 " + hexOf("B") + "\nblock 1\nline " + hexOf("x\n") + "\n");

    // The sample script: the definitions the model lists and, line by line, the text it writes.
    auto model = richModel();
    const std::string text = textOf(*model);
    flat.reset(model->serialize(length));
    std::istringstream lines(decode(std::string(flat.get(), static_cast<size_t>(length))));
    std::string line;
    std::string joined;
    std::vector<std::string> defs;
    size_t blocks = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("def ", 0) == 0) {
            defs.push_back(line);
        } else if (line.rfind("block ", 0) == 0) {
            ++blocks;
        } else if (line.rfind("line ", 0) == 0) {
            joined += line.substr(5);
        } else {
            ADD_FAILURE() << line;
        }
    }
    std::vector<std::string> expected;
    for (const Tooldef& def : model->GetToolDefs()) {
        expected.push_back("def " + std::to_string(def.type) + " " + hexOf(def.name));
    }
    EXPECT_EQ(defs, expected);
    EXPECT_EQ(blocks, flatOf(*model).blocks.size());
    EXPECT_EQ(joined, hexOf(text));
}

}  // namespace script_peer_test
