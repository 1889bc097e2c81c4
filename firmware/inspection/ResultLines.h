#pragma once
// The result lines of one tool block as the script writers write them:
// each value goes through the script model's setter of its written form,
// and only when the block already holds the key's line, so that the
// write-back never adds a line. Used by InspectionScript's writers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "script/ScriptRecords.h"
#include "script/TclInterface.h"

namespace lmsx {

class StatusReport;

// A list key and the model's writer of that list.
template <class Element>
struct ResultList {
    const char* key;
    bool (TclInterface::*set)(const char*, const char*, const std::vector<Element>&);
};

class ResultLines {
public:
    // The written forms of execution times.
    enum class Time { TENTHS, MILLISECONDS, MILLISECONDS3 };

    ResultLines(TclInterface& script, const char* tool) : m_script(script), m_tool(tool) {}

    // Whether the tool's block holds a line whose first word is the key.
    bool holds(const char* key);

    void integer(const char* key, int32_t value);  // decimal
    // Truncated toward zero, saturating at the 32-bit range.
    void truncated(const char* key, double value);
    void real(const char* key, double value);         // %.6f
    void twoDecimals(const char* key, double value);  // %.2f
    void angle(const char* key, double value);        // %.2f, no conversion
    void shortReal(const char* key, float value);     // %-7g
    void text(const char* key, const char* value);    // unchanged
    void word(const char* key, const char* value);    // unchanged
    void flag(const char* key, bool value);           // "true" / "false"
    void quoted(const char* key, const char* value);  // {"escaped"}
    void point(const char* key, Point value);         // {%.2f %.2f}
    // Execution times in milliseconds: one decimal, three decimals, and a
    // value in 100 us units divided by 10 in single precision.
    void milliseconds(const char* key, double value);
    void milliseconds3(const char* key, double value);
    void tenths(const char* key, double value);
    void time(const char* key, double value, Time form);
    // "result_execution_time_min" and "result_execution_time_max".
    void executionTimeRange(double min, double max, Time form);
    // "tool_status" with the eight hexadecimal digits of a valid report; a
    // report that is not valid leaves the line as it is.
    void status(const StatusReport& report);

    // A list writer of the model, called only when the block holds the key.
    template <class Setter>
    void list(const char* key, Setter&& setter)
    {
        if (holds(key)) {
            setter(m_script, m_tool, key);
        }
    }

    // Each list of the table over the same elements.
    template <class Element, size_t N>
    void lists(const ResultList<Element> (&table)[N], const std::vector<Element>& elements)
    {
        for (const ResultList<Element>& entry : table) {
            list(entry.key, [&elements, &entry](TclInterface& script, const char* tool, const char* key) {
                (script.*entry.set)(tool, key, elements);
            });
        }
    }

private:
    // The setter of the model with the value, when the block holds the key.
    template <class Setter, class Value>
    void set(const char* key, Setter setter, Value value);

    TclInterface& m_script;
    const char* m_tool;
};

}  // namespace lmsx
