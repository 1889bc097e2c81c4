#pragma once
// Items that walk their directives in the plain pattern: text and
// end-of-line directives as such, parameters, results and statistics alike
// by id from the item's table of values, and the item's own console lines
// for ids and types it does not know. Also the value of one table row,
// which the items of other patterns use as well.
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
    void store(int location, bool valid) const;
};

class CommToolDataPlain : public CommToolData {
public:
    // The item's class name, for its console lines.
    explicit CommToolDataPlain(const char* className) : m_className(className) {}

    // Always true.
    bool add2buffer(CommToolBuffer* buffer, CommToolDataFormat* format) override;
    void StorePlcData() override;

protected:
    // The value of an id the item handles; false for any other id.
    virtual bool valueOf(TY_COMM_TOOL_TOOL_DATA_ID id, CommToolItemValue& value) const = 0;
    // The valid flag of the PLC stores (result_success is always valid).
    virtual bool plcValid() const = 0;
    // Whether parameter directives are rendered like results; an item that
    // answers false reports them as an invalid type when rendering (they are
    // stored all the same).
    virtual bool rendersParameters() const { return true; }
    // The item's console line for an id or a type it does not handle, while
    // rendering or (storing) while storing; by default the lines of the
    // colour match and math items, with the item's class name.
    virtual void printInvalidId(bool storing, TY_COMM_TOOL_TOOL_DATA_ID id) const;
    virtual void printInvalidType(bool storing, int type) const;

private:
    const char* m_className;
};

}  // namespace lmsx
