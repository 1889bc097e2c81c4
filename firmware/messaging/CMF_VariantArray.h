#pragma once
// CMF_VariantArray: the nested list of variants, value of tag 0x200C.
#include <cstdint>

#include "messaging/CMF_Variant.h"

namespace lmsx {

// A growable table of pointers; empty slots are null.
template <typename T>
struct PArray {
    uint32_t index = 0;      // where the last walk stopped
    uint32_t slotCount = 0;  // capacity of slots
    T** slots = nullptr;
};

// Variants keep the order they were added in and fill slots 0 to size - 1.
// The array holds pointers: destroying it frees the table, not the variants,
// except in an array that a variant read from a frame (tag 0x200C): that one
// owns what it read, so deleteArray on a received variant frees it all.
class CMF_VariantArray {
public:
    // The table grows by this many slots at a time.
    static constexpr uint32_t kGrowth = 5;

    CMF_VariantArray();
    ~CMF_VariantArray();
    CMF_VariantArray(const CMF_VariantArray&) = delete;
    CMF_VariantArray& operator=(const CMF_VariantArray&) = delete;

    // Ignores null and a pointer already present; the array does not take
    // ownership of the variant (RemoveAll deletes them).
    void Add(CMF_Variant* variant);
    uint32_t GetSize() const;
    // Null when index is not below GetSize().
    CMF_Variant* GetVariant(uint32_t index) const;
    // Deletes every variant (after deleteArray on it when freeData is not 0)
    // and empties the table.
    void RemoveAll(int freeData);

    // The caller owns the returned table (free it with FreeTable).
    PArray<CMF_Variant>* Detach();
    // Adopts a table; the one held before is not freed.
    void Attach(PArray<CMF_Variant>* table);
    PArray<CMF_Variant>* GetVariantArray() const;
    static void FreeTable(PArray<CMF_Variant>* table);

    // Sum of the variants' wire sizes (UINT32_MAX when beyond 32 bits).
    uint32_t getMarshalSize();
    // Writes the variants back to back; returns the bytes accounted for.
    uint32_t toNet(uint8_t* buffer);
    // Reads count variants from the first `size` bytes, each a new heap
    // variant added to this array. Returns the bytes consumed, or
    // CMF_Variant::kRefused; after a refusal the variants read so far are
    // deleted with their data.
    int32_t toHost(const uint8_t* buffer, uint32_t size, int32_t count);

private:
    friend struct CMF_Variant;
    uint64_t wireSize();
    void writeTo(uint8_t* at, uint64_t& accounted);
    int32_t readFrom(const uint8_t* buffer, uint32_t size, int32_t count, int depth);
    bool reserve(uint32_t slots);
    void append(CMF_Variant* variant);

    PArray<CMF_Variant>* m_table;
    bool m_ownsVariants = false;
};

}  // namespace lmsx
