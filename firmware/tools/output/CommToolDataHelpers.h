#pragma once
// Pieces shared by the result items: distances as a converter prints them,
// unit labels of a given converter, table rows by id and list runs in the
// PLC register table.
#include <cstddef>
#include <cstdint>

#include "messaging/RwcConverter.h"
#include "tools/output/CommToolData.h"

namespace lmsx {

class CommToolBuffer;
class CommToolDataFormat;

// The value (already converted) as the converter prints it, rounded to its
// decimal places, appended as a string.
void addConverterText(CommToolBuffer* buffer, const RwcConverter& converter, float value);

// When the format's labels flag is set: the label, " (unit)" with the short
// name of the converter's unit, and " = " (three appends). For the items
// that label with a converter other than their own copy.
void addLabelWithConverterUnit(CommToolBuffer* buffer, const CommToolDataFormat* format,
                               const char* label, const RwcConverter& converter);

// A distance field without its delimiter: the label with the converter's
// unit (labels on), then, when valid, the pixel distance converted by the
// converter and written as it prints it.
void addDistanceField(CommToolBuffer* buffer, const CommToolDataFormat* format, const char* label,
                      float pixels, const RwcConverter& converter, bool valid);

// The row of the id in a table of rows that have an `id`; null when none.
template <typename Row, size_t N>
const Row* findRowById(const Row (&rows)[N], TY_COMM_TOOL_TOOL_DATA_ID id)
{
    for (const Row& row : rows) {
        if (row.id == id) {
            return &row;
        }
    }
    return nullptr;
}

// How a list run in the PLC table meets the table's edges. The count comes
// from the script, so both keep a huge one from stalling the inspection with
// a line per refused element.
enum class PlcRunEnd : uint8_t {
    // Every element goes through the table's own store, so one that does not
    // fit is refused there with its message; the run then ends, since the
    // elements after it lie beyond the table as well. Words before the first
    // are refused once and passed over.
    AFTER_REFUSAL,
    // The first element always goes to the table, which refuses a bad
    // location with its message; the run ends before the first later element
    // that starts outside the table (or when the stride does not advance).
    BEFORE_OUTSIDE,
};

// A run of `count` elements, element i at location + stride * i.
struct PlcListRun {
    int location;
    int count;
    int64_t stride;
    PlcRunEnd end;
    // AFTER_REFUSAL: the words an element needs in the table; the run ends
    // after the first element with fewer.
    int fitWords = 1;
};

// Stores the run's elements through store(index, location).
template <typename StoreElement>
void storePlcListRun(const PlcListRun& run, StoreElement store)
{
    const bool afterRefusal = run.end == PlcRunEnd::AFTER_REFUSAL;
    const int64_t lastFittingWord = CommToolData::PLC_WORDS - (run.fitWords - 1);
    int64_t index = 0;
    if (afterRefusal && run.location < 1 && run.count > 0) {
        store(0, run.location);
        index = (1 - static_cast<int64_t>(run.location) + run.stride - 1) / run.stride;
    }
    for (; index < run.count; ++index) {
        const int64_t word = run.location + run.stride * index;
        if (!afterRefusal && index > 0 &&
            (run.stride < 1 || word < 1 || word > CommToolData::PLC_WORDS)) {
            break;
        }
        store(static_cast<int>(index), static_cast<int>(word));
        if (afterRefusal && word > lastFittingWord) {
            break;
        }
    }
}

}  // namespace lmsx
