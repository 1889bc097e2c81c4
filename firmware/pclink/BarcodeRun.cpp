/*
 * Turns a counted array of 32-bit words into barcode tool parameters, runs the tool once and
 * flattens its results into a word array for the reply. The request is unpacked only after its
 * length has been checked against the symbology count it carries. The sizing helpers and the
 * append helpers describe the same layout, so a change to one needs the matching change in the
 * other. The reply is sent on every path, with no words when the request is refused.
 */
#include "pclink/BarcodeRun.h"

#include <bit>
#include <cstddef>
#include <memory>
#include <vector>

#include "pclink/ToolRunFrame.h"
#include "tools/inspection/BarcodeTool.h"

namespace lmsx::pclink {

namespace {

constexpr ToolRunReply kBarcodeReply{VT_ARRAY_I4, 6};
// The settings before the symbology codes; the last is their count N.
constexpr int64_t kSettingWords = 18;
constexpr int32_t kHeadWords = 6;
// Type and byte count, eight corner coordinates, rows and columns, then symbol type and read
// status: 2 + 8 + 2 + 2 = 14.
constexpr int32_t kFixedSymbolWords = 14;

// The caller must have checked the length first, because the symbology loop trusts words[17] as
// its bound.
TY_BARCODE_TOOL_PARAMS barcodeParams(const int32_t* words)
{
    TY_BARCODE_TOOL_PARAMS params;
    params.left = words[0], params.top = words[1], params.right = words[2], params.bottom = words[3];
    // The field before the symbology count, carried unchanged.
    params.reserved[1] = words[4];
    params.barcodeView = words[5];
    params.barcodeColour = words[6];
    params.numberToFind = words[7];
    params.decoderMode = words[8];
    params.remoteTeachable = words[9] != 0 ? 1 : 0;
    params.timeout = words[10];
    params.checksumVerify = words[11];
    params.quietZoneVerify = words[12];
    params.mainQuietZoneSize = words[13];
    params.quietZoneSize = words[14];
    params.gradesEnable = words[15] != 0 ? 1 : 0;
    params.pharmacodeDirection = words[16];
    params.typeCount = words[17];
    for (int32_t i = 0; i < params.typeCount; ++i) {
        params.types.push_back(static_cast<TY_BARCODE_TYPE>(words[kSettingWords + i]));
    }
    params.relocation = IDENTITY_TRANS_ROT;
    return params;
}

// The print-quality words the reply carries for a symbol of this barcode type.
size_t qualityWordsOf(TY_BARCODE_TYPE type)
{
    switch (type) {
    case BARCODE_DATAMATRIX: return BarcodeToolDataMatrixData::WORDS;
    case BARCODE_PDF417: return BarcodeToolPDF417Data::WORDS;
    case BARCODE_LINEAR: return BarcodeToolLinearData::WORDS;
    default: return 0;
    }
}

size_t dataWordsOf(const BarcodeToolRecord& symbol)
{
    // Rounds up to whole words: 5 data bytes give (5 + 3) / 4 = 2 words, and 0 bytes give none.
    return (static_cast<size_t>(symbol.get_number_barcode_data_elements_read()) + 3) / 4;
}

size_t symbolWords(const BarcodeToolRecord& symbol)
{
    return kFixedSymbolWords + dataWordsOf(symbol) + qualityWordsOf(symbol.get_barcode_type());
}

// The data bytes four to a word, the first byte most significant, so that
// the words' big-endian marshalling puts them on the wire in order; the last
// word's unused bytes are zero.
void appendData(std::vector<int32_t>& words, const BarcodeToolRecord& symbol)
{
    // Zero-filled to a whole number of words, so the loop can read four bytes at a time without
    // passing the end.
    std::vector<unsigned char> data(dataWordsOf(symbol) * 4, 0);
    symbol.get_barcode_data(data.data(), static_cast<size_t>(symbol.get_number_barcode_data_elements_read()));
    for (size_t i = 0; i < data.size(); i += 4) {
        // Bytes 41 42 43 hex with one unused byte become the word 41424300 hex.
        const uint32_t word = uint32_t{data[i]} << 24 | uint32_t{data[i + 1]} << 16 | uint32_t{data[i + 2]} << 8 |
                              uint32_t{data[i + 3]};
        words.push_back(static_cast<int32_t>(word));
    }
}

void appendSymbol(std::vector<int32_t>& words, BarcodeToolRecord& symbol)
{
    words.push_back(symbol.get_barcode_type());
    words.push_back(symbol.get_number_barcode_data_elements_read());
    appendData(words, symbol);
    for (float coordinate : symbol.get_coordinates().xy) {
        // The float's bit pattern is carried, not its rounded value: 1.0 goes out as 3F800000 hex.
        words.push_back(std::bit_cast<int32_t>(coordinate));
    }
    words.push_back(symbol.m_2dDimension.rows);
    words.push_back(symbol.m_2dDimension.columns);
    const size_t quality = qualityWordsOf(symbol.get_barcode_type());
    const float* block = symbol.qualityBlock();
    for (size_t i = 0; i < quality; ++i) {
        // The block is read only as far as the symbol has quality words; the rest is padded with
        // zero, so the PC finds the full length for the type.
        words.push_back(i < symbol.qualityWords() ? std::bit_cast<int32_t>(block[i]) : 0);
    }
    words.push_back(symbol.get_symbol_type());
    words.push_back(symbol.get_read_status());
}

std::vector<int32_t> barcodeReplyWords(const BcrResults& results)
{
    // Adds up the length first so that the vector is allocated once.
    size_t length = kHeadWords;
    for (const auto& symbol : results.symbols) {
        length += symbolWords(*symbol);
    }
    std::vector<int32_t> words;
    words.reserve(length);
    words.push_back(results.success ? 1 : 0);
    words.push_back(results.execution_time);
    words.push_back(static_cast<int32_t>(results.numberFound));
    words.push_back(results.max_time_exceeded ? 1 : 0);
    words.push_back(results.status.GetGenericCode());
    words.push_back(static_cast<int32_t>(results.symbols.size()));
    for (const auto& symbol : results.symbols) {
        appendSymbol(words, *symbol);
    }
    return words;
}

}  // namespace

void run_barcode_tool(CommsMgr& comms)
{
    std::vector<int32_t> words;
    // N stands last among the settings.
    int32_t symbologies = 0;
    if (countedRequestAccepted(comms, VT_ARRAY_I4, kSettingWords - 1, kSettingWords, 1, symbologies)) {
        const TY_BARCODE_TOOL_PARAMS params = barcodeParams(comms.param().value.i32s);
        auto tool = std::make_unique<BarcodeTool>(nullptr);
        TY_TRANS_ROT_DATA identity = IDENTITY_TRANS_ROT;
        // When initialisation fails the run is skipped, yet the reply is still built from the
        // tool's results object.
        if (tool->initialize(params)) {
            tool->execute(&identity);
        }
        words = barcodeReplyWords(*tool->get_results_ptr());
    }
    sendToolRunReply(comms, kBarcodeReply, words);
}

}  // namespace lmsx::pclink
