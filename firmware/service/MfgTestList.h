#pragma once
// The list of the manufacturing test functions that the shell can call.
#include <cstdint>

extern "C" {
// Prints the functions in groups, each with what it does and its console word; 0.
int32_t MfgTestFunctions();
}
