#pragma once
// Test support of the result items checked against their python3 peers
// (peers/*_item.py, described in peers/result_item_model.py): runs a peer for
// a case, reads the case it prints, adds the case's directives to an item and
// compares the item's text in each port mode and its PLC registers with what
// the peer expects.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "OutputTestSupport.h"
#include "PeerScript.h"
#include "PlcTableFixture.h"
#include "storage/tests/StorageTestSupport.h"
#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolData.h"
#include "tools/output/CommToolDataFormat.h"
#include "vxworks/console.h"

namespace lmsx {
namespace result_item_peer {

using peer_script::fromHex;

// float.hex() texts, exact.
inline float singleOf(const std::string& word) { return std::strtof(word.c_str(), nullptr); }
inline double doubleOf(const std::string& word) { return std::strtod(word.c_str(), nullptr); }
inline int intOf(const std::string& word) { return std::stoi(word); }

struct PeerLine {
    std::string key;
    std::vector<std::string> words;
};

class PeerCase {
public:
    explicit PeerCase(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    void add(PeerLine line) { lines_.push_back(std::move(line)); }
    const std::vector<PeerLine>& lines() const { return lines_; }
    std::vector<const PeerLine*> all(const std::string& key) const
    {
        std::vector<const PeerLine*> found;
        for (const PeerLine& line : lines_) {
            if (line.key == key) {
                found.push_back(&line);
            }
        }
        return found;
    }
    const PeerLine* first(const std::string& key) const
    {
        const auto found = all(key);
        return found.empty() ? nullptr : found.front();
    }

private:
    std::string name_;
    std::vector<PeerLine> lines_;
};

// Every case a peer prints (one run: starting a process from a test program
// is slow). Empty when the peer failed.
inline std::vector<PeerCase> loadPeerCases(const char* script)
{
    int status = -1;
    std::istringstream output(peer_script::run(script, "cases", &status));
    std::vector<PeerCase> cases;
    std::string text;
    while (status == 0 && std::getline(output, text)) {
        std::istringstream words(text);
        PeerLine line;
        words >> line.key;
        for (std::string word; words >> word;) {
            line.words.push_back(word);
        }
        if (line.key == "case") {
            cases.emplace_back(line.words.at(0));
        } else if (!cases.empty()) {
            cases.back().add(std::move(line));
        }
    }
    if (status != 0) {
        cases.clear();
    }
    return cases;
}

// Writes each case's text on the remote command channel to folder/rcc-NAME
// and has the peer decode them; "ok\n" when every quoted text decodes to
// the bytes it stands for.
inline std::string decodedByPeer(const char* script, const std::string& folder,
                                 const std::vector<std::pair<std::string, std::string>>& rccTexts)
{
    std::string names;
    for (const auto& [name, text] : rccTexts) {
        storagetest::writeHostFile(folder + "/rcc-" + name, text);
        names += " " + name;
    }
    int status = -1;
    const std::string output = peer_script::run(script, "decode " + storagetest::shellQuote(folder) + names, &status);
    return status == 0 ? output : output + "(exit " + std::to_string(status) + ")";
}

// The case's directives, in order, through the item's own adders.
inline void addDirectives(CommToolData& item, const PeerCase& peer)
{
    for (const PeerLine& line : peer.lines()) {
        const std::vector<std::string>& w = line.words;
        if (line.key == "name") {
            item.AddDirectiveToolName(fromHex(w.at(3)).c_str(), intOf(w.at(0)), intOf(w.at(1)),
                                      intOf(w.at(2)));
        } else if (line.key == "dir") {
            item.AddDirective(static_cast<TY_COMM_TOOL_TOOL_DATA_ID>(intOf(w.at(1))),
                              static_cast<CommToolResultType>(intOf(w.at(0))), intOf(w.at(2)),
                              intOf(w.at(3)), intOf(w.at(4)), nullptr);
        } else if (line.key == "eol") {
            item.add_tool_data_eol();
        }
    }
}

// What the table holds before the stores: a value of its own in each
// register (as the peer's initial_registers()).
inline void fillPattern(PlcTableFixture& table)
{
    for (int r = 0; r < PlcTableFixture::REGISTERS; ++r) {
        const uint16_t value = static_cast<uint16_t>(0x5A00 + r);
        table.bytes()[2 * r] = static_cast<uint8_t>(value >> 8);
        table.bytes()[2 * r + 1] = static_cast<uint8_t>(value);
    }
}

// Checks every "ascii" and "plc" line of the case. The item's text on the
// remote command channel goes to rccText when given.
inline void expectPeerOutput(CommToolData& item, const PeerCase& peer, std::string* rccText = nullptr)
{
    const PeerLine* format = peer.first("format");
    ASSERT_NE(format, nullptr);
    const std::string delimiter = fromHex(format->words.at(0));
    const int eol = intOf(format->words.at(1));
    for (const PeerLine* line : peer.all("ascii")) {
        const std::string& mode = line->words.at(0);
        SCOPED_TRACE("mode " + mode);
        CommToolDataFormat portFormat;
        portFormat.set_eol_string(static_cast<TY_EOL_TYPE>(eol));
        const bool rcc = mode == "rcc";
        portFormat.set_delimiter_string(rcc ? "\x1f" : delimiter.c_str());
        portFormat.set_labels_enabled_flag(mode == "labels");
        portFormat.set_rcc_enabled_flag(rcc);
        CommToolBuffer buffer(CommToolBuffer::DEFAULT_CAPACITY);
        ConsoleCapture console;
        item.add2buffer(&buffer, &portFormat);
        EXPECT_EQ(buffer.is_overflowed(), line->words.at(1) == "1");
        const std::string bytes = output_test::bufferBytes(buffer);
        EXPECT_EQ(bytes, fromHex(line->words.at(2)));
        if (rcc && rccText != nullptr) {
            *rccText = bytes;
        }
    }
    for (const PeerLine* line : peer.all("plc")) {
        SCOPED_TRACE("plc format " + line->words.at(0) + " protocol " + line->words.at(1) + " order " +
                     line->words.at(2));
        PlcTableFixture table;
        table.format = intOf(line->words.at(0));
        table.protocol = intOf(line->words.at(1));
        table.lowHigh = intOf(line->words.at(2));
        fillPattern(table);
        ConsoleCapture console;
        item.StorePlcData();
        const std::string& expected = line->words.at(3);
        ASSERT_EQ(expected.size(), 4u * PlcTableFixture::REGISTERS);
        EXPECT_EQ(plcRegisterDifferences(plcRegistersOfHex(expected), table.registers()), "");
    }
}

// Checks every case of a peer. withItem(peer, check) sets up the tool and the
// item of a case and calls check(item). The quoted texts of all cases but
// `cutCase` (whose texts an overflow cut) are decoded by the peer.
inline void checkPeerCases(
    const char* script, size_t caseCount, const std::string& folder,
    const std::function<void(const PeerCase&, const std::function<void(CommToolData&)>&)>& withItem,
    const std::string& cutCase = "")
{
    const std::vector<PeerCase> cases = loadPeerCases(script);
    ASSERT_EQ(cases.size(), caseCount);
    std::vector<std::pair<std::string, std::string>> rccTexts;
    for (const PeerCase& peer : cases) {
        SCOPED_TRACE(peer.name());
        withItem(peer, [&](CommToolData& item) {
            addDirectives(item, peer);
            std::string rcc;
            expectPeerOutput(item, peer, &rcc);
            if (peer.name() != cutCase) {
                rccTexts.emplace_back(peer.name(), rcc);
            }
        });
    }
    EXPECT_EQ(decodedByPeer(script, folder, rccTexts), "ok\n");
}

}  // namespace result_item_peer
}  // namespace lmsx
