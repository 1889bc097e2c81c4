#pragma once
// Test support: runs an output item against the expectations of its python3
// peer script (peers/<item>.py, see peers/result_items.py for the record
// format). The script gives each case's directives and values and the bytes
// and console lines expected in every mode; the test builds the item from
// the case, runs it in each mode and compares.
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/tests/StorageTestSupport.h"
#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolData.h"
#include "tools/output/CommToolDataFormat.h"
#include "tools/output/tests/OutputTestSupport.h"
#include "tools/output/tests/PeerScript.h"
#include "tools/output/tests/PlcTableFixture.h"
#include "vxworks/console.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx {
namespace item_peer {

struct PeerDirective {
    int type = 0;
    int id = 0;
    int location = 0;
    int count = 0;
    int length = 0;
    std::string text;
};

struct PeerCase {
    std::string name;
    std::vector<PeerDirective> directives;
    std::map<std::string, std::string> values;
    std::map<std::string, std::string> expected;  // "out:MODE", "console:MODE"

    const std::string& value(const std::string& key) const
    {
        static const std::string missing;
        auto found = values.find(key);
        return found != values.end() ? found->second : missing;
    }
    int intValue(const std::string& key) const { return std::stoi(value(key)); }
    float floatValue(const std::string& key) const { return std::stof(value(key)); }
    double doubleValue(const std::string& key) const { return std::stod(value(key)); }
    bool has(const std::string& key) const { return values.count(key) != 0; }
};

inline void parseSetup(const std::string& setup, PeerCase& c)
{
    std::istringstream lines(setup);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "directive") {
            PeerDirective d;
            words >> d.type >> d.id >> d.location >> d.count >> d.length;
            words.get();  // the blank before a text
            std::getline(words, d.text);
            c.directives.push_back(d);
        } else if (kind == "set") {
            std::string key;
            words >> key;
            words.get();
            std::getline(words, c.values[key]);
        }
    }
}

// Every case of the script; fails the test when the script cannot run.
inline std::vector<PeerCase> loadPeerCases(const char* script)
{
    int status = -1;
    const std::string stream = peer_script::run(script, "", &status);
    EXPECT_EQ(0, status) << script;
    std::vector<PeerCase> cases;
    size_t at = 0;
    while (at < stream.size()) {
        const size_t end = stream.find('\n', at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "truncated peer output";
            break;
        }
        std::istringstream head(stream.substr(at, end - at));
        std::string key;
        size_t length = 0;
        head >> key >> length;
        const std::string data = stream.substr(end + 1, length);
        at = end + 1 + length;
        if (key == "case") {
            cases.push_back(PeerCase{});
            cases.back().name = data;
        } else if (!cases.empty() && key == "setup") {
            parseSetup(data, cases.back());
        } else if (!cases.empty()) {
            cases.back().expected[key] = data;
        }
    }
    return cases;
}

inline void addPeerDirectives(CommToolData& item, const PeerCase& c)
{
    for (const PeerDirective& d : c.directives) {
        if (d.type == COMM_TOOL_EOL) {
            item.add_tool_data_eol();
        } else {
            item.AddDirective(static_cast<TY_COMM_TOOL_TOOL_DATA_ID>(d.id),
                              static_cast<CommToolResultType>(d.type), d.location, d.count,
                              d.length, d.text.c_str());
        }
    }
}

// An item built for one case, with what it reads (the tool or its records).
class PeerSubject {
public:
    virtual ~PeerSubject() = default;
    virtual CommToolData& item() = 0;
};
using PeerSubjectMaker = std::function<std::unique_ptr<PeerSubject>(const PeerCase&)>;

struct PeerOutcome {
    std::string out;
    std::string console;
};

inline PeerOutcome runPeerMode(CommToolData& item, const std::string& mode)
{
    PeerOutcome outcome;
    ConsoleCapture console;
    if (mode == "plc" || mode == "plc-swapped") {
        PlcTableFixture table;
        table.format = mode == "plc" ? 0 : 1;
        table.protocol = mode == "plc" ? 0 : 1;
        item.StorePlcData();
        outcome.out.assign(reinterpret_cast<const char*>(table.bytes()),
                           4 * CommToolData::PLC_WORDS);
    } else {
        CommToolDataFormat format;
        format.set_eol_string(EOL_CR_LF);
        format.set_delimiter_string(",");
        format.set_labels_enabled_flag(mode != "ascii");
        format.set_rcc_enabled_flag(mode == "rcc");
        CommToolBuffer buffer(CommToolBuffer::DEFAULT_CAPACITY);
        item.add2buffer(&buffer, &format);
        outcome.out = output_test::bufferBytes(buffer);
    }
    outcome.console = console.text();
    return outcome;
}

// Tables are told apart by their differing registers.
inline void expectSameOutput(const std::string& expected, const std::string& actual,
                             const std::string& mode)
{
    if (mode.rfind("plc", 0) != 0 || expected.size() != actual.size()) {
        EXPECT_EQ(expected, actual);
        return;
    }
    EXPECT_EQ(plcRegisterDifferences(plcRegistersOfBytes(expected), plcRegistersOfBytes(actual)), "");
}

// Each case in each mode, on a fresh item.
inline void expectPeerCases(const char* script, const PeerSubjectMaker& make)
{
    if (!storagetest::toolAvailable("python3")) {
        GTEST_SKIP() << "python3 missing";
    }
    const std::vector<PeerCase> cases = loadPeerCases(script);
    EXPECT_FALSE(cases.empty());
    for (const PeerCase& c : cases) {
        for (const char* mode : {"ascii", "labels", "rcc", "plc", "plc-swapped"}) {
            SCOPED_TRACE(c.name + " / " + mode);
            std::unique_ptr<PeerSubject> subject = make(c);
            addPeerDirectives(subject->item(), c);
            const PeerOutcome outcome = runPeerMode(subject->item(), mode);
            expectSameOutput(c.expected.at(std::string("out:") + mode), outcome.out, mode);
            EXPECT_EQ(c.expected.at(std::string("console:") + mode), outcome.console);
        }
    }
}

template <class Subject>
void expectPeerCasesOf(const char* scriptFile)
{
    expectPeerCases(scriptFile,
                    [](const PeerCase& c) { return std::make_unique<Subject>(c); });
}

// Items and tools read the camera file's settings: each test has its own data root.
class ItemPeerTest : public testing::Test {
protected:
    TempDataRoot root_;
};

// The tools expose their records read-only; tests fill them as a run would.
template <class Record>
Record& writable(const Record* record)
{
    return *const_cast<Record*>(record);
}

// The execution time minimum and maximum of a statistics record.
template <class Stats>
void fillTimeStats(Stats& stats, const PeerCase& c)
{
    stats.exec_time_min = c.doubleValue("time_min");
    stats.exec_time_max = c.doubleValue("time_max");
}

}  // namespace item_peer
}  // namespace lmsx
