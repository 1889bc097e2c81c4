#pragma once
// The setters of tool parameters and results on the script model: single
// key lines, result list blocks, mask, ROI-click and colour-probe blocks,
// barcode results and test-tool conditions. The inspection tasks write every
// tool's results back through them after a run; the checker corrects
// parameters with them. Value texts are those of TclValueTexts; texts that
// may hold any byte are written escaped (EscapeChar.h) between double quotes.
// Plain C++: the updater compiles it too.
#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "script/BarcodeToolData.h"
#include "script/ScriptRecords.h"
#include "script/TclScriptModel.h"
#include "script/TestCondition.h"
#include "vision/ImageProcessing/ColorMatch.h"

namespace lmsx {

class RectangularROI;

class TclInterface : public TclScriptModel {
public:
    using TclScriptModel::SetToolCharParam;
    // Each setter writes the key's line (or braced block) into the tool's
    // block as the model's edits do: an existing value is replaced in place,
    // a new key goes just before the block's closing line; false when there
    // is no such tool block (the model unchanged).

    // Single lines "key value".
    bool SetToolCharParam(const char* tool, const char* key, const char* value);
    // As above, for long values; false with a console report when an argument is null or empty.
    bool SetToolCharParam_BigBuff(const char* tool, const char* key, const char* value);
    bool SetToolIntParam(const char* tool, const char* key, int32_t value);           // %d
    bool SetToolDoubleParam(const char* tool, const char* key, double value);         // %.6f
    bool SetToolDouble2f(const char* tool, const char* key, double value);            // %.2f
    bool SetToolResultAngle(const char* tool, const char* key, double value);         // %.2f
    bool SetToolResultFloat7Digits(const char* tool, const char* key, float value);   // %-7g
    bool SetToolResultString(const char* tool, const char* key, const char* value);   // %s
    bool SetToolExecTimeParam(const char* tool, const char* key, double value);       // %.1f
    bool SetToolExecTimeDot3(const char* tool, const char* key, double value);        // %.3f
    bool SetToolSinglePointParam(const char* tool, const char* key, Point point);
    bool SetToolRegionParam(const char* tool, const char* key, Tcl_Region region);
    // {rectangle left top right bottom 0.00 0.00 degrees}, corners truncated.
    bool SetToolResultRectangularROI(const char* tool, const char* key, const RectangularROI& roi);
    // key {"escaped text"}
    bool SetStringCharData(const char* tool, const char* key, const char* value);
    // The entry line "{ key<padding to 30> %3d %3d %3d } " of the tool block
    // whose first word after the brace is the key.
    bool SetPlcDataParams(const char* tool, const char* key, Tcl_PlcData data);

    // Result list blocks: "key {", one element line per entry, "     }".
    bool SetToolPointsParam(const char* tool, const char* key, const std::vector<NGC_POINT_F>& v);
    bool SetToolPointsParam(const char* tool, const char* key, const std::vector<GEO_MATCH_POINT>& v);
    bool SetToolPointsParam(const char* tool, const char* key, const std::vector<TY_EDGE_ELEMENT>& v);
    bool SetToolPointsParam(const char* tool, const char* key, const std::vector<TY_OBJECT_ELEMENT>& v);
    // selector 0 the rotations, 1 the NGC values; any other: false, unchanged.
    bool SetToolDoublesParam(const char* tool, const char* key, const std::vector<NGC_POINT_F>& v,
                             int selector);
    bool SetToolDoublesParam(const char* tool, const char* key, const std::vector<TY_OBJECT_ELEMENT>& v);
    bool SetToolAnglesParam(const char* tool, const char* key, const std::vector<GEO_MATCH_POINT>& v);
    bool SetToolPercentsParam(const char* tool, const char* key, const std::vector<GEO_MATCH_POINT>& v);
    bool SetToolScalesParam(const char* tool, const char* key, const std::vector<GEO_MATCH_POINT>& v);
    bool SetToolExtraEdgesParam(const char* tool, const char* key, const std::vector<GEO_MATCH_POINT>& v);
    bool SetToolMissingEdgesParam(const char* tool, const char* key, const std::vector<GEO_MATCH_POINT>& v);
    // The key chooses the blob feature; an unknown key is reported and leaves an empty block.
    bool SetBlobToolArrayParam(const char* tool, const char* key, const std::vector<TY_BLOB_DATA>& v);
    bool SetBeadRegionArrayParam(const char* tool, const char* key, const std::vector<BeadRegion>& v);
    // Only "result_spine_points"; any other key: false, unchanged.
    bool SetBeadPointArrayParam(const char* tool, const char* key, const std::vector<Point>& v);
    // One element {"escaped text"}.
    bool SetToolResultStringIntoArray(const char* tool, const char* key, const char* text);
    // "{ c left top right bottom lo hi score }" per character.
    bool SetOcrCharData(const char* tool, const char* key, const std::vector<OcrCharData>& chars);

    // Mask, ROI-click and colour-probe blocks: "key {", entries, "}".
    bool SetToolMasksParam(const char* tool, const char* key, const std::list<Tcl_Region>* masks);
    bool SetToolROIClicksParam(const char* tool, const char* key, const std::list<Point>* clicks);
    // One five-line entry per point that has a probe (paired by position).
    bool SetColorProbeParam(const char* tool, const char* key, const std::list<Point>* points,
                            std::vector<ColorProbe> probes);
    // Appends each entry's point to points and fills probes; true when the
    // block exists and both then hold as many items.
    bool GetToolColorProbeParam(const char* tool, const char* key, std::list<Point>& points,
                                std::vector<ColorProbe>& probes);

    // Barcode result lists, one element per symbol.
    bool SetToolPointsParam(const char* tool, const char* key, const std::vector<BarcodeToolData*>& v);
    bool SetToolBarcode2dSymbolDimensionsParam(const char* tool, const char* key,
                                               const std::vector<BarcodeToolData*>& v);
    bool SetToolIntsParam(const char* tool, const char* key, const std::vector<BarcodeToolData*>& v);
    bool SetToolBarcodeTypeParam(const char* tool, const char* key, const std::vector<BarcodeToolData*>& v);
    bool SetToolBarcodeDataReadParam(const char* tool, const char* key, const std::vector<BarcodeToolData*>& v);
    bool SetToolBarcodeReadStatusParam(const char* tool, const char* key,
                                       const std::vector<BarcodeToolData*>& v);
    bool SetToolBarcodeSymbolTypeParam(const char* tool, const char* key,
                                       const std::vector<BarcodeToolData*>& v);
    // The key selects the measure (or grade); another key leaves an empty block.
    bool SetToolDoublesParam(const char* tool, const char* key, const std::vector<BarcodeToolData*>& v);
    bool SetToolDoublesGradeParam(const char* tool, const char* key, const std::vector<BarcodeToolData*>& v);
    // Writes A, B, C, D, F or NA for the grade truncated toward zero (out: 3 bytes).
    static void Convert_Float_To_Grade(float grade, char* out);
    // 0 for one of the six grade words, non-zero otherwise; yields no number.
    static int Convert_Grade_To_Float(const char* word, float grade);

    // Test-tool conditions. With a non-null buffer (composition mode) the
    // model is untouched: length gives the buffer's size in bytes, and the
    // one-line writers put "tool input name text " into it and its length
    // into length (false when it does not fit), the text writer an empty text.
    // Characters of a kind-2 condition that Tcl reserves are written as
    // octal escapes, so each stays one field and the braces stay balanced.
    // An edit after which the tool's block would not read back as written
    // (a damaged list around it) is refused: false, the script unchanged.
    bool SetTestToolCondition(const char* tool, const char* input, const TestCondition* condition);
    bool SetTestToolConditionElement(const char* tool, const char* input, const TestCondition* condition);
    bool SetTestToolConditionElement(char*& buffer, int32_t& length, const char* tool, const char* input,
                                     const char* name, bool enabled, float low, float high, int32_t tolerance,
                                     int32_t index, float tolLow, float tolHigh);
    bool SetTestToolConditionElement(char*& buffer, int32_t& length, const char* tool, const char* input,
                                     const char* name, bool enabled, float low, float high, int32_t tolerance,
                                     int32_t index);
    bool SetTestToolConditionElement(char*& buffer, int32_t& length, const char* tool, const char* input,
                                     const char* name, bool enabled, char first, char second, int32_t index);
    bool SetTestToolConditionElement(char*& buffer, int32_t& length, const char* tool, const char* input,
                                     const char* name, bool enabled, const char* compare, const char* mask,
                                     int32_t index);
    bool SetTestToolConditionElementString(char*& buffer, int32_t& length, const char* tool, const char* input,
                                           const char* name, const char* text);
    bool SetTestToolConditionString(char*& buffer, int32_t& length, const char* tool, const char* input,
                                    const char* name, const char* text);
    // The typed condition list (param_condition_list1..4) and its element.
    bool FindTestToolParamLineNewCondType(const char* tool, const char* input, const char* name,
                                          bool& listFound, bool& elementFound);
    // key signal_input<n>, or system_error_input for the input SYSTEM_ERROR_INPUT.
    static constexpr int32_t SYSTEM_ERROR_INPUT = 6;
    bool SetTestToolInput(const char* tool, const char* key, int32_t input);
    bool SetTestToolInputInvert(const char* tool, const char* key, bool invert);
    // The element "name<number>" of the input's plain condition list, and its inversion line.
    bool SetTestToolSignalInput(const char* tool, const char* input, const char* name, int32_t number, bool invert);

private:
    // The text in the escaped form of EscapeChar.h, sized to fit.
    static std::string escapedText(const char* text);
    // before, a double quote, the escaped text, a double quote, after.
    static std::string quotedText(const char* text, const char* before, const char* after);
    // A character as one field of a list element: itself, or an octal escape
    // when Tcl reserves it or it is not printable.
    static std::string characterField(char c);
    // "key {", the elements, and the closing line.
    static Block listBlock(const char* key, Block elements, const char* closing);
    // writeValue of a result list block.
    bool writeList(const char* tool, const char* key, Block elements);

    // Writes the element lines into the plain or typed condition list of the
    // input, replacing the first element that isElement accepts. False, the
    // script unchanged, when the edited block would not read back as written.
    bool writeCondition(bool typed, const char* tool, const char* input,
                        const std::function<bool(const std::string&)>& isElement, Block element);
    bool writeConditionText(bool typed, char*& buffer, int32_t& length, const char* tool, const char* input,
                            const char* name, const std::string& text);
};

}  // namespace lmsx
