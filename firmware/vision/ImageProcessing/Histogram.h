#pragma once
// One-dimensional histogram with owned buckets; bucket i counts the value i.
// The system uses it with 32-bit counts (Histogram<uint32_t>).
#include <cmath>
#include <cstdint>

namespace lmsx {

template <class T>
class Histogram {
public:
    // n buckets, cleared.
    explicit Histogram(uint32_t n) : bucketCount(n), buckets(new T[n]) { clear(); }
    Histogram(const Histogram&) = delete;
    Histogram& operator=(const Histogram&) = delete;
    ~Histogram() { delete[] buckets; }

    void clear()
    {
        for (uint32_t i = 0; i < bucketCount; ++i)
            buckets[i] = 0;
    }

    // Reallocates when n differs from bucketCount; always clears.
    void resize(uint32_t n)
    {
        if (n != bucketCount) {
            delete[] buckets;
            buckets = new T[n];
            bucketCount = n;
        }
        clear();
    }

    // Sum of all buckets (32-bit, wrapping).
    uint32_t getTotalCount() const
    {
        uint32_t total = 0;
        for (uint32_t i = 0; i < bucketCount; ++i)
            total += static_cast<uint32_t>(buckets[i]);
        return total;
    }

    // Sum(i * bucket[i]) / Sum(bucket[i]), both sums 32-bit unsigned, the
    // division in single precision. 0 for a histogram without counts.
    float computeMean() const
    {
        uint32_t weighted = 0;
        uint32_t total = 0;
        for (uint32_t i = 0; i < bucketCount; ++i) {
            weighted += i * static_cast<uint32_t>(buckets[i]);
            total += static_cast<uint32_t>(buckets[i]);
        }
        if (total == 0)
            return 0.0f;
        return static_cast<float>(weighted) / static_cast<float>(total);
    }

    // Sum((mean - i)^2 * bucket[i]) / total in single precision; 0 without counts.
    float computeVariance() const
    {
        const uint32_t total = getTotalCount();
        if (total == 0)
            return 0.0f;
        const float mean = computeMean();
        float sum = 0.0f;
        for (uint32_t i = 0; i < bucketCount; ++i) {
            const float d = mean - static_cast<float>(i);
            sum += d * d * static_cast<float>(buckets[i]);
        }
        return sum / static_cast<float>(total);
    }

    float computeStandardDeviation() const { return std::sqrt(computeVariance()); }

    // First bucket, counting from 0 upwards, at which the running sum exceeds
    // the integer part of fraction * total; bucketCount - 1 when none does
    // (0 for a histogram without buckets).
    uint32_t getFirstBucket(float fraction) const
    {
        const uint32_t limit = countLimit(fraction);
        uint32_t sum = 0;
        for (uint32_t i = 0; i < bucketCount; ++i) {
            sum += static_cast<uint32_t>(buckets[i]);
            if (sum > limit)
                return i;
        }
        return bucketCount == 0 ? 0 : bucketCount - 1;
    }

    // Last bucket, counting from the top down to bucket 1, at which the
    // running sum exceeds the limit; 0 when none does (bucket 0 is never added).
    uint32_t getLastBucket(float fraction) const
    {
        const uint32_t limit = countLimit(fraction);
        uint32_t sum = 0;
        for (uint32_t i = bucketCount == 0 ? 0 : bucketCount - 1; i >= 1; --i) {
            sum += static_cast<uint32_t>(buckets[i]);
            if (sum > limit)
                return i;
        }
        return 0;
    }

    uint32_t bucketCount;
    T* buckets;

private:
    // Integer part of fraction * total (single-precision product), kept
    // within 0..UINT32_MAX.
    uint32_t countLimit(float fraction) const
    {
        const float product = fraction * static_cast<float>(getTotalCount());
        if (!(product > 0.0f))
            return 0;
        if (product >= 4294967296.0f)
            return UINT32_MAX;
        return static_cast<uint32_t>(product);
    }
};

}  // namespace lmsx
