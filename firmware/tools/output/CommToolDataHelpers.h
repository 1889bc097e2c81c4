#pragma once
// Pieces shared by the result items of the blob, bead and profile tools:
// distances as a converter prints them, unit labels of a given converter,
// table rows by id and list runs in the PLC register table.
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

// Stores a list run of `count` elements through store(index, location),
// element i at location + stride * i (stride 2 for points). Every element
// goes through the table's own store, so one that does not fit is refused
// there with its message; the run then ends, since the elements after it
// lie beyond the table as well. Words before the first are refused once
// and passed over. The count comes from the script, so this keeps a huge
// one from stalling the inspection with a line per refused element.
template <typename StoreElement>
void storePlcListRun(int location, int count, int stride, StoreElement store)
{
    const int64_t lastFirstWord = CommToolData::PLC_WORDS - (stride - 1);
    int64_t index = 0;
    if (location < 1 && count > 0) {
        store(0, location);
        index = (1 - static_cast<int64_t>(location) + stride - 1) / stride;
    }
    for (; index < count; ++index) {
        const int64_t word = location + stride * index;
        store(static_cast<int>(index), static_cast<int>(word));
        if (word > lastFirstWord) {
            break;
        }
    }
}

}  // namespace lmsx
