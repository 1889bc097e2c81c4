// Lookups over the parameter and result table.
#include "script/ToolResults.h"

#include <cstring>

namespace lmsx {

namespace {

// TT_ANY is a wildcard on both sides: as the asked type it accepts every row, and as a row's type
// it accepts every asked type, so TT_BLOB with "param_start_angle" still hits a row.
bool keyMatches(const ToolResultParams_t& row, TOOLTYPE type, const char* key)
{
    if (type != TT_ANY && row.toolType != type && row.toolType != TT_ANY) {
        return false;
    }
    // Neither pointer may be null here: the caller turns away a null key, and its loop ends at the
    // TT_END row, whose key is null, before calling this.
    return std::strcmp(row.key, key) == 0;
}

// The default row of getFirstToolType and getResultId.
constexpr ToolResultParams_t kUnknownRow = {TT_UNKNOWN, nullptr, TR_NONE, TrValueType{0}, 0, 0, 0,
                                            COMM_TOOL_PARAM, 0};

}  // namespace

bool ToolResults::GetToolResultParams(TOOLTYPE type, const char* key, ToolResultParams_t& row)
{
    if (key == nullptr) {
        return false;
    }
    for (const ToolResultParams_t* r = trParams; r->toolType != TT_END; ++r) {
        if (keyMatches(*r, type, key)) {
            row = *r;
            return true;
        }
    }
    return false;
}

bool ToolResults::GetToolResultParams(TOOLTYPE /*type*/, TY_COMM_TOOL_TOOL_DATA_ID id,
                                      ToolResultParams_t& row)
{
    for (const ToolResultParams_t* r = trParams; r->toolType != TT_END; ++r) {
        // An id shared by several groups yields the earliest group's value type and flags.
        if (r->resultId == id) {
            row = *r;
            return true;
        }
    }
    return false;
}

bool ToolResults::GetMaxStringLength(TOOLTYPE type, TY_COMM_TOOL_TOOL_DATA_ID id, int& length)
{
    for (const ToolResultStringLength_t* r = trStringLength; r->toolType != TT_END; ++r) {
        if (r->resultId == id && (type == TT_ANY || r->toolType == type)) {
            length = r->maxLength;
            return true;
        }
    }
    return false;
}

bool ToolResults::IsAnArray(TOOLTYPE type, TY_COMM_TOOL_TOOL_DATA_ID id)
{
    ToolResultParams_t row{};
    // The flag is read only after a hit.
    return GetToolResultParams(type, id, row) && row.isArray != 0;
}

TOOLTYPE getFirstToolType(const char* key)
{
    ToolResultParams_t row = kUnknownRow;
    if (key != nullptr) {
        // The result is ignored because a miss leaves kUnknownRow in place, so TT_UNKNOWN comes
        // back.
        ToolResults::GetToolResultParams(TT_ANY, key, row);
    }
    return row.toolType;
}

TY_COMM_TOOL_TOOL_DATA_ID getResultId(TOOLTYPE type, const char* key)
{
    ToolResultParams_t row = kUnknownRow;
    if (key != nullptr) {
        // On a miss the row keeps its TR_NONE.
        ToolResults::GetToolResultParams(type, key, row);
    }
    return row.resultId;
}

}  // namespace lmsx
