#pragma once
// The vocabulary that the script, the tool bindings, the tools and the
// result output share: the tool-type words, one descriptor row per parameter
// or result key of each tool type, and the longest texts of some barcode
// results. Constant tables; every lookup is reentrant.
// Plain C++: the updater compiles it too.
#include <cstdint>

#include "script/ToolResultIds.h"

namespace lmsx {

// Value type of a key.
enum TrValueType : int32_t {
    TR_INTEGER = 1,
    TR_REAL = 2,
    TR_POINT = 3,  // two reals
    TR_TEXT = 4,
};

// Kind of an output directive of the communication tool.
enum CommToolResultType : int32_t {
    COMM_TOOL_PARAM = 0,  // rendered like a result
    COMM_TOOL_RESULT = 1,
    COMM_TOOL_STAT = 2,   // execution time minimum and maximum
    COMM_TOOL_TEXT = 4,   // the directive's own text
    COMM_TOOL_EOL = 5,    // the format's end-of-line string
};

// One row of `trParams`. The key points into the constant table.
struct ToolResultParams_t {
    TOOLTYPE toolType;  // TT_ANY: a key of every tool type; TT_END ends the table
    const char* key;
    TY_COMM_TOOL_TOOL_DATA_ID resultId;
    TrValueType valueType;
    int32_t isArray;  // 1: one value per found item, indexed
    int32_t column6;  // carried with the row, read by nothing
    int32_t column7;  // carried with the row, read by nothing
    CommToolResultType kind;
    int32_t column9;  // carried with the row, read by nothing
};

// One row of `trStringLength`: the longest text of a result, in characters.
struct ToolResultStringLength_t {
    TOOLTYPE toolType;  // TT_END ends the table
    const char* key;
    TY_COMM_TOOL_TOOL_DATA_ID resultId;
    int32_t maxLength;
};

// Entry i is the script word of TOOLTYPE i; a null entry follows the last.
extern const char* const tooltypes[TOOLTYPE_COUNT + 1];

constexpr int TR_PARAMS_ROWS = 356;
// Grouped by tool type; the row after the last has tool type TT_END.
extern const ToolResultParams_t trParams[TR_PARAMS_ROWS + 1];

constexpr int TR_STRING_LENGTH_ROWS = 16;
extern const ToolResultStringLength_t trStringLength[TR_STRING_LENGTH_ROWS + 1];

// Lookups over the tables. Every search takes the rows in table order and
// stops at the first match; a hit copies the whole row, a miss leaves the
// caller's row untouched.
class ToolResults {
public:
    // The row whose key equals the key exactly (case-sensitive) and whose
    // type is the given type or TT_ANY; any row of the key when the given
    // type is TT_ANY. False for a null key.
    static bool GetToolResultParams(TOOLTYPE type, const char* key, ToolResultParams_t& row);
    // The first row with the id, whatever its tool type: the type takes no
    // part in the search (for the common ids this is the geo row).
    static bool GetToolResultParams(TOOLTYPE type, TY_COMM_TOOL_TOOL_DATA_ID id,
                                    ToolResultParams_t& row);
    // The longest text of the result id of the type (any type for TT_ANY).
    static bool GetMaxStringLength(TOOLTYPE type, TY_COMM_TOOL_TOOL_DATA_ID id, int& length);
    // The by-id lookup's array flag; false when no row holds the id.
    static bool IsAnArray(TOOLTYPE type, TY_COMM_TOOL_TOOL_DATA_ID id);
};

// The tool type of the first group that holds the key: TT_ANY for the keys
// of every tool, TT_UNKNOWN for a key that no row holds or null.
TOOLTYPE getFirstToolType(const char* key);

// The id of the key for the type (any type for TT_ANY); TR_NONE for a key
// that no row of that type holds, or null.
TY_COMM_TOOL_TOOL_DATA_ID getResultId(TOOLTYPE type, const char* key);

}  // namespace lmsx
