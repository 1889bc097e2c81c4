#pragma once
// Console output of the sources that the updater compiles as well (units and
// real-world coordinates). Those sources must not see the kernel layer, so
// they print through this one function, which each build defines: the
// firmware's definition (SharedConsole.cpp) writes to the calling task's
// console.

namespace lmsx {

// printf to the console; returns the number of characters written.
int sharedPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace lmsx
