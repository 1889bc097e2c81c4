/*
 * Checks a chained hash table from uint32_t keys to uint32_t values through its public calls.
 * Tables are filled with set, then read back through getInto, containsKey and getAllKeysInto, so
 * slot choice and chain order show only in the key order and the printed summary. ConsoleCapture
 * collects console text for the tests that compare messages, and has to exist before the call that
 * prints.
 */
#include "vision/Utility/HashTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "vxworks/console.h"

namespace lmsx {
namespace {

using Keys = std::vector<uint32_t>;

TEST(HashTable, RequestedSizeRoundsDownToAPowerOfTwo)
{
    struct Case {
        uint32_t requested, slots;
    };
    // Zero still yields one slot, and requests above 1u << 20 are held to that limit. In between,
    // the largest power of two not above the request is used: 1000 gives 512.
    const Case cases[] = {
        {0, 1},          {1, 1},          {2, 2},           {3, 2},
        {1000, 512},     {1024, 1024},    {1u << 20, 1u << 20},
        {1u << 25, 1u << 20}, {0xFFFFFFFFu, 1u << 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.slots, HashTable(c.requested).getSlotCount()) << c.requested;
}

TEST(HashTable, SetGetAndReplace)
{
    HashTable table(16);
    EXPECT_FALSE(table.containsKey(5));
    // The 77 shows that a failed lookup leaves the caller's variable as it was.
    uint32_t value = 77;
    EXPECT_FALSE(table.getInto(5, value));
    EXPECT_EQ(77u, value);

    table.set(5, 50);
    table.set(0, 1);
    table.set(0xFFFFFFFFu, 2);
    EXPECT_EQ(3u, table.getItemCount());
    EXPECT_TRUE(table.containsKey(5));
    EXPECT_TRUE(table.getInto(5, value));
    EXPECT_EQ(50u, value);

    // Setting a key already present overwrites its value, so the count stays at 3.
    table.set(5, 51);
    EXPECT_EQ(3u, table.getItemCount());
    EXPECT_TRUE(table.getInto(5, value));
    EXPECT_EQ(51u, value);
    EXPECT_TRUE(table.getInto(0xFFFFFFFFu, value));
    EXPECT_EQ(2u, value);
}

TEST(HashTable, ChainsHoldMoreKeysThanSlots)
{
    // 5000 keys in 512 slots average almost ten per chain. The largest key, 4999 * 7919 =
    // 39587081, does not wrap, so the keys are distinct multiples of 7919 and key 1 is absent.
    HashTable table(1000);
    ASSERT_EQ(512u, table.getSlotCount());
    for (uint32_t k = 0; k < 5000; ++k)
        table.set(k * 7919u, k);
    EXPECT_EQ(5000u, table.getItemCount());
    for (uint32_t k = 0; k < 5000; ++k) {
        uint32_t value = 0;
        ASSERT_TRUE(table.getInto(k * 7919u, value)) << k;
        EXPECT_EQ(k, value);
    }
    EXPECT_FALSE(table.containsKey(1));
}

TEST(HashTable, AllKeysBySlotThenNewestFirst)
{
    struct Case {
        const char* name;
        uint32_t size;
        Keys inserted;
        Keys expected;
    };
    const Case cases[] = {
        // 1024 slots: 1, 2 and 3 hash to slots 632, 241 and 874; 0 always to slot 0.
        {"by slot", 1024, {1, 2, 3, 0}, {0, 2, 1, 3}},
        {"one chain, newest first", 1, {5, 6, 7}, {7, 6, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HashTable table(c.size);
        for (uint32_t k : c.inserted)
            table.set(k, k);
        Keys keys;
        table.getAllKeysInto(keys);
        EXPECT_EQ(c.expected, keys);
    }

    HashTable table(8);
    table.set(4, 0);
    Keys keys = {99};
    table.getAllKeysInto(keys);
    EXPECT_EQ((Keys{99, 4}), keys);  // appended, not replaced
}

TEST(HashTable, ReinitialisingEmptiesTheTable)
{
    HashTable table(4);
    table.set(1, 1);
    table.set(2, 2);
    // This is called on a filled table, so it has to drop the old chains and reset the count as
    // well as change the slot count.
    table.initializeHash(64);
    EXPECT_EQ(64u, table.getSlotCount());
    EXPECT_EQ(0u, table.getItemCount());
    EXPECT_FALSE(table.containsKey(1));
}

TEST(HashTable, CopyGivesAnEmptyTableAndSaysSo)
{
    HashTable table(64);
    table.set(3, 3);
    // The capture starts before the copy is made because the constructor itself prints the
    // message.
    ConsoleCapture capture;
    const HashTable copy(table);
    EXPECT_EQ("Unexpected call to HashTable copy constructor.\n", capture.text());
    EXPECT_EQ(1u, copy.getSlotCount());
    EXPECT_EQ(0u, copy.getItemCount());
    EXPECT_TRUE(table.containsKey(3));
}

TEST(HashTable, Summary)
{
    HashTable table(2);
    // With one bit, keys go by the top bit of key * 0x9E3779B9: 0 and 1 to slots 0 and 1, 2 to 0.
    for (uint32_t k : {0u, 1u, 2u})
        table.set(k, k);
    ConsoleCapture capture;
    table.printSummary();
    EXPECT_EQ("HashTable has 3 items spread across 2 slots.\n"
              "Average density: 1.500000 items/slot\n"
              "Min slot count: 1\n"
              "Max slot count: 2\n",
              capture.text());
}

}  // namespace
}  // namespace lmsx
