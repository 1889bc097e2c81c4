/*
 * Splits a histogram into two classes by recounting both around the current split in each round
 * and moving the split to the rounded midpoint of their means, or towards the mean of the only
 * filled class, until it settles, the means come close or the rounds run out.
 */
#include "tools/inspection/RiddlerThreshold.h"

namespace lmsx {

int32_t computeRiddlerThreshold(const Histogram<uint32_t>& histogram, uint32_t& threshold, int32_t start,
                                int32_t upper, int32_t lower, int32_t lastBucket)
{
    const uint32_t buckets = histogram.bucketCount;
    if (buckets == 0)
        return RIDDLER_EMPTY;
    uint32_t t = start == -1 ? (buckets - 1) / 2 : static_cast<uint32_t>(start);
    const uint32_t high = upper == -1 ? buckets - 1 : static_cast<uint32_t>(upper);
    const uint32_t low = lower < 0 ? 0u : static_cast<uint32_t>(lower);
    uint32_t last = lastBucket == -1 ? buckets - 1 : static_cast<uint32_t>(lastBucket);
    if (last >= buckets)
        last = buckets - 1;

    uint32_t next = t;
    for (int round = 0; round < 10; ++round) {
        uint32_t count1 = 0;
        uint32_t sum1 = 0;
        uint32_t count2 = 0;
        uint32_t sum2 = 0;
        for (uint32_t i = 0; i <= last; ++i) {
            const uint32_t n = histogram.buckets[i];
            if (i < t) {
                count1 += n;
                sum1 += n * i;
            } else {
                count2 += n;
                sum2 += n * i;
            }
        }
        if (count1 == 0 && count2 == 0)
            return RIDDLER_EMPTY;
        // With one class empty, a small step does not count as settled. If all counts lie in
        // bucket 50 and no bound interferes, the split goes from 127 to 50, then 51, 50 and so on
        // until the rounds run out.
        const bool bothFilled = count1 != 0 && count2 != 0;
        if (count2 == 0) {
            const uint32_t mean = sum1 / count1;
            next = mean == t ? mean - 1 : mean;
        } else if (count1 == 0) {
            const uint32_t mean = sum2 / count2;
            next = mean == t ? mean + 1 : mean;
        } else {
            const uint32_t mean1 = sum1 / count1;
            const uint32_t mean2 = sum2 / count2;
            if (mean2 - mean1 <= 10) {
                threshold = t;
                return RIDDLER_CLASSES_CLOSE;
            }
            // Adding 1 rounds a half up: means 40 and 101 give 142 / 2 = 71.
            next = (mean1 + mean2 + 1) / 2;
        }
        if (next < low)
            next = low;
        if (next > high)
            next = high;
        if (bothFilled && next - t <= 1) {
            threshold = next;
            return RIDDLER_CONVERGED;
        }
        t = next;
    }
    threshold = next;
    return RIDDLER_NO_CONVERGENCE;
}

}  // namespace lmsx
