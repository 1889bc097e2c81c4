#pragma once
// Sines and cosines at one-milliradian steps over two full turns, so that arc
// sampling reads two array entries instead of calling sinf and cosf.

namespace lmsx {

class TrigLookupTable {
public:
    // Number of entries; index = angle in whole milliradians + ZERO_INDEX.
    static constexpr int TABLE_SIZE = 12567;
    static constexpr int ZERO_INDEX = 6283;

    // The single table, built on first use; safe to call from several tasks
    // at once. Never destroyed while the system runs.
    static TrigLookupTable* getInstance();

    TrigLookupTable(const TrigLookupTable&) = delete;
    TrigLookupTable& operator=(const TrigLookupTable&) = delete;
    ~TrigLookupTable();

    // Entry k holds sinf and cosf of (k - 6283) milliradians, accumulated in
    // single-precision steps of 0.001 outwards from 0.
    float* mySinTable;
    float* myCosTable;

private:
    TrigLookupTable();
    static TrigLookupTable* ourInstance;
};

}  // namespace lmsx
