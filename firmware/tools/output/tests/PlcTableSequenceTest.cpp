// The PLC table's sequence lock: a reader's copy never holds part of a run.
#include "tools/output/PlcTableSequence.h"

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tools/output/CommToolData.h"
#include "tools/output/tests/PlcTableFixture.h"

namespace lmsx {
namespace {

constexpr int kSequenceTableBytes = 4 * CommToolData::PLC_WORDS;

TEST(PlcTableSequence, CopiesBetweenRunsAndRefusesDuringOne)
{
    PlcTableFixture table;
    PlcTableSequence::beginStores();
    CommToolData::PutPlcData(1, 0x01020304ul, true);
    uint8_t copy[7] = {};
    EXPECT_FALSE(PlcTableSequence::copyConsistent(table.bytes(), copy, sizeof copy, 5));
    PlcTableSequence::endStores();
    std::memset(copy, 0xEE, sizeof copy);
    EXPECT_TRUE(PlcTableSequence::copyConsistent(table.bytes(), copy, sizeof copy, 5));
    EXPECT_EQ(0, std::memcmp(table.bytes(), copy, sizeof copy));
}

// One run's values, all derived from the run number, so that a copy mixing
// two runs shows.
void storeSequenceRun(int run)
{
    const std::string text(40, char('A' + run % 26));
    PlcTableSequence::beginStores();
    CommToolData::PutPlcData(1, Point{double(run), double(-run)}, true);
    CommToolData::PutPlcData(3, static_cast<unsigned long>(run), true);
    CommToolData::PutPlcData(10, text.c_str(), 20 + run % 21, 11, true);
    PlcTableSequence::endStores();
}

// The run whose values the copy holds, or -1 when they belong to no one run.
int runOfCopy(const uint8_t* copy)
{
    auto value = [copy](int location) {
        return uint32_t(PlcTableFixture::reg(copy, 2 * location - 2)) << 16 |
               PlcTableFixture::reg(copy, 2 * location - 1);
    };
    auto asFloat = [](uint32_t bits) {
        float result;
        std::memcpy(&result, &bits, sizeof result);
        return result;
    };
    const int run = int(value(3));
    if (asFloat(value(1)) != float(run) || asFloat(value(2)) != float(-run)) {
        return -1;
    }
    const int length = 20 + run % 21;
    const int character = 'A' + run % 26;
    if (PlcTableFixture::reg(copy, 18) != length) {
        return -1;
    }
    for (int k = 0; k < 2 * 11 - 1; ++k) {
        const int first = 2 * k < length ? character : 0;
        const int second = 2 * k + 1 < length ? character : 0;
        if (PlcTableFixture::reg(copy, 19 + k) != (first << 8 | second)) {
            return -1;
        }
    }
    return run;
}

TEST(PlcTableSequence, AReaderNeverSeesATornPointOrString)
{
    PlcTableFixture table;
    storeSequenceRun(0);
    std::atomic<bool> writerDone{false};
    std::thread writer([&writerDone] {
        for (int run = 1; run <= 20000; ++run) {
            storeSequenceRun(run);
        }
        writerDone = true;
    });
    uint8_t copy[kSequenceTableBytes];
    int torn = 0;
    int lastRun = 0;
    while (!writerDone) {
        if (PlcTableSequence::copyConsistent(table.bytes(), copy, sizeof copy)) {
            const int run = runOfCopy(copy);
            // A mixed copy, or one older than a copy before it.
            if (run < lastRun) {
                ++torn;
            } else {
                lastRun = run;
            }
        }
    }
    writer.join();
    EXPECT_EQ(0, torn);
    ASSERT_TRUE(PlcTableSequence::copyConsistent(table.bytes(), copy, sizeof copy));
    EXPECT_EQ(20000, runOfCopy(copy));
}

}  // namespace
}  // namespace lmsx
