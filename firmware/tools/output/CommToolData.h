#pragma once
// The base of every output item of the communication tool. An item holds an
// ordered list of directives (which result of its tool, where it goes in
// the PLC register table, how much room a text takes there) and renders
// them as text into a buffer (`add2buffer`) or stores them into the PLC
// register table (`StorePlcData`). Each per-tool item walks its directives
// in the plain or the guarded pattern; the shared pieces of those walks and
// the PLC stores live here. Items are used by the task that runs the
// inspection script only and carry no lock.
#include <cstdint>
#include <list>

#include "messaging/RwcConverter.h"
#include "script/ScriptRecords.h"
#include "script/ToolResultIds.h"
#include "script/ToolResults.h"

namespace lmsx {

class CommToolBuffer;
class CommToolDataFormat;
class LMSXFileIO;

// One directive.
struct TY_COMM_TOOL_TOOL_DATA {
    CommToolResultType type = COMM_TOOL_RESULT;
    TY_COMM_TOOL_TOOL_DATA_ID id = TR_NONE;
    // Type 4: the owned, NUL-terminated text (the tool's name). Null for
    // every other type.
    char* text = nullptr;
    // Every type but 4: the 1-based element a list result renders as text
    // (0 or less: all elements). Set to the location by AddDirective.
    int32_t element = 0;
    int32_t location = 0;  // first PLC word, 1-based; 0: none given
    int32_t count = 0;     // text: nonzero = also stored in the PLC table
    int32_t length = 0;    // longest text in bytes the PLC table must hold
};

enum CommToolDataUnitLabelStrategy : int32_t {
    UNIT_LABEL_NONE = 0,
    UNIT_LABEL_DISTANCE = 1,  // the converter's unit
    UNIT_LABEL_LOCATION = 2,  // pixels, or the converter's unit when it converts locations
    UNIT_LABEL_OFFSET = 3,    // as for locations
};

class CommToolData {
public:
    // Words in the PLC register table.
    static constexpr int PLC_WORDS = 464;

    CommToolData();
    CommToolData(const CommToolData&) = delete;
    CommToolData& operator=(const CommToolData&) = delete;
    virtual ~CommToolData();

    // Renders the directives; the base writes nothing and answers false.
    virtual bool add2buffer(CommToolBuffer* buffer, CommToolDataFormat* format);
    // Stores the directives into the PLC register table; the base stores
    // nothing.
    virtual void StorePlcData();

    // Id 0 is refused with a console line; id 3 goes to AddDirectiveToolName
    // (its type ignored).
    void AddDirective(TY_COMM_TOOL_TOOL_DATA_ID id, CommToolResultType type, int location,
                      int count, int length, const char* text);
    // Type 4, id 3, an owned copy of the name; a null name adds nothing.
    void AddDirectiveToolName(const char* name, int location, int count, int length);
    void add_tool_data_eol();

    TOOLTYPE toolType() const { return m_toolType; }
    const std::list<TY_COMM_TOOL_TOOL_DATA>& directives() const { return m_directives; }

    // " (name)" into out, which must hold the name and 4 more bytes.
    static void getFormattedUnitsOutput(const char* unitName, char* out);

    // The PLC register table and its settings, published by the fieldbus
    // module when it starts; null until then (every store then prints its
    // message and stores nothing). The table is 464 words of 32 bits held as
    // 16-bit registers high byte first, 4-byte aligned; each word is written
    // with one aligned 32-bit store. Settings are read at every store.
    static uint8_t* plcDataBase;
    static const int* plc32BitFormat;          // 1: low half first
    static const int* plcProtocol;             // 0, 2: Modbus string layout; else "AB"
    static const int* stringByteOrderLowHigh;  // Modbus layout: nonzero = first char low

    // Refused stores print their console line and leave the table as it was.
    static void PutPlcData(int location, unsigned long value, bool valid);
    static void PutPlcData(int location, float value, bool valid);
    static void PutPlcData(int location, const Point& point, bool valid);
    static void PutPlcData(int location, const char* text, int length, int numLocations,
                           bool valid);
    static void PutPlcDataInUnits(int location, float pixels, const RwcConverter& converter,
                                  bool valid);

protected:
    // The label, its unit text and " = ". Labels flag not consulted.
    void addLabelWithUnits(CommToolBuffer* buffer, const char* label,
                           CommToolDataUnitLabelStrategy strategy) const;
    // The label and " = " when the format's labels flag is set, with the
    // strategy's unit text.
    void addLabel(CommToolBuffer* buffer, const CommToolDataFormat* format, const char* label,
                  CommToolDataUnitLabelStrategy strategy = UNIT_LABEL_NONE) const;
    static void addDelimiter(CommToolBuffer* buffer, const CommToolDataFormat* format);
    static void addEol(CommToolBuffer* buffer, const CommToolDataFormat* format);
    // A type-4 directive as text: its text, then the delimiter (a directive
    // without a text writes the delimiter only).
    static void addTextDirective(CommToolBuffer* buffer, const CommToolDataFormat* format,
                                 const TY_COMM_TOOL_TOOL_DATA& directive);
    // A type-4 directive with a nonzero count into the PLC table: its text
    // (none: the empty text) with length / 4 + 2 words of room, valid.
    // Count 0 stores nothing.
    static void storeTextDirective(const TY_COMM_TOOL_TOOL_DATA& directive);
    // The guarded pattern's PLC skip: location outside 1..464 or count 0.
    static bool guardedPlcSkips(const TY_COMM_TOOL_TOOL_DATA& directive);
    // Whether a list element (0-based index) is rendered for the directive.
    static bool elementSelected(const TY_COMM_TOOL_TOOL_DATA& directive, int index);

    // Label (when labels are on), the angle converted for the tool type and
    // id (only when valid), the delimiter.
    void writeAngle(CommToolBuffer* buffer, CommToolDataFormat* format, const char* label,
                    float angle, TOOLTYPE type, TY_COMM_TOOL_TOOL_DATA_ID id, bool conversion,
                    bool valid) const;
    // Converts tmpPoint in place with rwc (through single precision).
    void convertTmpPoint();

    TOOLTYPE m_toolType = TT_UNKNOWN;  // set by each item's constructor
    std::list<TY_COMM_TOOL_TOOL_DATA> m_directives;
    LMSXFileIO* m_fileIO;
    RwcConverter rwc;
    Point tmpPoint{};
};

}  // namespace lmsx
