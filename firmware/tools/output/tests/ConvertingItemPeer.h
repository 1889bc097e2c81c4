#pragma once
// Test support for the result items checked against their python peers
// (tests/peers/<item>.py): runs a peer, reads its cases (inputs and the
// expected output of every mode) and checks an item in each mode.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "OutputTestSupport.h"
#include "PeerScript.h"
#include "PlcTableFixture.h"
#include "messaging/RwcConverter.h"
#include "messaging/UnitManager.h"
#include "storage/tests/StorageTestSupport.h"
#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolData.h"
#include "tools/output/CommToolDataFormat.h"
#include "vxworks/console.h"

namespace lmsx {
namespace converting_item_peer {

using Tokens = std::vector<std::string>;

struct TextMode {
    std::string name;
    bool labels = false;
    bool rcc = false;
    std::string delimiter;
    int eol = 0;
    std::string expected;
};

struct PlcMode {
    std::string name;
    int format = 0;
    int protocol = 0;
    int order = 0;
    std::vector<uint16_t> expected;
};

struct PeerCase {
    std::string name;
    RwcConverter itemConverter;  // the camera file's when the item is built
    RwcConverter nowConverter;   // the camera file's when it renders
    std::vector<Tokens> directives;
    std::vector<Tokens> itemLines;  // the lines only the item's test reads
    std::vector<uint16_t> before;   // the PLC table before each PLC mode
    std::vector<TextMode> textModes;
    std::vector<PlcMode> plcModes;
};

using peer_script::fromHex;

inline float toFloat(const std::string& text) { return std::strtof(text.c_str(), nullptr); }
inline double toDouble(const std::string& text) { return std::strtod(text.c_str(), nullptr); }
inline int toInt(const std::string& text) { return std::stoi(text); }

inline RwcConverter converterOf(const Tokens& t)
{
    RwcConverter converter;
    converter.setUnit(UnitManager::getInstance()->getUnitByID(static_cast<uint32_t>(toInt(t[2]))));
    converter.setScaling(toFloat(t[3]), toFloat(t[4]));
    converter.setApplyToOffsetsAndLocations(toInt(t[5]) != 0);
    converter.setNumDecimalPlaces(toInt(t[6]));
    return converter;
}

inline std::vector<uint16_t> registersOf(const Tokens& t, size_t first)
{
    std::vector<uint16_t> values;
    for (size_t i = first; i < t.size(); ++i) {
        values.push_back(static_cast<uint16_t>(toInt(t[i])));
    }
    return values;
}

inline std::vector<PeerCase> parsePeer(const std::string& output)
{
    std::vector<PeerCase> cases;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        Tokens t;
        for (std::string word; words >> word;) {
            t.push_back(word);
        }
        if (t.empty()) {
            continue;
        }
        if (t[0] == "case") {
            cases.emplace_back();
            cases.back().name = t[1];
            continue;
        }
        if (cases.empty() || t[0] == "end") {
            continue;
        }
        PeerCase& c = cases.back();
        if (t[0] == "converter") {
            (t[1] == "item" ? c.itemConverter : c.nowConverter) = converterOf(t);
        } else if (t[0] == "dir") {
            c.directives.push_back(t);
        } else if (t[0] == "before") {
            c.before = registersOf(t, 1);
        } else if (t[0] == "text") {
            c.textModes.push_back({t[1], t[2] == "1", t[3] == "1", fromHex(t[4]), toInt(t[5]),
                                   fromHex(t[6])});
        } else if (t[0] == "plc") {
            c.plcModes.push_back({t[1], toInt(t[2]), toInt(t[3]), toInt(t[4]), registersOf(t, 5)});
        } else {
            c.itemLines.push_back(t);
        }
    }
    return cases;
}

// The peer's cases; an empty list (with a failure) when it did not run.
inline std::vector<PeerCase> runPeer(const char* script)
{
    int status = -1;
    const std::string output = peer_script::run(script, "", &status);
    EXPECT_EQ(status, 0) << script << " failed";
    std::vector<PeerCase> cases = parsePeer(output);
    EXPECT_FALSE(cases.empty()) << script << " gave no cases";
    return cases;
}

inline void addDirectives(CommToolData& item, const PeerCase& c)
{
    for (const Tokens& t : c.directives) {
        const int type = toInt(t[1]);
        const int id = toInt(t[2]);
        const std::string text = fromHex(t[6]);
        if (type == COMM_TOOL_TEXT) {
            item.AddDirectiveToolName(text.c_str(), toInt(t[3]), toInt(t[4]), toInt(t[5]));
        } else if (type == COMM_TOOL_EOL) {
            item.add_tool_data_eol();
        } else {
            item.AddDirective(static_cast<TY_COMM_TOOL_TOOL_DATA_ID>(id), static_cast<CommToolResultType>(type),
                              toInt(t[3]), toInt(t[4]), toInt(t[5]), nullptr);
        }
    }
}

// A buffer big enough for every case: overflow is checked on its own.
constexpr int kPeerBufferCapacity = 1 << 20;

// Renders the item (built under the case's item converter) with the case's
// now converter in every mode and compares with the peer.
inline void checkEveryMode(CommToolData& item, const PeerCase& c)
{
    output_test::CameraConverterScope now(c.nowConverter);
    ConsoleCapture console;  // the table's refusals and the items' messages
    for (const TextMode& mode : c.textModes) {
        SCOPED_TRACE(mode.name);
        CommToolDataFormat format;
        format.set_eol_string(static_cast<TY_EOL_TYPE>(mode.eol));
        format.set_delimiter_string(mode.delimiter.c_str());
        format.set_labels_enabled_flag(mode.labels);
        format.set_rcc_enabled_flag(mode.rcc);
        CommToolBuffer buffer(kPeerBufferCapacity);
        item.add2buffer(&buffer, &format);
        EXPECT_EQ(output_test::bufferBytes(buffer), mode.expected);
    }
    for (const PlcMode& mode : c.plcModes) {
        SCOPED_TRACE(mode.name);
        PlcTableFixture table;
        table.format = mode.format;
        table.protocol = mode.protocol;
        table.lowHigh = mode.order;
        for (size_t r = 0; r < c.before.size(); ++r) {
            table.bytes()[2 * r] = static_cast<uint8_t>(c.before[r] >> 8);
            table.bytes()[2 * r + 1] = static_cast<uint8_t>(c.before[r]);
        }
        item.StorePlcData();
        const std::vector<uint16_t> actual = table.registers();
        EXPECT_EQ(plcRegisterDifferences(mode.expected, actual), "");
    }
}

}  // namespace converting_item_peer
}  // namespace lmsx
