#pragma once
// The inclusive pixel rectangle that fields of view and imager sizes are
// given in. Kept here, below every module that names it, so that it is
// defined once.
#include <cstdint>

namespace lmsx {

struct tagRECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

}  // namespace lmsx
