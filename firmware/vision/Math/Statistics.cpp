/*
 * Summarises float arrays and sorts them in place. Sums and variances accumulate in double and are
 * narrowed to float at the end. Variance takes two passes over the data, the first for the mean
 * and the second for the squared deviations around it. The median reorders the caller's array,
 * because it reads the middle of the heap-sorted values.
 */
#include "vision/Math/Statistics.h"

#include <cmath>

namespace lmsx {

namespace {

double sumOf(const float* values, int32_t count)
{
    double sum = 0.0;
    for (int32_t i = 0; i < count; ++i)
        sum += static_cast<double>(values[i]);
    return sum;
}

// Callers must rule out a count of 0 first, since the mean divides by it.
double varianceOf(const float* values, int32_t count)
{
    const double mean = sumOf(values, count) / count;
    return ArrayGetVariance(values, count, mean);
}

}  // namespace

float ArrayMin(const float* values, int32_t count)
{
    if (count <= 0)
        return 0.0f;
    float least = values[0];
    for (int32_t i = 1; i < count; ++i) {
        if (values[i] < least)
            least = values[i];
    }
    return least;
}

float ArrayMax(const float* values, int32_t count)
{
    if (count <= 0)
        return 0.0f;
    float greatest = values[0];
    for (int32_t i = 1; i < count; ++i) {
        if (values[i] > greatest)
            greatest = values[i];
    }
    return greatest;
}

float ArraySum(const float* values, int32_t count)
{
    return static_cast<float>(sumOf(values, count));
}

float ArrayCount(const float*, int32_t count) { return static_cast<float>(count); }

float ArrayMean(const float* values, int32_t count)
{
    return static_cast<float>(sumOf(values, count) / count);
}

float ArrayMedian(float* values, int32_t count)
{
    if (count <= 0)
        return 0.0f;
    ArraySort(values, count);
    // For 4, 1, 3, 2 the sorted array is 1, 2, 3, 4 and half is 2, so the pair is values[1] +
    // values[2] = 5 and the median 2.5.
    const int32_t half = count / 2;
    if (count % 2 != 0)
        return values[half];
    const float pair = values[half - 1] + values[half];
    return static_cast<float>(static_cast<double>(pair) * 0.5);
}

float ArrayVariance(const float* values, int32_t count)
{
    if (count <= 1)
        return 0.0f;
    return static_cast<float>(varianceOf(values, count));
}

float ArrayStdDev(const float* values, int32_t count)
{
    if (count <= 1)
        return 0.0f;
    return std::sqrt(static_cast<float>(varianceOf(values, count)));
}

void ArraySort(float* values, int32_t count)
{
    if (count <= 0)
        return;
    int32_t last = count - 1;
    // Starts at the last parent and works down to index 0, so the elements below start already
    // form heaps when it is sifted.
    for (int32_t start = last / 2; start >= 0; --start)
        ArrayDownheap(values, last, start);
    // Index 0 holds the largest remaining value. Swapping it to the end fixes its final place, and
    // the shortened heap is repaired from the top.
    while (last > 0) {
        ArraySwap(values, 0, last);
        --last;
        ArrayDownheap(values, last, 0);
    }
}

void ArraySwap(float* values, int32_t i, int32_t j)
{
    if (i == j)
        return;
    const float t = values[i];
    values[i] = values[j];
    values[j] = t;
}

int ArrayCompare(const float* values, int32_t i, int32_t j)
{
    if (values[i] > values[j])
        return 1;
    if (values[i] < values[j])
        return -1;
    return 0;
}

// Index 0 sits above index 1 only, and k >= 1 has the children 2k and 2k + 1:
// a heap rooted at 1 with one more element on top.
void ArrayDownheap(float* values, int32_t last, int32_t start)
{
    int32_t i = start;
    while (i <= last / 2) {
        int32_t child = 2 * i;
        // At index 0 child starts as 0 itself, so either index 1 is larger and gets chosen, or the
        // element is compared with itself and the sift ends. The child < last test keeps the
        // sibling inside the heap.
        if (child < last && ArrayCompare(values, child, child + 1) < 0)
            ++child;
        if (ArrayCompare(values, i, child) >= 0)
            return;
        ArraySwap(values, i, child);
        i = child;
    }
}

double ArrayGetVariance(const float* values, int32_t count, double mean)
{
    double v = 0.0;
    for (int32_t i = 1; i <= count; ++i) {
        const double d = static_cast<double>(values[i - 1]) - mean;
        // After step i, v is the mean of the first i squared deviations. For 0, 0, 3 with mean 1
        // these are 1, 1, 4, and v runs 1, 1, 1 + (4 - 1) / 3 = 2.
        v = v + (d * d - v) / i;
    }
    return v;
}

}  // namespace lmsx
