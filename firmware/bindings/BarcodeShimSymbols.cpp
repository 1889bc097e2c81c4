// The barcode binding's per-symbol answers and its test conditions.
#include <tcl.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "bindings/BarcodeShim.h"
#include "bindings/TCLWrapper.h"
#include "script/BarcodeResultWords.h"
#include "script/TclInterface.h"

namespace lmsx {

namespace {

// The text of a symbol's data (cut at its first zero byte, as a text).
std::string dataText(const BarcodeToolData& symbol)
{
    // The buffer starts as zeros, so whatever the symbol leaves unwritten ends the text. Even when
    // it is filled to the last byte, strlen stops at the terminator that std::string keeps behind
    // its contents.
    std::string data(BarcodeToolRecord::DATA_SIZE + 1, '\0');
    symbol.get_ascii_barcode_data(reinterpret_cast<unsigned char*>(data.data()), data.size());
    data.resize(std::strlen(data.c_str()));
    return data;
}

std::string gradeWord(float grade)
{
    // Room for two characters and the terminator. The conversion has to terminate the word,
    // because the returned string is built up to the first zero byte.
    char word[3];
    TclInterface::Convert_Float_To_Grade(grade, word);
    return word;
}

std::string twoDecimalsLine(float value)
{
    // The longest float in this format takes 44 characters (sign, 39 digits, point, two decimals,
    // line end), so 64 bytes cannot cut off the line end that separates the numbers.
    char text[64];
    std::snprintf(text, sizeof text, "%.2f\n", static_cast<double>(value));
    return text;
}

std::string cornersText(const BarcodeToolData& symbol)
{
    // The result of Point2String is not looked at here; the zeroed buffer makes the piece an empty
    // text when nothing is written.
    char text[256] = {};
    BarcodeShim::Point2String(symbol.get_coordinates(), text, sizeof text);
    return text;
}

std::string dimensionsText(const BarcodeToolData& symbol)
{
    char text[64] = {};
    BarcodeShim::Dimensions2String(symbol.m_2dDimension, text, sizeof text);
    return text;
}

using Piece = std::function<std::string(const BarcodeToolData&)>;

// The per-symbol keys whose pieces are words or braced groups: joined by
// one blank into a Tcl list.
struct ListedKey {
    const char* key;
    Piece piece;
};

// Pieces are joined without quoting, so each must be a single word or bring its own braces, as the
// corners and dimensions do. A piece with a bare blank would shift the elements of all later
// symbols.
const ListedKey kListedKeys[] = {
    {"result_coordinates_of_barcodes_found", cornersText},
    {"result_barcode_type",
     [](const BarcodeToolData& s) { return std::string(barcodeFamilyWord(s.get_barcode_type())); }},
    {"result_barcode_read_status",
     [](const BarcodeToolData& s) { return std::string(barcodeReadStatusWord(s.get_read_status())); }},
    {"result_symbol_type",
     [](const BarcodeToolData& s) { return std::string(barcodeSymbolTypeWord(s.get_symbol_type())); }},
    {"result_2d_symbol_dimensions", dimensionsText},
};

}  // namespace

// Tries the key tables in turn and stops at the first match. A known key returns true even when
// there are no symbols, with an empty text as the answer; false is kept for a key found in no
// table. m_results must be set before the call.
bool BarcodeShim::answerSymbolKey(Tcl_Interp* interp, const char* key)
{
    const auto& symbols = m_results->symbols;
    // Null entries are skipped without a placeholder: grades A and C around a null entry give "A
    // C". The separator goes in only once there is text, so the answer never starts with one.
    auto joined = [&](const Piece& piece, const char* separator) {
        std::string text;
        for (const auto& symbol : symbols) {
            if (symbol != nullptr) {
                if (!text.empty()) {
                    text += separator;
                }
                text += piece(*symbol);
            }
        }
        setStringResult(interp, text.c_str());
        return true;
    };
    for (const ListedKey& listed : kListedKeys) {
        if (std::strcmp(key, listed.key) == 0) {
            return joined(listed.piece, " ");
        }
    }
    if (std::strcmp(key, "result_data_read_from_barcode") == 0) {
        // A single symbol answers its bare text, so AB 12 comes back as it is and not as a list
        // element. A single null entry falls through to the joined form and answers an empty text.
        if (symbols.size() == 1 && symbols.front() != nullptr) {
            setStringResult(interp, dataText(*symbols.front()).c_str());
            return true;
        }
        return joined([](const BarcodeToolData& s) { return tclQuoteElement(dataText(s).c_str()); }, " ");
    }
    if (std::strcmp(key, "result_number_of_data_elements_read") == 0) {
        // Each piece brings its own line end, hence the empty separator.
        return joined(
            [](const BarcodeToolData& s) { return std::to_string(s.get_number_barcode_data_elements_read()) + "\n"; },
            "");
    }
    // The lookup yields a pointer to a getter, null for a key that is no measure; the lambda calls
    // that getter on each symbol.
    if (const BarcodeMeasure measure = barcodeMeasureOf(key)) {
        return joined([measure](const BarcodeToolData& s) { return twoDecimalsLine((s.*measure)()); }, "");
    }
    if (const BarcodeMeasure grade = barcodeGradeOf(key)) {
        return joined([grade](const BarcodeToolData& s) { return gradeWord((s.*grade)()); }, " ");
    }
    return false;
}

// The index is checked against both numberFound and the vector's size. Testing for less than 1
// first keeps negative values out of the unsigned casts. With two symbols, index 2 gives
// symbols[1], while 0 and 3 give null; a null entry also comes back as null.
const BarcodeToolRecord* BarcodeShim::indexedSymbol(const TestCondition& condition) const
{
    const auto& symbols = m_results->symbols;
    const int32_t index = condition.elementIndex;
    if (index < 1 || static_cast<uint32_t>(index) > m_results->numberFound ||
        static_cast<size_t>(index) > symbols.size()) {
        return nullptr;
    }
    return symbols[static_cast<size_t>(index) - 1].get();
}

// The count condition sets pass first, and the checks after it can only turn it to false, so it
// must stay in front. All checks run even after one has failed, and the return value is 0 whatever
// the verdict.
int BarcodeShim::EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach)
{
    pass = plainConditionPasses(conditions, "result_number_of_barcodes_found",
                                static_cast<float>(m_results->numberFound), teach);
    // An enabled condition of the name: its check; a missing or disabled one passes.
    auto check = [&](const char* name, const std::function<bool(const TestCondition&)>& passes) {
        TestCondition condition;
        if (GetSpecificCondition(conditions, name, condition) && condition.enabled == 1 && !passes(condition)) {
            pass = false;
        }
    };
    check("result_data_read_from_barcode", [&](const TestCondition& c) {
        const BarcodeToolRecord* symbol = indexedSymbol(c);
        // A condition of another kind, or one whose index chooses no symbol, fails instead of
        // being skipped.
        return c.kind == TEST_CONDITION_TEXT && symbol != nullptr &&
               symbol->is_ascii_barcode_data_same(c.first.text, c.second.text);
    });
    // Element counts, measures and grades hold their own limits in every mode.
    check("result_number_of_data_elements_read", [&](const TestCondition& c) {
        const BarcodeToolRecord* symbol = indexedSymbol(c);
        return symbol != nullptr &&
               withinConditionLimits(c, static_cast<float>(symbol->get_number_barcode_data_elements_read()), true);
    });
    for (const BarcodeKeyedMeasure& entry : kBarcodeMeasures) {
        check(entry.key, [&](const TestCondition& c) {
            const BarcodeToolRecord* symbol = indexedSymbol(c);
            return c.kind == TEST_CONDITION_NUMERIC && symbol != nullptr &&
                   withinConditionLimits(c, (symbol->*entry.measure)(), true);
        });
    }
    for (const BarcodeKeyedMeasure& entry : kBarcodeGrades) {
        check(entry.key, [&](const TestCondition& c) {
            const BarcodeToolRecord* symbol = indexedSymbol(c);
            if (c.kind != TEST_CONDITION_CHARACTER || symbol == nullptr) {
                return false;
            }
            // Letters are compared by character code with both ends included: limits A and C
            // accept B and refuse D. The first limit must therefore not come after the second in
            // the alphabet.
            const char letter = gradeLetter((symbol->*entry.measure)());
            return letter >= c.first.character && letter <= c.second.character;
        });
    }
    check("result_max_time_exceeded", [&](const TestCondition&) { return !m_results->max_time_exceeded; });
    return 0;
}

void BarcodeShim::UpdateTest(std::list<TestCondition>* conditions)
{
    updateCondition(conditions, "result_number_of_barcodes_found", m_results->numberFound);
    // Each condition's own index chooses the symbol its new value comes from. A missing condition
    // or an index outside the symbols gives null, and that condition is left alone.
    auto indexed = [&](const char* name) -> const BarcodeToolRecord* {
        TestCondition condition;
        return GetSpecificCondition(conditions, name, condition) ? indexedSymbol(condition) : nullptr;
    };
    for (const BarcodeKeyedMeasure& entry : kBarcodeMeasures) {
        if (const BarcodeToolRecord* symbol = indexed(entry.key)) {
            updateCondition(conditions, entry.key, (symbol->*entry.measure)());
        }
    }
    if (const BarcodeToolRecord* symbol = indexed("result_data_read_from_barcode")) {
        // The local string keeps the bytes alive during the call; the pointer handed over is not
        // valid after this block.
        const std::string data = dataText(*symbol);
        updateCondition(conditions, "result_data_read_from_barcode",
                        reinterpret_cast<const unsigned char*>(data.c_str()));
    }
}

}  // namespace lmsx
