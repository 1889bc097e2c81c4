#pragma once
// Write-back cases checked by Debian's tclsh8.6: each case writes one
// tool's records into a script whose tool block holds a set of key lines
// (each with the value OLD), and tclsh reads the written script back
// (writeback_check.tcl): it must be complete, the block must hold exactly
// the keys it held before, and each checked key must hold its value as Tcl
// reads it. The console output of each write is compared too.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../../script/tests/TclshRunner.h"
#include "inspection/InspectionData.h"
#include "inspection/InspectionScript.h"
#include "script/TclInterface.h"
#include "vxworks/console.h"

namespace lmsx::writeback_test {

inline constexpr const char* kOld = "OLD";
inline constexpr const char* kTool = "Tool1";

struct Check {
    std::string kind;  // value, quoted, element<i> or absent
    std::string key;
    std::string value;
};

inline Check value(const std::string& key, const std::string& expected) { return {"value", key, expected}; }
inline Check old(const std::string& key) { return {"value", key, kOld}; }
inline Check absent(const std::string& key) { return {"absent", key, ""}; }
// A value written as one quoted word (key {"escaped text"}).
inline Check quoted(const std::string& key, const std::string& text) { return {"quoted", key, text}; }
// Element i of a list of quoted words.
inline Check quotedElement(const std::string& key, int i, const std::string& text)
{
    return {"element" + std::to_string(i), key, text};
}

struct WriteBackCase {
    using Write = std::function<void(InspectionScript&, const char* tool)>;
    using Preset = std::vector<std::pair<std::string, std::string>>;

    WriteBackCase(std::string caseLabel, std::string toolWord, std::vector<std::string> keyLines, Write writer,
                  std::vector<Check> checkList, std::string printed = {}, Preset presetLines = {})
        : label(std::move(caseLabel)),
          word(std::move(toolWord)),
          keys(std::move(keyLines)),
          write(std::move(writer)),
          checks(std::move(checkList)),
          console(std::move(printed)),
          preset(std::move(presetLines))
    {
    }

    std::string label;  // one word
    std::string word;   // the tool word of the block
    std::vector<std::string> keys;
    Write write;
    std::vector<Check> checks;
    std::string console;  // what the write prints
    // Further lines of the block: a key and its value as written (braced
    // blocks may span lines).
    Preset preset;
};

// Every key checked: the same value for each.
inline std::vector<Check> allOld(const std::vector<std::string>& keys)
{
    std::vector<Check> checks;
    for (const std::string& key : keys) {
        checks.push_back(old(key));
    }
    return checks;
}

// A snapshot block of copies of the records, and the writer that takes it.
class Records {
public:
    using Writer = void (InspectionScript::*)(const char*, TY_TOOL_DATA_UNION);

    template <class T>
    Records& parameters(T record)
    {
        return adopt(ToolDataBlock::PARAMETERS, std::move(record));
    }
    template <class T>
    Records& results(T record)
    {
        return adopt(ToolDataBlock::RESULTS, std::move(record));
    }
    template <class T>
    Records& statistics(T record)
    {
        return adopt(ToolDataBlock::STATISTICS, std::move(record));
    }
    std::function<void(InspectionScript&, const char*)> into(Writer writer) const
    {
        return writes([writer](InspectionScript& script, const char* tool, TY_TOOL_DATA_UNION data) {
            (script.*writer)(tool, data);
        });
    }
    // A writer that takes more than the block.
    template <class Write>
    std::function<void(InspectionScript&, const char*)> writes(Write write) const
    {
        std::shared_ptr<ToolDataBlock> block = m_block;
        return [block, write](InspectionScript& script, const char* tool) {
            write(script, tool, TY_TOOL_DATA_UNION{block.get()});
        };
    }

private:
    template <class T>
    Records& adopt(ToolDataBlock::Part part, T record)
    {
        m_block->adopt(part, std::make_unique<T>(std::move(record)));
        return *this;
    }

    std::shared_ptr<ToolDataBlock> m_block = std::make_shared<ToolDataBlock>();
};

inline std::vector<Check> join(std::vector<Check> a, const std::vector<Check>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::string hexOf(const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : text) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

inline std::string toolScript(const WriteBackCase& c)
{
    std::string text = c.word + " " + kTool + " {\n";
    for (const std::string& key : c.keys) {
        text += "     " + key + " " + kOld + "\n";
    }
    for (const auto& [key, written] : c.preset) {
        text += "     " + key + " " + written + "\n";
    }
    return text + "}\n";
}

// Writes one case and gives the written script; the console output is checked.
inline std::string writtenScript(const WriteBackCase& c)
{
    InspectionScript script("/RamDisk0/Inspect.tcl");
    script.GetTclInterface()->ProcessMemBuffer(toolScript(c).c_str());
    {
        ConsoleCapture console;
        c.write(script, kTool);
        EXPECT_EQ(console.text(), c.console) << c.label;
    }
    int32_t length = 0;
    char* buffer = nullptr;
    script.Out2Buffer(length, &buffer);
    std::string text(buffer != nullptr ? buffer : "", buffer != nullptr ? static_cast<size_t>(length) : 0);
    TclValueTexts::DeleteString(buffer);
    return text;
}

inline std::string caseLine(const WriteBackCase& c, const std::string& text)
{
    std::string keys;
    for (const std::string& key : c.keys) {
        keys += key + " ";
    }
    for (const auto& preset : c.preset) {
        keys += preset.first + " ";
    }
    std::string line = c.label + " {" + hexOf(text) + "} {" + hexOf(kTool) + "} {" + hexOf(keys) + "} {";
    for (const Check& check : c.checks) {
        line += " {" + check.kind + " {" + hexOf(check.key) + "} {" + hexOf(check.value) + "}}";
    }
    return line + "}\n";
}

// Writes every case and has tclsh8.6 check all of them in one run.
inline void runWriteBackCases(const std::vector<WriteBackCase>& cases)
{
    ASSERT_TRUE(tclsh_runner::tclshAvailable()) << "tclsh8.6 is needed";
    char path[] = "/tmp/lmsx-writeback-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (const WriteBackCase& c : cases) {
            out << caseLine(c, writtenScript(c));
        }
    }
    int exitCode = -1;
    const std::string report = tclsh_runner::runTclProgram(
        std::string(LMSX_SOURCE_DIR) + "/firmware/inspection/tests/writeback_check.tcl", {path}, &exitCode);
    unlink(path);
    EXPECT_EQ(exitCode, 0) << report;
    std::string expected;
    for (const WriteBackCase& c : cases) {
        expected += "ok " + c.label + "\n";
    }
    EXPECT_EQ(report, expected);
}

}  // namespace lmsx::writeback_test
