/*
 * Stores key and value pairs in an array of slots, each the head of a linked chain. set and find
 * choose the chain through slotOf, whose result depends on myBits, so initializeHash replaces the
 * bit count and the slot array together. The slot count stays fixed as items are added; the chains
 * grow longer instead.
 */
#include "vision/Utility/HashTable.h"

#include "vxworks/console.h"

namespace lmsx {

namespace {

constexpr uint32_t kGoldenRatio = 2654435769u;  // 2^32 / phi
constexpr int kNoChainYet = 10000000;

uint8_t bitsFor(uint32_t size)
{
    // Finds the position of the highest set bit: 1000 >> 9 is 1 and 1000 >> 10 is 0, so 1000 gives
    // 9 bits and 512 slots. Sizes 0 and 1 both give 0 bits, one slot.
    uint8_t bits = 0;
    while (bits < HashTable::MAXIMUM_POWER_OF_CAPACITY && (size >> (bits + 1)) != 0)
        ++bits;
    return bits;
}

}  // namespace

HashTable::HashTable(uint32_t requestedSize) { initializeHash(requestedSize); }

HashTable::HashTable(const HashTable&)
{
    conPrintf("Unexpected call to HashTable copy constructor.\n");
    initializeHash(1);
}

HashTable::~HashTable() { release(); }

void HashTable::release()
{
    // On a new object the slot count is 0 and mySlots is null, so the constructors can come
    // through here by way of initializeHash.
    for (uint32_t i = 0; i < mySlotCount; ++i) {
        Node* node = mySlots[i];
        while (node != nullptr) {
            Node* next = node->next;
            delete node;
            node = next;
        }
    }
    delete[] mySlots;
    mySlots = nullptr;
    mySlotCount = 0;
    myItemCount = 0;
}

void HashTable::initializeHash(uint32_t size)
{
    release();
    myBits = bitsFor(size);
    mySlotCount = uint32_t{1} << myBits;
    // The trailing parentheses zero the array, so every chain starts out empty.
    mySlots = new Node*[mySlotCount]();
}

uint32_t HashTable::slotOf(uint32_t key) const
{
    // With 0 bits the shift below would be by 32, which is undefined for a 32-bit value.
    if (myBits == 0)
        return 0;
    // The product wraps modulo 2^32 and its top myBits bits are the slot: with 3 bits, key 1 gives
    // 2654435769 >> 29 = 4.
    return (key * kGoldenRatio) >> (32 - myBits);
}

const HashTable::Node* HashTable::find(uint32_t key) const
{
    for (const Node* node = mySlots[slotOf(key)]; node != nullptr; node = node->next) {
        if (node->key == key)
            return node;
    }
    return nullptr;
}

bool HashTable::containsKey(uint32_t key) const { return find(key) != nullptr; }

bool HashTable::getInto(uint32_t key, uint32_t& value) const
{
    const Node* node = find(key);
    if (node == nullptr)
        return false;
    value = node->value;
    return true;
}

void HashTable::set(uint32_t key, uint32_t value)
{
    // A reference to the slot itself, so assigning head below relinks the table.
    Node*& head = mySlots[slotOf(key)];
    for (Node* node = head; node != nullptr; node = node->next) {
        if (node->key == key) {
            node->value = value;
            return;
        }
    }
    Node* node = new Node{key, value, nullptr, head};
    if (head != nullptr)
        head->previous = node;
    head = node;
    ++myItemCount;
}

void HashTable::getAllKeysInto(std::vector<uint32_t>& keys) const
{
    if (keys.capacity() < myItemCount)
        keys.reserve(myItemCount);
    for (uint32_t i = 0; i < mySlotCount; ++i) {
        for (const Node* node = mySlots[i]; node != nullptr; node = node->next)
            keys.push_back(node->key);
    }
}

void HashTable::printSummary() const
{
    int shortest = kNoChainYet;
    int longest = 0;
    for (uint32_t i = 0; i < mySlotCount; ++i) {
        int length = 0;
        for (const Node* node = mySlots[i]; node != nullptr; node = node->next)
            ++length;
        if (length < shortest)
            shortest = length;
        if (length > longest)
            longest = length;
    }
    conPrintf("HashTable has %ld items spread across %ld slots.\n", static_cast<long>(myItemCount),
              static_cast<long>(mySlotCount));
    conPrintf("Average density: %f items/slot\n",
              static_cast<double>(myItemCount) / static_cast<double>(mySlotCount));
    conPrintf("Min slot count: %d\n", shortest);
    conPrintf("Max slot count: %d\n", longest);
}

}  // namespace lmsx
