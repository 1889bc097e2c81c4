// Inspection scripts, which arrive from outside in uploaded and restored
// inspections. The input is read as a script buffer and as a script file;
// what was read whole must write, read again and write to the same text,
// survive its flat form, and take lookups and edits on every tool it names.
// A read that was not whole must give back every byte it did not read.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "FuzzHarness.h"
#include "script/TclInterface.h"
#include "vxworks/console.h"

using namespace lmsx;

namespace {

std::string written(TclScriptModel& model)
{
    int32_t length = 0;
    std::unique_ptr<char[]> text(model.Out2Buffer(length));
    fuzz::check(text != nullptr, "a model writes");
    return std::string(text.get(), static_cast<size_t>(length));
}

// A written script read again as a file (whose blank lines stay lines).
void reread(TclInterface& model, const std::string& text)
{
    FILE* stream = fuzz::openBytes(text);
    fuzz::check(stream != nullptr, "a stream over the text");
    model.ProcessFile(stream);
    std::fclose(stream);
}

void checkFlatForm(TclScriptModel& model)
{
    int32_t length = 0;
    std::unique_ptr<char[]> flat(model.serialize(length));
    fuzz::check(flat != nullptr, "a model flattens");
    TclScriptModel copy;
    fuzz::check(copy.deserialize(flat.get(), static_cast<size_t>(length)) != nullptr, "its flat form reads");
    int32_t again = 0;
    std::unique_ptr<char[]> flatAgain(copy.serialize(again));
    fuzz::check(again == length && std::memcmp(flat.get(), flatAgain.get(), static_cast<size_t>(length)) == 0,
                "the flat form rebuilds the same model");
}

void checkModel(TclInterface& model)
{
    checkFlatForm(model);
    const std::string text = written(model);
    if (model.ReadFailed()) {
        return;
    }
    TclInterface again;
    reread(again, text);
    fuzz::check(!again.ReadFailed(), "a written script reads whole");
    fuzz::check(written(again) == text, "a written script reads back to the same text");

    // Lookups and edits on every tool keep the script readable; an edit
    // that would not is refused and changes nothing.
    const ToolDefList defs = model.GetToolDefs();
    for (const Tooldef& def : defs) {
        int32_t value = 0;
        char word[64];
        std::vector<const char*> items;
        model.GetToolIntParam(def.name, "result_success", value);
        model.GetToolCharParam(def.name, "param_image_pattern", word, sizeof word);
        model.GetToolCharParam(def.name, "result_areas", items);
        model.SetToolIntParam(def.name, "result_success", 1);
        model.SetToolAnglesParam(def.name, "result_match_angles", {GEO_MATCH_POINT{1, 2, 3, 4, 5, 0, 6, 7, 0}});
        TestCondition condition;
        condition.name = "result_success";
        condition.kind = TEST_CONDITION_TEXT;
        condition.first.text = "a}b";
        const std::string before = written(model);
        if (!model.SetTestToolCondition(def.name, "param_input1", &condition)) {
            fuzz::check(written(model) == before, "a refused condition edit leaves the script");
        }
    }
    TclInterface edited;
    reread(edited, written(model));
    fuzz::check(!edited.ReadFailed(), "an edited script reads whole");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ConsoleCapture quiet;
    const std::string bytes = fuzz::bytesOf(data, size);

    TclInterface buffer;
    buffer.ProcessMemBuffer(bytes.c_str());
    checkModel(buffer);

    TclInterface file;
    FILE* stream = fuzz::openBytes(bytes);
    if (stream != nullptr) {
        file.ProcessFile(stream);
        std::fclose(stream);
        std::string kept = bytes;
        kept.erase(std::remove(kept.begin(), kept.end(), '\0'), kept.end());
        if (file.ReadFailed()) {
            // What was not read is kept: no byte of the input is lost but carriage returns.
            std::string text = written(file);
            std::string expected = kept;
            std::erase(text, '\r');
            std::erase(expected, '\r');
            std::erase(text, ' ');
            std::erase(expected, ' ');
            fuzz::check(text == expected, "a failed read keeps every byte");
        }
        checkModel(file);
    }
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    ConsoleCapture quiet;
    TclInterface model;
    model.ProcessMemBuffer("# Line 3\n"
                           "package require tool\n"
                           "camera thecamera {\n"
                           "param_fov_region {rectangle 0 0 639 479 0.00 0.00 0.00} \n"
                           "param_exposure 120\n"
                           "}\n"
                           "blob Blob1 {\n"
                           "result_success 1\n"
                           "}\n"
                           "test Test1 {\n"
                           "param_input1 Blob1\n"
                           "}\n"
                           "while {1} {\n"
                           "thecamera snap\n"
                           "Blob1 run\n"
                           "}\n");
    seeds.add("plain.tcl", written(model));

    model.SetBlobToolArrayParam("Blob1", "result_areas", {TY_BLOB_DATA{}, TY_BLOB_DATA{}});
    model.SetStringCharData("Blob1", "param_label", "say \"hi\" {x} $y [z]\n");
    std::list<Point> points{Point{10.5, 20}};
    ColorProbe probe{};
    model.SetColorProbeParam("Blob1", "param_color_probes", &points, {probe});
    TestCondition numeric;
    numeric.name = "result_success";
    numeric.kind = TEST_CONDITION_NUMERIC;
    model.SetTestToolCondition("Test1", "param_input1", &numeric);
    TestCondition text;
    text.name = "result_text";
    text.kind = TEST_CONDITION_TEXT;
    text.first.text = "\x01\xff{}";
    model.SetTestToolCondition("Test1", "param_input1", &text);
    TestCondition plain;
    plain.name = "result_average";
    model.SetTestToolCondition("Test1", "param_input2", &plain);
    const std::string edited = written(model);
    seeds.add("edited.tcl", edited);

    std::string crlf;
    for (char c : edited) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    seeds.add("crlf.tcl", crlf);
    seeds.add("unmatched.tcl", edited + "}\nset after 1\n");
    seeds.add("unclosed.tcl", edited + "blob Blob2 {\nresult_success 1\n");
    // A quote inside a braced list: read whole, but no condition edit keeps it readable.
    seeds.add("quote-in-condition-list.tcl", "test T{\nparam_condition_list1 { \"\n#}}");
    // What Tcl reads otherwise than by counting every brace on every line.
    seeds.add("tcl-reading.tcl", "set v a\\{b\n"
                                 "\t# }\n"
                                 "# a\rblob Hidden {\n"
                                 "# b \\\nblob Hidden {\n"
                                 "set w 1 ;# }\n"
                                 "set q \"first\n\t  second\"\n"
                                 "set c x \\\n\n"
                                 "blob Blob1 {result_success 1}\n"
                                 "test Test1 {\n"
                                 "     param_input1 Blob1\n"
                                 "     result_text \"one\n  two\"\n"
                                 "     result_areas {\n"
                                 "          1}}\n"
                                 "while {1} {\n"
                                 "     # {\n"
                                 "\t# }\n"
                                 "     Blob1 run\n"
                                 "}\n");
}
