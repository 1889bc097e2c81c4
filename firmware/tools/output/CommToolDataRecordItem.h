#pragma once
// The walk shared by the items that read a tool's results and statistics
// records (object, geometric find, pattern find, locate, edge, measure):
// parameter directives and unknown types write nothing, result directives
// need the results record, statistic directives the statistics record, and
// ids outside an item's table are skipped without a message. Each item
// supplies its rows; the walk, the statistic rows, the list rule and the
// guarded PLC store live here once.
#include <cstddef>
#include <cstdint>

#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolData.h"

namespace lmsx {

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
    // The tool's success flag; only called with a results record.
    virtual bool succeeded() const = 0;
    // One result directive as text (results record present); an id outside
    // the item's table writes nothing.
    virtual void writeResult(CommToolBuffer* buffer, const CommToolDataFormat* format,
                             const TY_COMM_TOOL_TOOL_DATA& directive) = 0;
    // One result directive into the PLC table; `valid` is the success flag.
    virtual void storeResult(const TY_COMM_TOOL_TOOL_DATA& directive, bool valid) = 0;
    // Called for each directive the guarded store reaches, before it is
    // stored.
    virtual void beginPlcDirective() {}

    // The scratch point set to a location (converted as a location) or to
    // an offset (each coordinate converted as an offset); the next such call
    // overwrites it.
    const Point& scratchLocation(double x, double y);
    const Point& scratchOffset(double x, double y);

    // Tenths of a millisecond as milliseconds: made a float, then divided by
    // 10.
    static float milliseconds(double tenths) { return static_cast<float>(tenths) / 10.0f; }

    void printNullResults() const;
    // Ids 5 and 6 as floats valid when `valid`; other ids store nothing.
    void storeStatistic(const TY_COMM_TOOL_TOOL_DATA& directive, bool valid) const;
    // The number of list elements the PLC store may read: the smaller of the
    // tool's count field and the list size.
    static int readableCount(int countField, size_t listSize);
    // The same, printing the item's mismatch line when the two disagree.
    int checkedListCount(int countField, size_t listSize) const;

    // One row: the label with its unit text (labels on), the value when
    // `when` holds, the delimiter always.
    template <typename Value>
    void writeRow(CommToolBuffer* buffer, const CommToolDataFormat* format, const char* label,
                  CommToolDataUnitLabelStrategy unit, bool when, Value value) const
    {
        addLabel(buffer, format, label, unit);
        if (when) {
            value();
        }
        addDelimiter(buffer, format);
    }

    // One list row by the directive's element number: one element, none
    // (number past the list), or all of them with `separator` (null: none)
    // between two.
    template <typename Element>
    void writeList(CommToolBuffer* buffer, const CommToolDataFormat* format,
                   const TY_COMM_TOOL_TOOL_DATA& directive, const char* label,
                   CommToolDataUnitLabelStrategy unit, size_t size, const char* separator,
                   Element element) const
    {
        addLabel(buffer, format, label, unit);
        bool first = true;
        for (size_t i = 0; i < size; ++i) {
            if (!elementSelected(directive, static_cast<int>(i))) {
                continue;
            }
            if (!first && separator != nullptr) {
                buffer->add_string(separator);
            }
            element(static_cast<int>(i));
            first = false;
        }
        addDelimiter(buffer, format);
    }

    // List runs in the PLC table: `count` elements from the directive's
    // location, element i read through get(i) when i < `valid` and stored as
    // zero words without reading otherwise. A run ends after the first
    // element that starts beyond the table (the table refuses it with its
    // message), so a large count costs one refusal, not one per element.
    template <typename Get>
    static void storeFloats(const TY_COMM_TOOL_TOOL_DATA& directive, int valid, Get get)
    {
        storeRun(directive, 1, [&](int location, int i) {
            const bool ok = i < valid;
            PutPlcData(location, ok ? get(i) : 0.0f, ok);
        });
    }
    template <typename Get>
    static void storeUnsigneds(const TY_COMM_TOOL_TOOL_DATA& directive, int valid, Get get)
    {
        storeRun(directive, 1, [&](int location, int i) {
            const bool ok = i < valid;
            PutPlcData(location, ok ? plcWord(get(i)) : 0ul, ok);
        });
    }
    template <typename Get>
    static void storePoints(const TY_COMM_TOOL_TOOL_DATA& directive, int valid, Get get)
    {
        storeRun(directive, 2, [&](int location, int i) {
            const bool ok = i < valid;
            PutPlcData(location, ok ? Point(get(i)) : Point{}, ok);
        });
    }

    // A signed result as the unsigned 32-bit word the table stores.
    static unsigned long plcWord(int32_t value) { return static_cast<uint32_t>(value); }

private:
    template <typename Element>
    static void storeRun(const TY_COMM_TOOL_TOOL_DATA& directive, int words, Element element)
    {
        for (int i = 0; i < directive.count; ++i) {
            const int location = directive.location + words * i;
            element(location, i);
            if (location > PLC_WORDS) {
                return;
            }
        }
    }

    const char* m_className;
};

}  // namespace lmsx
