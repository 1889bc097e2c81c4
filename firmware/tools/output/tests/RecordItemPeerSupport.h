#pragma once
// Test support of the record items' peers: a python3 script in peers/
// builds, independently of the C++ code, the expected output of an item for
// a table of result sets in every mode and prints each case in a line
// protocol (see peers/record_item_peer.py). This header runs a script,
// parses its cases, and renders an item in a case's mode: text into a
// buffer, or stores into a PLC table filled with 0xEE first.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ItemPeerSupport.h"
#include "OutputTestSupport.h"
#include "PeerScript.h"
#include "PlcTableFixture.h"
#include "messaging/RwcConverter.h"
#include "messaging/UnitManager.h"
#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolData.h"
#include "tools/output/CommToolDataFormat.h"
#include "vxworks/console.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx {
namespace record_item_peer {

struct PeerConverter {
    int unit = 0;
    float scale = 1.0f;
    bool apply = false;
    int decimals = 6;
};

using item_peer::PeerDirective;

struct PeerCase {
    std::string name;
    PeerConverter conv;
    PeerConverter toolConv;
    bool plc = false;
    std::string delimiter;
    int eolType = 0;
    bool labels = false;
    bool rcc = false;
    int plcFormat = 0;
    int plcProtocol = 0;
    int plcOrder = 0;
    std::map<std::string, std::vector<double>> fields;
    std::map<std::string, std::vector<std::vector<double>>> rows;
    std::vector<PeerDirective> directives;
    std::string expected;  // hex: the text's bytes, or 928 registers of 4 digits

    bool has(const std::string& key) const { return fields.count(key) != 0; }
    // A missing field or index reads 0, so a case lists only what it sets.
    double num(const std::string& key, size_t index = 0) const
    {
        const auto found = fields.find(key);
        return found != fields.end() && index < found->second.size() ? found->second[index] : 0.0;
    }
    float f(const std::string& key, size_t index = 0) const
    {
        return static_cast<float>(num(key, index));
    }
    int32_t i(const std::string& key, size_t index = 0) const
    {
        return static_cast<int32_t>(num(key, index));
    }
    const std::vector<std::vector<double>>& list(const std::string& key) const
    {
        static const std::vector<std::vector<double>> none;
        const auto found = rows.find(key);
        return found != rows.end() ? found->second : none;
    }
};

inline void parsePeerLine(const std::string& line, std::vector<PeerCase>& cases)
{
    std::istringstream in(line);
    std::string key;
    in >> key;
    if (key == "case") {
        cases.emplace_back();
        in >> cases.back().name;
        return;
    }
    if (cases.empty()) {
        return;
    }
    PeerCase& c = cases.back();
    if (key == "conv" || key == "toolconv") {
        PeerConverter& conv = key == "conv" ? c.conv : c.toolConv;
        int apply = 0;
        in >> conv.unit >> conv.scale >> apply >> conv.decimals;
        conv.apply = apply != 0;
    } else if (key == "format") {
        std::string delimiter;
        int labels = 0;
        int rcc = 0;
        in >> delimiter >> c.eolType >> labels >> rcc;
        c.delimiter = delimiter == "-" ? std::string() : peer_script::fromHex(delimiter);
        c.labels = labels != 0;
        c.rcc = rcc != 0;
    } else if (key == "plc") {
        c.plc = true;
        in >> c.plcFormat >> c.plcProtocol >> c.plcOrder;
    } else if (key == "field" || key == "row") {
        std::string name;
        in >> name;
        std::vector<double> values;
        for (double v; in >> v;) {
            values.push_back(v);
        }
        if (key == "field") {
            c.fields[name] = values;
        } else {
            c.rows[name].push_back(values);
        }
    } else if (key == "dir" || key == "name" || key == "eol") {
        PeerDirective d;
        if (key == "dir") {
            in >> d.type >> d.id >> d.location >> d.count >> d.length;
        } else if (key == "name") {
            std::string hex;
            in >> d.location >> d.count >> d.length >> hex;
            d.type = COMM_TOOL_TEXT;
            d.id = TR_PARAM_TOOL_NAME;
            d.text = peer_script::fromHex(hex);
        } else {
            d.type = COMM_TOOL_EOL;
        }
        c.directives.push_back(d);
    } else if (key == "expect") {
        in >> c.expected;
    }
}

// The cases a peer script prints; empty when it fails. The script is bounded
// in time so that a hung interpreter fails the test.
inline std::vector<PeerCase> loadPeerCases(const char* script)
{
    std::vector<PeerCase> cases;
    int status = -1;
    const std::string output = peer_script::run(script, "", &status);
    if (status != 0) {
        return cases;
    }
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        parsePeerLine(line, cases);
    }
    return cases;
}

inline RwcConverter makeConverter(const PeerConverter& peer)
{
    RwcConverter converter;
    converter.setUnit(UnitManager::getInstance()->getUnitByID(static_cast<uint32_t>(peer.unit)));
    converter.setScaling(peer.scale, 1.0f);
    converter.setApplyToOffsetsAndLocations(peer.apply);
    converter.setNumDecimalPlaces(peer.decimals);
    return converter;
}

// What an item produced in a case's mode.
struct PeerRendering {
    std::string text;                 // text modes
    std::vector<uint16_t> registers;  // PLC mode
    std::string console;
};

// The buffer copies the camera file's converter: set it before calling.
inline PeerRendering renderPeerCase(CommToolData& item, const PeerCase& c)
{
    PeerRendering out;
    ConsoleCapture console;
    if (c.plc) {
        PlcTableFixture table;
        table.fill(0xEE);
        table.format = c.plcFormat;
        table.protocol = c.plcProtocol;
        table.lowHigh = c.plcOrder;
        item.StorePlcData();
        out.registers = table.registers();
    } else {
        CommToolDataFormat format;
        format.set_eol_string(static_cast<TY_EOL_TYPE>(c.eolType));
        format.set_delimiter_string(c.delimiter.c_str());
        format.set_labels_enabled_flag(c.labels);
        format.set_rcc_enabled_flag(c.rcc);
        CommToolBuffer buffer(CommToolBuffer::DEFAULT_CAPACITY);
        item.add2buffer(&buffer, &format);
        out.text.assign(buffer.get_buffer_head_ptr(),
                        static_cast<size_t>(buffer.GetNumBytesInBuffer()));
    }
    out.console = console.text();
    return out;
}

// Compares with the peer's bytes; differing registers are listed by location.
inline void expectPeerOutput(const PeerRendering& got, const PeerCase& c)
{
    if (!c.plc) {
        EXPECT_EQ(got.text, peer_script::fromHex(c.expected));
        return;
    }
    ASSERT_EQ(c.expected.size(), 4 * got.registers.size());
    EXPECT_EQ(plcRegisterDifferences(plcRegistersOfHex(c.expected), got.registers), "");
}

// Runs `run` for every case of a peer script, with the camera file's
// converter set to the case's.
template <typename Run>
void forEachPeerCase(const char* script, Run run)
{
    const std::vector<PeerCase> cases = loadPeerCases(script);
    ASSERT_FALSE(cases.empty()) << "the peer script " << script << " failed";
    for (const PeerCase& c : cases) {
        SCOPED_TRACE(c.name);
        output_test::CameraConverterScope camera(makeConverter(c.conv));
        run(c);
    }
}

// Adds the case's directives to a new item, renders it and compares.
inline PeerRendering checkPeerCase(CommToolData& item, const PeerCase& c)
{
    item_peer::PeerCase directives;
    directives.directives = c.directives;
    item_peer::addPeerDirectives(item, directives);
    PeerRendering got = renderPeerCase(item, c);
    expectPeerOutput(got, c);
    return got;
}

// A fresh camera-file object in a temporary data root for each test.
class RecordItemTest : public testing::Test {
protected:
    void SetUp() override { LMSXFileIO::DeleteInstance(); }
    void TearDown() override { LMSXFileIO::DeleteInstance(); }

    TempDataRoot root;
};

// Directives that pass the guarded store's location and count test.
inline int guardedStoreCount(const PeerCase& c)
{
    int n = 0;
    for (const PeerDirective& d : c.directives) {
        n += d.location >= 1 && d.location <= CommToolData::PLC_WORDS && d.count != 0 ? 1 : 0;
    }
    return n;
}

// How often a console line occurs in a text.
inline int countLines(const std::string& text, const std::string& line)
{
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
        ++n;
    }
    return n;
}

// The records of one case, filled by an item's test. The pointers follow
// the case: no results record with "noresults", a statistics record only
// with "stats"; the binding passes no parameter record.
template <typename Results, typename Stats>
struct PeerRecords {
    Results results{};
    Stats stats{};
    const Results* resultsPtr = nullptr;
    const Stats* statsPtr = nullptr;

    std::nullptr_t params() const { return nullptr; }
    void usePointers(const PeerCase& c)
    {
        resultsPtr = c.has("noresults") ? nullptr : &results;
        statsPtr = c.has("stats") ? &stats : nullptr;
    }
};

inline void expectNullResultsLine(const PeerRendering& got, const char* item, bool null);

// An item built on each case's records (Records(c) fills them) checked
// against the peer's output and for its null-results line; `after` gets
// the records, the rendering and the case for checks of its own.
template <typename Item, typename Records, typename After>
void checkRecordItemAgainstPeer(const char* script, const char* className, TOOLTYPE type,
                                After after)
{
    forEachPeerCase(script, [&](const PeerCase& c) {
        Records records(c);
        records.usePointers(c);
        Item item(records.params(), records.resultsPtr, records.statsPtr);
        EXPECT_EQ(item.toolType(), type);
        const PeerRendering got = checkPeerCase(item, c);
        expectNullResultsLine(got, className, c.plc && records.resultsPtr == nullptr);
        after(records, got, c);
    });
}

// A store that met no results record printed its line once; otherwise none.
inline void expectNullResultsLine(const PeerRendering& got, const char* item, bool null)
{
    const std::string line = std::string(item) + "::StorePlcData() - ERROR:  NULL results ptr \n";
    EXPECT_EQ(countLines(got.console, line), null ? 1 : 0) << got.console;
}

// The mismatch line of the search items, once per directive the store
// reaches while the match count and the list size disagree.
template <typename Records>
void expectMismatchLines(const Records& records, const PeerRendering& got, const PeerCase& c,
                         const char* item)
{
    const int matchCount = records.results.match_count;
    const size_t listSize = records.results.matches.size();
    const bool null = records.resultsPtr == nullptr;
    char line[160];
    std::snprintf(line, sizeof line,
                  "%s::StorePlcData() - ERROR:  match_count (%d) != results vector size (%d) \n",
                  item, matchCount, static_cast<int>(listSize));
    const bool disagree = static_cast<size_t>(matchCount) != listSize;
    EXPECT_EQ(countLines(got.console, line), c.plc && disagree && !null ? guardedStoreCount(c) : 0)
        << got.console;
}

}  // namespace record_item_peer
}  // namespace lmsx
