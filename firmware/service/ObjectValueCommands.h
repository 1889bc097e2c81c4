#pragma once
// Identity and resource values by name, for the shell and the programs that
// drive it: the value is the only text printed before the shell's result line.
#include <cstdint>

extern "C" {
// 0 when a value was printed, 1 otherwise (an error word is printed instead).
int32_t ReadObjectValue(const char* name);
int32_t ROV(const char* name);
}
