#pragma once
// Texts of the numbered system errors. Codes follow the reporting module:
// 0-30 acquisition tasks and timer queue, 100-102 the system-error service,
// 200-292 camera hardware layer, 300-319 PC-link tasks, 400-431 inspection
// tasks, 500-507 monitor and built-in-test tasks, 600 inspection manager.
// Other codes are reported too but have no text.
#include <cstdint>
#include <span>

namespace lmsx {

struct SystemErrorText {
    int32_t code;
    const char* text;
};

// Every code with a text, in ascending code order.
std::span<const SystemErrorText> systemErrorTexts();
// The code's text, or nullptr for a code without one.
const char* systemErrorText(int32_t code);

}  // namespace lmsx
