// Barcode results in the script (see TclInterface.h).
#include <cstring>

#include "script/BarcodeResultWords.h"
#include "script/ScriptText.h"
#include "script/TclInterface.h"

namespace lmsx {

using scripttext::appendf;

namespace {

// The data text of one symbol: at most this many bytes.
constexpr size_t kDataBufferSize = 6375;

// The list writers below that have one entry per symbol all build their lines here. The callback
// appends the text of one symbol and this function adds the line feed, so an element is exactly
// one line as long as the callback writes no line feed itself. Null pointers are skipped without a
// placeholder: three pointers with the second one null give two lines. As each writer skips the
// same symbols, entry n means the same symbol in every list written from the same vector.
template <class Element>
std::vector<std::string> symbolElements(const std::vector<BarcodeToolData*>& symbols, Element element)
{
    std::vector<std::string> lines;
    lines.reserve(symbols.size());
    for (const BarcodeToolData* symbol : symbols) {
        if (symbol == nullptr) {
            continue;
        }
        std::string line;
        element(line, *symbol);
        line += '\n';
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace

bool TclInterface::SetToolPointsParam(const char* tool, const char* key, const std::vector<BarcodeToolData*>& v)
{
    return writeList(tool, key, symbolElements(v, [](std::string& l, const BarcodeToolData& s) {
                         appendCorners(l, s.get_coordinates());
                     }));
}

bool TclInterface::SetToolBarcode2dSymbolDimensionsParam(const char* tool, const char* key,
                                                         const std::vector<BarcodeToolData*>& v)
{
    return writeList(tool, key, symbolElements(v, [](std::string& l, const BarcodeToolData& s) {
                         appendDimension(l, s.m_2dDimension);
                     }));
}

bool TclInterface::SetToolIntsParam(const char* tool, const char* key, const std::vector<BarcodeToolData*>& v)
{
    return writeList(tool, key, symbolElements(v, [](std::string& l, const BarcodeToolData& s) {
                         appendf(l, "%d", s.get_number_barcode_data_elements_read());
                     }));
}

// The word goes between braces so that Tcl reads it as a single list element, even if it contained
// a space. The read status and symbol type writers below do the same.
bool TclInterface::SetToolBarcodeTypeParam(const char* tool, const char* key, const std::vector<BarcodeToolData*>& v)
{
    return writeList(tool, key, symbolElements(v, [](std::string& l, const BarcodeToolData& s) {
                         appendf(l, "{%s}", barcodeFamilyWord(s.get_barcode_type()));
                     }));
}

bool TclInterface::SetToolBarcodeDataReadParam(const char* tool, const char* key,
                                               const std::vector<BarcodeToolData*>& v)
{
    // One buffer serves all symbols, captured by reference, which is sound because symbolElements
    // runs the callback before it returns.
    std::string data(kDataBufferSize, '\0');
    return writeList(tool, key, symbolElements(v, [&data](std::string& l, const BarcodeToolData& s) {
                         // Refilling with zeros for each symbol keeps the tail of a longer text
                         // from showing behind a shorter one. The string keeps its own terminator
                         // after the last byte, so c_str() ends properly even when all 6375 bytes
                         // are filled. The text is taken up to its first zero byte.
                         data.assign(kDataBufferSize, '\0');
                         s.get_ascii_barcode_data(reinterpret_cast<unsigned char*>(data.data()), kDataBufferSize);
                         l += "{\"";
                         l += escapedText(data.c_str());
                         l += "\"}";
                     }));
}

bool TclInterface::SetToolBarcodeReadStatusParam(const char* tool, const char* key,
                                                 const std::vector<BarcodeToolData*>& v)
{
    return writeList(tool, key, symbolElements(v, [](std::string& l, const BarcodeToolData& s) {
                         appendf(l, "{%s}", barcodeReadStatusWord(s.get_read_status()));
                     }));
}

bool TclInterface::SetToolBarcodeSymbolTypeParam(const char* tool, const char* key,
                                                 const std::vector<BarcodeToolData*>& v)
{
    return writeList(tool, key, symbolElements(v, [](std::string& l, const BarcodeToolData& s) {
                         appendf(l, "{%s}", barcodeSymbolTypeWord(s.get_symbol_type()));
                     }));
}

bool TclInterface::SetToolDoublesParam(const char* tool, const char* key, const std::vector<BarcodeToolData*>& v)
{
    const BarcodeMeasure measure = barcodeMeasureOf(key);
    // An unknown key still writes its block, with no elements, so values from an earlier run do
    // not remain under that key.
    if (measure == nullptr) {
        return writeList(tool, key, {});
    }
    return writeList(tool, key, symbolElements(v, [measure](std::string& l, const BarcodeToolData& s) {
                         appendf(l, "%.2f", static_cast<double>((s.*measure)()));
                     }));
}

bool TclInterface::SetToolDoublesGradeParam(const char* tool, const char* key,
                                            const std::vector<BarcodeToolData*>& v)
{
    const BarcodeMeasure grade = barcodeGradeOf(key);
    if (grade == nullptr) {
        return writeList(tool, key, {});
    }
    return writeList(tool, key, symbolElements(v, [grade](std::string& l, const BarcodeToolData& s) {
                         // Three bytes hold the longest word, "NA", and its terminator.
                         char word[3];
                         Convert_Float_To_Grade((s.*grade)(), word);
                         appendf(l, "{%s}", word);
                     }));
}

// Truncation toward zero picks the letter: 3.7 becomes 3 and gives "B", while -0.5 becomes 0 and
// gives "F". Everything from -1 down to just above -2 gives "NA". Whole numbers outside -1 to 4
// also give "F", so 5.0 is not an "A".
void TclInterface::Convert_Float_To_Grade(float grade, char* out)
{
    if (out == nullptr) {
        return;
    }
    out[0] = '\0';
    static const char* const words[] = {"F", "D", "C", "B", "A"};
    const int32_t whole = scripttext::truncate(static_cast<double>(grade));
    const char* word = whole == -1 ? "NA" : whole >= 0 && whole <= 4 ? words[whole] : "F";
    std::strcpy(out, word);
}

// The comparison is exact and case-sensitive, so "a" or "A " returns 1, as does a null word. The
// grade argument has no influence.
int TclInterface::Convert_Grade_To_Float(const char* word, float /*grade*/)
{
    static const char* const words[] = {"NA", "A", "B", "C", "D", "F"};
    for (const char* known : words) {
        if (word != nullptr && std::strcmp(word, known) == 0) {
            return 0;
        }
    }
    return 1;
}

}  // namespace lmsx
