// Setter calls on generated valid scripts, checked with Debian's tclsh8.6:
// the model reads each script whole, and after every call the written
// script means to Tcl what it meant before, with the key set in the tool it
// was set on (script_meaning.tcl).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ScriptTestSupport.h"
#include "TclshRunner.h"
#include "script/TclInterface.h"
#include "script/ToolResults.h"

using namespace lmsx;
using namespace script_test_support;

namespace script_edit_peer_test {

struct GeneratedTool {
    int type = 0;
    std::string name;
    std::vector<std::string> keys;
};

struct GeneratedScript {
    std::string text;
    std::vector<GeneratedTool> tools;
};

// Valid Tcl of the kinds that inspection scripts hold or that the PC program
// and hand edits may leave in them: comments holding braces (indented by
// blanks or tabs, continued by a backslash, holding a lone carriage
// return), escaped braces, quoted words over several lines, continued lines
// and a blank line after a continuation, values that close on the line that
// closes their tool, and tools on one line. Seeded: every run makes the same
// scripts. No comment stands right before a tool, whose block it would open.
class ScriptGenerator {
public:
    explicit ScriptGenerator(uint32_t seed) : m_random(seed) {}

    GeneratedScript script()
    {
        GeneratedScript script;
        const uint32_t tools = 3 + below(4);
        for (uint32_t i = 0; i < tools; ++i) {
            while (percent(60)) {
                script.text += percent(40) ? comment() + statement() : statement();
            }
            GeneratedTool tool;
            tool.type = static_cast<int>(below(TOOLTYPE_COUNT));
            tool.name = "Tool" + std::to_string(i);
            script.text += percent(12) ? oneLineTool(tool) : toolBlock(tool);
            script.tools.push_back(tool);
        }
        script.text += loop(script.tools);
        if (percent(30)) {
            script.text += comment();
        }
        return script;
    }

    uint32_t below(uint32_t n) { return static_cast<uint32_t>(m_random() % n); }
    bool percent(uint32_t p) { return below(100) < p; }

private:
    template <size_t N>
    std::string oneOf(const char* const (&choices)[N])
    {
        return choices[below(N)];
    }

    std::string indent()
    {
        static const char* const kinds[] = {"", "     ", "\t", "  \t", "\t\t", " "};
        return oneOf(kinds);
    }

    std::string comment()
    {
        static const char* const texts[] = {" note", " {", " }", " }} {", " a\\{b", " x {y", " end"};
        static const char* const continued[] = {"blob Hidden {", "}", "set hidden {"};
        std::string text = indent() + "#" + oneOf(texts);
        if (percent(25)) {
            text += "\rblob Hidden {";  // Tcl takes a lone carriage return for a blank
        }
        if (percent(25)) {
            text += " \\\n" + indent() + oneOf(continued);
        }
        return text + "\n";
    }

    std::string statement()
    {
        static const char* const escaped[] = {"a\\{b", "x\\}", "\\{\\}", "{x \\} y}", "\"p \\} q\""};
        switch (below(6)) {
        case 0:
            return indent() + "set v " + oneOf(escaped) + "\n";
        case 1:
            return "set v \"~first\n" + indent() + "second\n" + indent() + "third\"\n";
        case 2:
            return "set v one \\\n" + indent() + "two\n";
        case 3:
            return "set v x \\\n\n";
        case 4:
            return "set v {a b} ;# }\n";
        default:
            return "package require tool\n";
        }
    }

    std::string value()
    {
        static const char* const words[] = {"a\\}b", "\\{x", "{a \\} b}", "{c\\\\}", "{x\\{}", "{1 2 3}",
                                            "{rectangle 0 0 9 9 0.00 0.00 0.00}", "\"~one \\} two\""};
        switch (below(5)) {
        case 0:
            return std::to_string(below(1000));
        case 1:
            return oneOf(words);
        case 2:
            return "\"~first\n" + indent() + "second\"";
        case 3:
            return "{\n" + indent() + "1\n" + indent() + "{2 3}" + (percent(50) ? "}" : "\n" + indent() + "}");
        default:
            return "{1 {2 3}}";
        }
    }

    std::string toolBlock(GeneratedTool& tool)
    {
        std::string text = std::string(tooltypes[tool.type]) + " " + tool.name + " {\n";
        const uint32_t keys = 1 + below(5);
        for (uint32_t k = 0; k < keys; ++k) {
            tool.keys.push_back((percent(50) ? "param_k" : "result_k") + std::to_string(k));
            text += indent() + tool.keys.back() + " " + value();
            if (k + 1 == keys && percent(30)) {
                return text + "}\n";  // the last value closes the tool too
            }
            text += "\n";
        }
        return text + indent() + "}\n";
    }

    std::string oneLineTool(GeneratedTool& tool)
    {
        tool.keys = {"param_k0", "result_k1"};
        return std::string(tooltypes[tool.type]) + " " + tool.name + " {param_k0 " + std::to_string(below(9)) +
               " result_k1 {1 2}}\n";
    }

    std::string loop(const std::vector<GeneratedTool>& tools)
    {
        std::string text = "while {1} {\n";
        const size_t open = below(static_cast<uint32_t>(tools.size()));
        for (size_t i = 0; i < tools.size(); ++i) {
            // Tcl counts the braces of comments inside a braced body, so they come in pairs.
            text += i == open ? indent() + "# {\n" : "";
            text += indent() + tools[i].name + " run\n";
        }
        return text + indent() + "# }\n}\n";
    }

    std::mt19937 m_random;
};

using Setter = std::function<bool(TclInterface&, const char* tool, const char* key)>;

// The setters whose lines differ in kind: a word, a number, an escaped
// quoted text, a region, a list block closed at depth 0 and one closed at depth 1.
std::vector<Setter> setters()
{
    return {
        [](TclInterface& m, const char* t, const char* k) { return m.SetToolIntParam(t, k, 42); },
        [](TclInterface& m, const char* t, const char* k) { return m.SetToolCharParam(t, k, "word"); },
        [](TclInterface& m, const char* t, const char* k) {
            return m.SetStringCharData(t, k, "say \"hi\" {x} \\ $y [z]\n}");
        },
        [](TclInterface& m, const char* t, const char* k) { return m.SetToolRegionParam(t, k, Tcl_Region{}); },
        [](TclInterface& m, const char* t, const char* k) {
            return m.SetToolCharParam(t, k, std::vector<const char*>{"1", "2 3", "{4 5}"});
        },
        [](TclInterface& m, const char* t, const char* k) {
            return m.SetToolPointsParam(t, k, std::vector<NGC_POINT_F>{{0, 1, 2, 3}, {0, 4, 5, 6}});
        },
    };
}

std::unique_ptr<TclInterface> readScript(const std::string& text, bool asFile)
{
    if (!asFile) {
        return modelOf(text);
    }
    auto model = std::make_unique<TclInterface>();
    std::string bytes = text;
    FILE* stream = fmemopen(bytes.data(), bytes.size(), "r");
    model->ProcessFile(stream);
    std::fclose(stream);
    return model;
}

struct Record {
    std::string before;
    std::string after;
    std::string reference;  // empty for no edit
    std::string tool;
    std::string key;
};

std::string recordLine(size_t label, const Record& r)
{
    auto hex = [](const std::string& text) { return text.empty() ? std::string("-") : hexOf(text); };
    return std::to_string(label) + " " + hex(r.before) + " " + hex(r.after) + " " + hex(r.reference) + " " +
           hex(r.tool) + " " + hex(r.key) + "\n";
}

TEST(ScriptEditPeerTest, SettersOnGeneratedScriptsKeepTheirMeaningToTcl)
{
    if (!tclsh_runner::tclshAvailable()) {
        GTEST_SKIP() << "tclsh8.6 is not installed";
    }
    ScriptGenerator generator(20240611);
    const std::vector<Setter> all = setters();
    std::vector<Record> records;
    int unread = 0;
    for (int s = 0; s < 64; ++s) {
        const GeneratedScript script = generator.script();
        auto model = readScript(script.text, s % 2 == 1);
        std::vector<std::string> defs;
        std::vector<std::string> wanted;
        for (const Tooldef& def : model->GetToolDefs()) {
            defs.push_back(std::to_string(def.type) + ":" + def.name);
        }
        for (const GeneratedTool& tool : script.tools) {
            wanted.push_back(std::to_string(tool.type) + ":" + tool.name);
        }
        EXPECT_EQ(defs, wanted) << script.text;
        if (model->ReadFailed()) {
            ADD_FAILURE() << "not read whole:\n" << script.text;
            ++unread;
            continue;
        }
        records.push_back({script.text, textOf(*model), {}, {}, {}});
        for (int e = 0; e < 20; ++e) {
            const GeneratedTool& tool = script.tools[generator.below(static_cast<uint32_t>(script.tools.size()))];
            const std::string key = generator.percent(60)
                                        ? tool.keys[generator.below(static_cast<uint32_t>(tool.keys.size()))]
                                        : "result_new" + std::to_string(generator.below(4));
            const Setter& setter = all[generator.below(static_cast<uint32_t>(all.size()))];
            Record record{textOf(*model), {}, {}, tool.name, key};
            EXPECT_TRUE(setter(*model, tool.name.c_str(), key.c_str())) << tool.name << " " << key;
            record.after = textOf(*model);
            auto reference = modelOf("blob Ref {\n}\n");
            setter(*reference, "Ref", key.c_str());
            record.reference = textOf(*reference);
            records.push_back(record);
        }
    }
    ASSERT_LT(unread, 8) << "too few scripts read to go on";

    TempFolder folder;
    std::string lines;
    for (size_t i = 0; i < records.size(); ++i) {
        lines += recordLine(i, records[i]);
    }
    writeFile(folder.file("records"), lines);
    std::vector<std::string> arguments{folder.file("records")};
    for (int type = 0; type < TOOLTYPE_COUNT; ++type) {
        arguments.emplace_back(tooltypes[type]);
    }
    int exitCode = -1;
    const std::string program = std::string(LMSX_SOURCE_DIR) + "/firmware/script/tests/script_meaning.tcl";
    const std::string output = tclsh_runner::runTclProgram(program, arguments, &exitCode);
    ASSERT_EQ(exitCode, 0) << output;

    std::istringstream in(output);
    std::string line;
    size_t ok = 0;
    int shown = 0;
    while (std::getline(in, line)) {
        if (line.rfind("ok ", 0) == 0) {
            ++ok;
        } else if (line.rfind("bad ", 0) == 0) {
            const Record& r = records[std::stoul(line.substr(4))];
            std::string expected;
            std::string actual;
            std::getline(in, expected);
            std::getline(in, actual);
            if (++shown <= 3) {
                ADD_FAILURE() << "setting " << (r.key.empty() ? "nothing" : r.key) << " on " << r.tool
                              << "\n--- before:\n" << r.before << "--- after:\n" << r.after << "--- " << expected
                              << "\n--- " << actual;
            }
        }
    }
    EXPECT_EQ(ok, records.size()) << records.size() - ok << " of " << records.size()
                                  << " scripts written by the model mean something else to Tcl";
}

}  // namespace script_edit_peer_test
