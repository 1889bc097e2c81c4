#pragma once
// Unsigned 32-bit keys to unsigned 32-bit values, by Fibonacci hashing into
// 2^bits chained slots. Keys are never removed singly; the table frees all
// its nodes when destroyed or re-initialised. Not locked.
#include <cstdint>
#include <vector>

namespace lmsx {

class HashTable {
public:
    static constexpr uint8_t MAXIMUM_POWER_OF_CAPACITY = 20;

    // initializeHash(requestedSize).
    explicit HashTable(uint32_t requestedSize);
    // Copying is not supported: prints a console line and gives an empty
    // table of one slot.
    HashTable(const HashTable& other);
    HashTable& operator=(const HashTable&) = delete;
    ~HashTable();

    // Drops every stored key and makes 2^bits empty slots, bits being the
    // whole base-2 logarithm of size (0 for 0) limited to 20: the size is
    // rounded down to a power of two.
    void initializeHash(uint32_t size);

    bool containsKey(uint32_t key) const;
    // True and the value when the key is stored; value untouched otherwise.
    bool getInto(uint32_t key, uint32_t& value) const;
    // Replaces a stored key's value, or adds the key.
    void set(uint32_t key, uint32_t value);
    // Appends every key, slot by slot, each chain newest first; keys is not
    // emptied first.
    void getAllKeysInto(std::vector<uint32_t>& keys) const;
    // Item and slot counts, average density and chain lengths on the console.
    void printSummary() const;

    uint32_t getSlotCount() const { return mySlotCount; }
    uint32_t getItemCount() const { return myItemCount; }

private:
    struct Node {
        uint32_t key;
        uint32_t value;
        Node* previous;
        Node* next;
    };

    uint32_t slotOf(uint32_t key) const;
    const Node* find(uint32_t key) const;
    void release();

    uint8_t myBits = 0;
    uint32_t mySlotCount = 0;
    uint32_t myItemCount = 0;
    Node** mySlots = nullptr;
};

}  // namespace lmsx
