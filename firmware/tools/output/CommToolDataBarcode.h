#pragma once
// The output item of one barcode tool. A per-symbol result is written for
// the symbol the directive's element number names (1-based), or for every
// symbol found when that number is 0 or less. Result directives need the
// tool's results record and statistic directives its statistics record;
// without them the directive writes and stores nothing. On the remote
// command channel the decoded data goes out quoted, in its escaped form;
// other ports get the bytes unchanged.
#include "messaging/RwcConverter.h"
#include "tools/inspection/BarcodeTool.h"
#include "tools/output/CommToolData.h"

namespace lmsx {

class CommToolDataBarcode : public CommToolData {
public:
    // The decoded data passes through a work buffer of this size.
    static constexpr int DATA_BUFFER_SIZE = 6234;

    // The three records are the tool's: borrowed, any of them may be null.
    CommToolDataBarcode(TY_BARCODE_TOOL_PARAMS* params, BcrResults* results,
                        TY_BARCODE_TOOL_STATS* stats);

    // Answers true while the buffer has not overflowed.
    bool add2buffer(CommToolBuffer* buffer, CommToolDataFormat* format) override;
    // Per-symbol results take `count` slots whether or not that many symbols
    // were found; slots beyond them are cleared.
    void StorePlcData() override;

    // Whole-run values of the results record (the two statistics of the
    // statistics record); 0 without the record.
    int GetSuccess() const;
    int GetMaxTimeExceeded() const;
    float GetExecTime() const;     // milliseconds
    float GetExecTimeMin() const;  // milliseconds
    float GetExecTimeMax() const;  // milliseconds
    int GetNumBarcodesFound() const;

    // Per-symbol values by 0-based index. An index that names no symbol
    // found gives null words, 0, {0, 0} and the point (0, 0).
    const char* GetBarcodeType(int index) const;
    const char* GetReadStatus(int index) const;
    const char* GetSymbolType(int index) const;
    int GetNumElementsRead(int index) const;
    TY_BARCODE_2D_DIMENSION GetSymbolDimensions(int index) const;
    // The fourth corner converted with the item's converter, held in the
    // item until the next call.
    const Point& GetBarcodeCoordinates(int index);
    float GetSymbolContrast(int index) const;
    float GetVerticalPrintGrowth(int index) const;
    float GetHorizontalPrintGrowth(int index) const;
    float GetAxialNonuninformity(int index) const;
    float GetFixedPatternDamage(int index) const;
    float GetQzDamage(int index) const;
    float GetGridNonuniformity(int index) const;
    float GetUnusedErrorCorrection(int index) const;
    float GetMinReflectance(int index) const;
    float GetMaxReflectance(int index) const;
    float GetGlobalThreshold(int index) const;
    float GetMinEdgeContrast(int index) const;
    float GetModulation(int index) const;
    float GetDefects(int index) const;
    float GetDecodeability(int index) const;
    float GetWidthHeightProportion(int index) const;
    float GetReflectanceBarECmin(int index) const;
    float GetReflectanceSpaceECmin(int index) const;
    float GetERNMax(int index) const;
    // Grade letters from the numeric grades.
    const char* GetOverallGrade(int index) const;
    const char* GetDecodeGrade(int index) const;
    const char* GetSymbolContrastGrade(int index) const;
    const char* GetNonuniformityGrade(int index) const;
    const char* GetGridNonuniformityGrade(int index) const;
    const char* GetFixedPatternDamageGrade(int index) const;
    const char* GetQzDamageGrade(int index) const;
    const char* GetUnusedErrorCorrectionGrade(int index) const;
    const char* GetModulationGrade(int index) const;
    const char* GetMinReflectanceGrade(int index) const;
    const char* GetMinEdgeContrastGrade(int index) const;
    const char* GetDefectsGrade(int index) const;
    const char* GetDecodabilityGrade(int index) const;

    // The numeric grade truncated toward zero: 4 "A", 3 "B", 2 "C", 1 "D",
    // -1 "NA", anything else "F".
    static const char* GetGrade(float grade);
    // "Any" .. "Pharmacode"; "Unknown" for 0 and any value without a word.
    static const char* symbologyWord(int32_t symbology);

private:
    // Symbols that the record both counts and lists.
    int symbolCount() const;
    // The symbol of a 0-based index, or null when it names none found.
    const BarcodeToolData* symbol(int index) const;
    float measure(TY_COMM_TOOL_TOOL_DATA_ID id, int index) const;
    const char* grade(TY_COMM_TOOL_TOOL_DATA_ID id, int index) const;
    // The type, read-status, symbology or grade word of a symbol.
    const char* word(TY_COMM_TOOL_TOOL_DATA_ID id, int index) const;
    // Null for an id that is no per-symbol result.
    static const char* perSymbolLabel(TY_COMM_TOOL_TOOL_DATA_ID id);
    static bool isMetric(TY_COMM_TOOL_TOOL_DATA_ID id);

    void writeResult(CommToolBuffer* buffer, const CommToolDataFormat* format,
                     const TY_COMM_TOOL_TOOL_DATA& directive);
    void writeStatistic(CommToolBuffer* buffer, const CommToolDataFormat* format,
                        TY_COMM_TOOL_TOOL_DATA_ID id) const;
    // The selected symbols' values with their separators.
    void writeSymbols(CommToolBuffer* buffer, const CommToolDataFormat* format,
                      const TY_COMM_TOOL_TOOL_DATA& directive);
    static void writeSeparator(CommToolBuffer* buffer, const CommToolDataFormat* format,
                               TY_COMM_TOOL_TOOL_DATA_ID id);
    // One symbol's value of a per-symbol id other than a measure.
    void writeSymbolValue(CommToolBuffer* buffer, const CommToolDataFormat* format,
                          TY_COMM_TOOL_TOOL_DATA_ID id, int index);
    void writeData(CommToolBuffer* buffer, const CommToolDataFormat* format, int index) const;

    void storeResult(const TY_COMM_TOOL_TOOL_DATA& directive);
    // Locations one symbol's slot of a per-symbol id takes; textWords for a text.
    static int slotWords(TY_COMM_TOOL_TOOL_DATA_ID id, int textWords);
    // Symbol index's slot of a per-symbol id; `words` is the room of a text.
    void storeSymbolSlot(TY_COMM_TOOL_TOOL_DATA_ID id, int location, int words, int index);

    [[maybe_unused]] TY_BARCODE_TOOL_PARAMS* m_params;  // kept with the item, not read
    BcrResults* m_results;
    TY_BARCODE_TOOL_STATS* m_stats;
};

}  // namespace lmsx
