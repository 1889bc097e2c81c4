#pragma once
// Raw delimiter bytes in the escaped form the camera file holds, written by
// the channel's own escaper: the seeds of the channel's harnesses.
#include <cstring>
#include <string>

#include "runtime/portstead/RCCEscape.h"

namespace fuzz {

inline std::string escapedText(const std::string& raw)
{
    const int size = lmsx::rccStrLenWithEscChar(raw.data(), static_cast<int>(raw.size()));
    std::string text(static_cast<size_t>(size), '\0');
    lmsx::rccOutAddEscChar(raw.data(), static_cast<int>(raw.size()), text.data(), size);
    text.resize(std::strlen(text.c_str()));
    return text;
}

}  // namespace fuzz
