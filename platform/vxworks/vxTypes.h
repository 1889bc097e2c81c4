#pragma once
// Basic kernel types and constants, with the VxWorks names the firmware uses.
// A `long` of the sensor is 32 bits: use int32_t/uint32_t, never `long`.
#include <cstdint>

using STATUS = int;
using BOOL = int;
using UINT32 = uint32_t;
using INT32 = int32_t;

constexpr STATUS OK = 0;
constexpr STATUS ERROR = -1;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Time-outs of every blocking call, in clock ticks.
constexpr int WAIT_FOREVER = -1;
constexpr int NO_WAIT = 0;
