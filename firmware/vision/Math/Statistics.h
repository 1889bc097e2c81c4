#pragma once
// Statistics of an array of floats. Counts are signed 32-bit; a count of 0
// (or below) is an empty array. Sums run in double precision.
#include <cstdint>

namespace lmsx {

// The smallest / largest value (the first of equal ones); 0 when empty.
float ArrayMin(const float* values, int32_t count);
float ArrayMax(const float* values, int32_t count);
// The sum, accumulated in double, narrowed.
float ArraySum(const float* values, int32_t count);
float ArrayCount(const float* values, int32_t count);
// The sum divided by the count in double; NaN when empty.
float ArrayMean(const float* values, int32_t count);
// Sorts the array in place; the middle value, or the mean of the two middle
// values for an even count; 0 when empty.
float ArrayMedian(float* values, int32_t count);
// Population variance (divided by the count, not count - 1); 0 for fewer
// than two values.
float ArrayVariance(const float* values, int32_t count);
// Square root of the variance; 0 for fewer than two values.
float ArrayStdDev(const float* values, int32_t count);

// Heap sort, ascending, in place; not stable.
void ArraySort(float* values, int32_t count);
// Exchanges two elements (nothing when i equals j).
void ArraySwap(float* values, int32_t i, int32_t j);
// 1 when element i is greater than element j, -1 when smaller, else 0
// (equal or unordered).
int ArrayCompare(const float* values, int32_t i, int32_t j);
// Sifts the element at start down the heap that ends at index last.
void ArrayDownheap(float* values, int32_t last, int32_t start);
// Population variance around the given mean, as a running mean of the
// squared deviations.
double ArrayGetVariance(const float* values, int32_t count, double mean);

}  // namespace lmsx
