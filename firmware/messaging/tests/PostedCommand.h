#pragma once
// A command as a receiver saw it, for tests that check what was posted: its
// id, its variant's tag and its values (one for a scalar, the elements of a
// 32-bit array).
#include <cstdint>
#include <ostream>
#include <vector>

#include "messaging/CMF_Command_VAR.h"

namespace lmsx::test {

struct PostedCommand {
    uint32_t id = 0;
    uint16_t tag = 0;
    std::vector<uint32_t> values;

    bool operator==(const PostedCommand&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const PostedCommand& posted)
{
    out << posted.id << " tag " << posted.tag << " {";
    for (uint32_t value : posted.values) {
        out << " " << value;
    }
    return out << " }";
}

inline PostedCommand describePosted(CMF_Command_VAR& command)
{
    const CMF_Variant& value = command.getParam1();
    PostedCommand posted{command.messageType, value.tag, {}};
    switch (value.tag) {
    case VT_EMPTY:
        break;
    case VT_ARRAY_UI4:
        posted.values.assign(value.value.u32s, value.value.u32s + value.count);
        break;
    case VT_I1:
    case VT_UI1:
        posted.values.push_back(value.value.u8);
        break;
    case VT_UI2:
        posted.values.push_back(value.value.u16);
        break;
    default:
        posted.values.push_back(value.value.u32);
        break;
    }
    return posted;
}

}  // namespace lmsx::test
