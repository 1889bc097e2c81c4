// Result lines of one tool block, written only where they exist.
#include "inspection/ResultLines.h"

#include "script/ScriptText.h"
#include "script/StatusReport.h"

namespace lmsx {

namespace {

using CharSetter = bool (TclInterface::*)(const char*, const char*, const char*);

}  // namespace

// Writes single values into one tool's block through the script model's typed setters. The public
// writers choose a setter or a conversion and mostly meet in set, which asks holds before touching
// the model, so a missing key is silently ignored. A line counts as held only if the lookup both
// succeeds and reports it found. The result of a setter is not passed on to the caller.
bool ResultLines::holds(const char* key)
{
    bool found = false;
    return m_script.FindParamLine(m_tool, key, found) && found;
}

// The setter is a pointer to a TclInterface member, and its value type is deduced from the call.
// The body can stay in this file because the template is private and used only by the methods
// here.
template <class Setter, class Value>
void ResultLines::set(const char* key, Setter setter, Value value)
{
    if (holds(key)) {
        (m_script.*setter)(m_tool, key, value);
    }
}

void ResultLines::integer(const char* key, int32_t value) { set(key, &TclInterface::SetToolIntParam, value); }

void ResultLines::truncated(const char* key, double value) { integer(key, scripttext::truncate(value)); }

void ResultLines::real(const char* key, double value) { set(key, &TclInterface::SetToolDoubleParam, value); }

void ResultLines::twoDecimals(const char* key, double value) { set(key, &TclInterface::SetToolDouble2f, value); }

void ResultLines::angle(const char* key, double value) { set(key, &TclInterface::SetToolResultAngle, value); }

void ResultLines::shortReal(const char* key, float value)
{
    set(key, &TclInterface::SetToolResultFloat7Digits, value);
}

void ResultLines::text(const char* key, const char* value)
{
    set(key, &TclInterface::SetToolResultString, value);
}

// The cast fixes the three-string signature, since an overloaded name alone would not let the
// template deduce the setter's type.
void ResultLines::word(const char* key, const char* value)
{
    set(key, static_cast<CharSetter>(&TclInterface::SetToolCharParam), value);
}

void ResultLines::flag(const char* key, bool value) { text(key, value ? "true" : "false"); }

void ResultLines::quoted(const char* key, const char* value) { set(key, &TclInterface::SetStringCharData, value); }

void ResultLines::point(const char* key, Point value) { set(key, &TclInterface::SetToolSinglePointParam, value); }

void ResultLines::milliseconds(const char* key, double value)
{
    set(key, &TclInterface::SetToolExecTimeParam, value);
}

void ResultLines::milliseconds3(const char* key, double value)
{
    set(key, &TclInterface::SetToolExecTimeDot3, value);
}

void ResultLines::tenths(const char* key, double value)
{
    // The division is done in float and then widened, so the digits match single precision
    // arithmetic: 1234 units become about 123.4 ms.
    milliseconds(key, static_cast<double>(static_cast<float>(value) / 10.0f));
}

// Lets a caller choose the form as data, so the minimum and maximum of a range share one
// conversion.
void ResultLines::time(const char* key, double value, Time form)
{
    switch (form) {
    case Time::TENTHS:
        tenths(key, value);
        break;
    case Time::MILLISECONDS:
        milliseconds(key, value);
        break;
    case Time::MILLISECONDS3:
        milliseconds3(key, value);
        break;
    }
}

void ResultLines::executionTimeRange(double min, double max, Time form)
{
    time("result_execution_time_min", min, form);
    time("result_execution_time_max", max, form);
}

void ResultLines::status(const StatusReport& report)
{
    // Eight digits and the terminator need nine bytes.
    char digits[9] = {};
    if (report.GetStatusString(digits, sizeof digits)) {
        text("tool_status", digits);
    }
}

}  // namespace lmsx
