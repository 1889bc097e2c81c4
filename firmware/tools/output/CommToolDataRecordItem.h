#pragma once
// The walk shared by the items that read a tool's results and statistics
// records (object, geometric find, pattern find, locate, edge, measure):
// parameter directives and unknown types write nothing, result directives
// need the results record, statistic directives the statistics record, and
// ids outside an item's table are skipped without a message. Each item
// gives its table of rows (label, unit, number format, when a value is
// written and when it is valid in the PLC table, list or not) and the value
// of a row; the walks, the list rule and the PLC list runs live here once.
#include <cstddef>
#include <cstdint>
#include <span>

#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolData.h"

namespace lmsx {

// How a row's value is written as text. The PLC store follows from it:
// integers as unsigned words, points as two floats, the rest as a float.
enum class RecordFormat : uint8_t {
    INT,        // "%d"
    FLOAT_1D,   // "%-.1f", clamped
    FLOAT_2D,   // "%-.2f", clamped
    ANGLE_2D,   // "%-.2f" within +-180
    POINT,      // the buffer converter's point text
    CONVERTED,  // the float in the item converter's rounded text
};

// When a row's value is written as text, or valid in the PLC table (where
// every condition but ALWAYS also needs the tool's success).
enum class RecordWhen : uint8_t {
    ALWAYS,
    SUCCEEDED,  // success flag nonzero
    FOUND,      // the tool's count field above 0
    LISTED,     // the list not empty
    READABLE,   // PLC: at least one list element may be read
    BRIGHT,     // bright objects found
    DARK,       // dark objects found
};

// List rows take the directive's element number as text and write `count`
// elements into the PLC table.
enum class RecordList : uint8_t {
    NONE,
    BLANK_SEPARATED,  // numbers, one blank between two
    JOINED,           // points, nothing between
};

// Short names for the items' tables of rows.
namespace record_rows {
using F = RecordFormat;
using W = RecordWhen;
using L = RecordList;
}  // namespace record_rows

struct RecordRow {
    TY_COMM_TOOL_TOOL_DATA_ID id;
    const char* label;
    CommToolDataUnitLabelStrategy unit;
    RecordFormat format;
    RecordWhen text;
    RecordWhen plc;
    RecordList list = RecordList::NONE;
};

// The rows every such item has: the success flag, always written and valid,
// and the execution time in milliseconds, valid for a successful tool.
inline constexpr RecordRow kSuccessRow{TR_RESULT_SUCCESS, "Success", UNIT_LABEL_NONE,
                                       RecordFormat::INT, RecordWhen::ALWAYS, RecordWhen::ALWAYS};
constexpr RecordRow executionTimeRow(RecordWhen text)
{
    return RecordRow{TR_RESULT_EXECUTION_TIME, "Execution Time", UNIT_LABEL_NONE,
                     RecordFormat::FLOAT_1D, text, RecordWhen::SUCCEEDED};
}

// One value of a row; the row's format says which member counts.
struct RecordValue {
    int32_t integer = 0;
    float real = 0.0f;
    Point point{};

    static RecordValue ofInt(int32_t value) { return RecordValue{value, 0.0f, Point{}}; }
    static RecordValue ofFloat(float value) { return RecordValue{0, value, Point{}}; }
    static RecordValue ofPoint(const Point& value) { return RecordValue{0, 0.0f, value}; }
};

class CommToolDataRecordItem : public CommToolData {
public:
    // Every directive in list order; true when the buffer has not
    // overflowed afterwards.
    bool add2buffer(CommToolBuffer* buffer, CommToolDataFormat* format) override;
    // The guarded store: directives outside 1..464 or with count 0 are
    // skipped silently; without a results record the walk prints its
    // message and ends.
    void StorePlcData() override;

    // Statistics minimum and maximum in milliseconds (the stored tenths
    // made a float, then divided by 10). Only called with a statistics
    // record.
    virtual float GetExecTimeMin() const = 0;
    virtual float GetExecTimeMax() const = 0;

protected:
    // `className` names the item in its console lines (a literal).
    CommToolDataRecordItem(TOOLTYPE type, const char* className);

    virtual bool hasResults() const = 0;
    virtual bool hasStats() const = 0;
    // The item's table.
    virtual std::span<const RecordRow> rows() const = 0;
    // The value of a row (element `element` of a list row); only asked for
    // values that are written or valid. Point values are converted.
    virtual RecordValue valueOf(TY_COMM_TOOL_TOOL_DATA_ID id, int element) = 0;
    // The tool's success flag; only called with a results record.
    virtual bool succeeded() const = 0;
    // Conditions beyond ALWAYS and SUCCEEDED; none by default.
    virtual bool holds(RecordWhen) const { return false; }
    // The elements a text list row walks (the list size).
    virtual size_t listSize() const { return 0; }
    // The elements a PLC list row may read while the tool succeeded.
    virtual int readableElements() const { return 0; }
    // Called for each directive the guarded store reaches, before it is
    // stored.
    virtual void beginPlcDirective() {}
    virtual const char* labelOf(const RecordRow& row) const { return row.label; }

    // The row of an id in the item's table; null when there is none.
    const RecordRow* rowOf(TY_COMM_TOOL_TOOL_DATA_ID id) const;
    // One result directive into the PLC table (results record present).
    void storeResult(const TY_COMM_TOOL_TOOL_DATA& directive, bool succeeded);
    // Ids 5 and 6 as floats valid when `valid`; other ids store nothing.
    void storeStatistic(const TY_COMM_TOOL_TOOL_DATA& directive, bool valid) const;
    void printNullResults() const;

    // The scratch point set to a location (converted as a location) or to
    // an offset (each coordinate converted as an offset); the next such call
    // overwrites it.
    const Point& scratchLocation(double x, double y);
    const Point& scratchOffset(double x, double y);

    // An angle result after the real-world angle conversion of the item's
    // tool type and the id.
    float convertedAngle(float angle, TY_COMM_TOOL_TOOL_DATA_ID id) const;

    // Tenths of a millisecond as milliseconds: made a float, then divided by
    // 10.
    static float milliseconds(double tenths) { return static_cast<float>(tenths) / 10.0f; }
    // The number of list elements the PLC store may read: the smaller of the
    // tool's count field and the list size.
    static int readableCount(int countField, size_t listSize);
    // The same, printing the item's mismatch line when the two disagree.
    int checkedListCount(int countField, size_t listSize) const;

private:
    void writeResult(CommToolBuffer* buffer, const CommToolDataFormat* format,
                     const TY_COMM_TOOL_TOOL_DATA& directive);
    void writeValue(CommToolBuffer* buffer, RecordFormat format, const RecordValue& value) const;
    // A list row's run of `count` elements from the directive's location;
    // element i is read when i < `readable`, stored as zero words otherwise.
    // The run ends after the first element that starts beyond the table
    // (the table refuses it with its message), so a large count costs one
    // refusal, not one per element.
    void storeList(const TY_COMM_TOOL_TOOL_DATA& directive, const RecordRow& row, int readable);
    bool conditionHolds(RecordWhen when) const;

    const char* m_className;
};

// The records every such item reads: the tool's parameters (kept, never
// read), its results (a success flag and an execution time in tenths) and
// its statistics (the execution time minimum and maximum in tenths, first
// in the record). They belong to the tool's binding; any may be null.
template <class Params, class Results, class Stats>
class CommToolDataRecords : public CommToolDataRecordItem {
public:
    int GetSuccess() const { return m_results->success; }
    float GetExecTime() const { return milliseconds(m_results->execution_time); }
    float GetExecTimeMin() const override { return milliseconds(timeMin(*m_stats)); }
    float GetExecTimeMax() const override { return milliseconds(timeMax(*m_stats)); }

protected:
    CommToolDataRecords(TOOLTYPE type, const char* className, const Params* params,
                        const Results* results, const Stats* stats)
        : CommToolDataRecordItem(type, className),
          m_params(params),
          m_results(results),
          m_stats(stats)
    {
    }

    bool hasResults() const override { return m_results != nullptr; }
    bool hasStats() const override { return m_stats != nullptr; }
    bool succeeded() const override { return m_results->success != 0; }
    // The success flag and the execution time; the item's other rows.
    RecordValue valueOf(TY_COMM_TOOL_TOOL_DATA_ID id, int element) override
    {
        if (id == TR_RESULT_SUCCESS) {
            return RecordValue::ofInt(GetSuccess());
        }
        if (id == TR_RESULT_EXECUTION_TIME) {
            return RecordValue::ofFloat(GetExecTime());
        }
        return itemValue(id, element);
    }
    virtual RecordValue itemValue(TY_COMM_TOOL_TOOL_DATA_ID id, int element) = 0;

    const Params* m_params;
    const Results* m_results;
    const Stats* m_stats;

private:
    // Records name the pair, or hold it as the first two of their values.
    static double timeMin(const Stats& stats)
    {
        if constexpr (requires { stats.exec_time_min; }) {
            return stats.exec_time_min;
        } else {
            return stats.values[0];
        }
    }
    static double timeMax(const Stats& stats)
    {
        if constexpr (requires { stats.exec_time_max; }) {
            return stats.exec_time_max;
        } else {
            return stats.values[1];
        }
    }
};

// The search tools' items: a match count field and a match list, which the
// PLC store compares for every directive it reaches (a line while they
// disagree) and reads no further than the smaller of the two.
template <class Params, class Results, class Stats>
class CommToolDataSearchRecords : public CommToolDataRecords<Params, Results, Stats> {
public:
    int GetMatchCount() const { return this->m_results->match_count; }

protected:
    using CommToolDataRecords<Params, Results, Stats>::CommToolDataRecords;

    bool holds(RecordWhen when) const override
    {
        switch (when) {
            case RecordWhen::FOUND:
                return GetMatchCount() > 0;
            case RecordWhen::LISTED:
                return !this->m_results->matches.empty();
            default:
                return false;
        }
    }
    size_t listSize() const override { return this->m_results->matches.size(); }
    int readableElements() const override { return m_plcCount; }
    void beginPlcDirective() override
    {
        m_plcCount = this->checkedListCount(GetMatchCount(), this->m_results->matches.size());
    }

private:
    int m_plcCount = 0;  // set for each directive the store reaches
};

}  // namespace lmsx
