#pragma once
// Items that walk their directives in the plain pattern: text and
// end-of-line directives as such, parameters, results and statistics alike
// by id (from the item's table of values or the item's own writer), and the
// item's console lines for ids and types it does not know. Also the value of
// one table row, which the items of other patterns use as well.
#include <cstdint>

#include "tools/output/CommToolData.h"

namespace lmsx {

// One labelled value of an item's table and the number format it is
// written in. Integers are stored as 32-bit values, every float format as a
// float.
struct CommToolItemValue {
    // TEXT: a text the item formatted itself, written as it is; the float
    // is what the PLC table gets.
    enum Format { INTEGER, FLOAT_1D, FLOAT_3D, FLOAT_G, TEXT };

    const char* label = "";
    Format format = INTEGER;
    int integer = 0;
    float real = 0.0f;
    const char* text = "";

    static CommToolItemValue ofInt(const char* label, int value);
    static CommToolItemValue ofFloat(const char* label, float value, Format format = FLOAT_1D);
    // The text must live until the value is written.
    static CommToolItemValue ofText(const char* label, const char* text, float stored);
    // The results every tool item handles: success (7) and execution time
    // (4, in the time format). False for any other id.
    static bool ofCommonResult(TY_COMM_TOOL_TOOL_DATA_ID id, int success, float time,
                               Format timeFormat, CommToolItemValue& value);
    // The statistics every tool item handles: execution time minimum (5) and
    // maximum (6). False for any other id.
    static bool ofCommonStat(TY_COMM_TOOL_TOOL_DATA_ID id, float timeMin, float timeMax,
                             Format timeFormat, CommToolItemValue& value);

    // The number alone.
    void write(CommToolBuffer* buffer) const;
    // One field of a record: the label and " = " when the format's labels
    // are on, the number, the delimiter.
    void writeField(CommToolBuffer* buffer, const CommToolDataFormat* format) const;
    void store(int location, bool valid) const;
};

// The plain walk, the one every item of this pattern takes: text and
// end-of-line directives as such, parameters, results and statistics alike
// through the item's hooks, a console line for what the item does not know.
class CommToolDataPlain : public CommToolData {
public:
    // The wording of the walk's console lines for an id or a type the item
    // does not handle (every line names the item's class).
    enum class Wording : uint8_t {
        // Render: "Invalid TOOLID"; store: "Invalid TOOLID (id)", type
        // "X::StorePlcData() ERROR - Invalid data type (type)".
        TABLE,
        // Render: "Invalid TOOLID"; store: "Invalid TOOLID" without the id,
        // type "ERROR:  X::StorePlcData() - Invalid data type (type)".
        TOOL,
        // As TOOL, the render line "Invalid TOOLID=id".
        TOOL_NAMING_ID,
    };

    // The item's class name, for its console lines.
    explicit CommToolDataPlain(const char* className, Wording wording = Wording::TABLE)
        : m_className(className), m_wording(wording)
    {
    }

    // Always true.
    bool add2buffer(CommToolBuffer* buffer, CommToolDataFormat* format) final;
    void StorePlcData() final;

protected:
    // Called once at the start of each walk, before the first directive.
    virtual void beginWalk() {}
    // A parameter, result or statistic directive; false when the item does
    // not know the id (nothing written or stored). By default the value of
    // the item's table: label, value and delimiter, or the stored value.
    virtual bool writeValueDirective(CommToolBuffer* buffer, CommToolDataFormat* format,
                                     const TY_COMM_TOOL_TOOL_DATA& directive);
    virtual bool storeValueDirective(const TY_COMM_TOOL_TOOL_DATA& directive);
    // The value of an id the item's table has; false for any other id.
    virtual bool valueOf(TY_COMM_TOOL_TOOL_DATA_ID, CommToolItemValue&) const { return false; }
    // The valid flag of the table's PLC stores (result_success is always
    // valid).
    virtual bool plcValid() const { return true; }
    // Whether parameter directives are rendered like results; an item that
    // answers false reports them as an invalid type when rendering (they are
    // stored all the same).
    virtual bool rendersParameters() const { return true; }
    // Whether a text directive of this id is the item's; the others are
    // reported and neither written nor stored.
    virtual bool textAccepted(TY_COMM_TOOL_TOOL_DATA_ID) const { return true; }

private:
    // The console lines for an id, a type or a text the item does not
    // handle, while rendering or (storing) while storing.
    void printInvalidId(bool storing, TY_COMM_TOOL_TOOL_DATA_ID id) const;
    void printInvalidType(bool storing, int type) const;
    void printRefusedText(bool storing, TY_COMM_TOOL_TOOL_DATA_ID id) const;

    const char* m_className;
    Wording m_wording;
};

}  // namespace lmsx
