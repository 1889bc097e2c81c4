// Nested variant lists: a table of variant pointers that grows in steps.
#include "messaging/CMF_VariantArray.h"

#include <algorithm>
#include <new>

namespace lmsx {

// The allocation may fail and leave m_table null, so the other methods test for that, treating it
// as an empty array, and reserve tries the allocation again.
CMF_VariantArray::CMF_VariantArray() : m_table(new (std::nothrow) PArray<CMF_Variant>) {}

CMF_VariantArray::~CMF_VariantArray()
{
    // Variants and their data go before the table, because RemoveAll finds them through its slots;
    // the slots pointer it leaves null is harmless to FreeTable.
    if (m_ownsVariants) {
        RemoveAll(1);
    }
    FreeTable(m_table);
}

void CMF_VariantArray::FreeTable(PArray<CMF_Variant>* table)
{
    if (table != nullptr) {
        delete[] table->slots;
        delete table;
    }
}

bool CMF_VariantArray::reserve(uint32_t slots)
{
    if (m_table == nullptr) {
        m_table = new (std::nothrow) PArray<CMF_Variant>;
        if (m_table == nullptr) {
            return false;
        }
    }
    if (slots <= m_table->slotCount) {
        return true;
    }
    const uint32_t missing = slots - m_table->slotCount;
    // Rounds the shortage up to whole steps: with 5 slots and 6 wanted, 1 is missing, which makes
    // one step and 10 slots. The sum is formed in 64 bits so that the next test can see a result
    // beyond 32 bits.
    const uint64_t grown = m_table->slotCount + uint64_t{kGrowth} * ((missing + kGrowth - 1) / kGrowth);
    if (grown > UINT32_MAX) {
        return false;
    }
    // The trailing parentheses zero the new slots. The copy below fills only the old part, and
    // every scan takes a null slot as empty.
    auto** fresh = new (std::nothrow) CMF_Variant*[grown]();
    if (fresh == nullptr) {
        return false;
    }
    // The old slots are given up only after the copy, so a failed allocation above leaves the
    // array as it was.
    std::copy_n(m_table->slots, m_table->slotCount, fresh);
    delete[] m_table->slots;
    m_table->slots = fresh;
    m_table->slotCount = static_cast<uint32_t>(grown);
    return true;
}

void CMF_VariantArray::append(CMF_Variant* variant)
{
    const uint32_t slotCount = m_table != nullptr ? m_table->slotCount : 0;
    for (uint32_t i = 0; i < slotCount; ++i) {
        if (m_table->slots[i] == nullptr) {
            m_table->slots[i] = variant;
            return;
        }
    }
    // No gap was found, so the first new slot is at the old slotCount, read before reserve changes
    // it. If reserve fails, the array is unchanged and the variant stays with the caller.
    if (reserve(slotCount + 1)) {
        m_table->slots[slotCount] = variant;
    }
}

void CMF_VariantArray::Add(CMF_Variant* variant)
{
    if (variant == nullptr) {
        return;
    }
    // Compares pointers, not contents. A pointer held twice would be deleted twice by RemoveAll.
    if (m_table != nullptr && std::find(m_table->slots, m_table->slots + m_table->slotCount, variant) !=
                                  m_table->slots + m_table->slotCount) {
        return;
    }
    append(variant);
}

// Counts occupied slots, not capacity: six variants added to a new array give 6 while slotCount is
// 10.
uint32_t CMF_VariantArray::GetSize() const
{
    if (m_table == nullptr) {
        return 0;
    }
    return static_cast<uint32_t>(
        std::count_if(m_table->slots, m_table->slots + m_table->slotCount, [](CMF_Variant* v) { return v != nullptr; }));
}

CMF_Variant* CMF_VariantArray::GetVariant(uint32_t index) const
{
    if (m_table == nullptr || index >= GetSize() || index >= m_table->slotCount) {
        return nullptr;
    }
    // In a densely filled table the first slot tried is the answer; the walk matters only when a
    // null lies at index.
    for (uint32_t i = index; i < m_table->slotCount; ++i) {
        if (m_table->slots[i] != nullptr) {
            return m_table->slots[i];
        }
    }
    return nullptr;
}

void CMF_VariantArray::RemoveAll(int freeData)
{
    if (m_table == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < m_table->slotCount; ++i) {
        CMF_Variant* v = m_table->slots[i];
        // deleteArray has to run while the variant still exists, hence before the delete.
        if (v != nullptr && freeData != 0) {
            v->deleteArray();
        }
        delete v;
    }
    // The PArray itself is kept with no slots, so a later Add can grow it again from 0 to 5.
    delete[] m_table->slots;
    m_table->slots = nullptr;
    m_table->slotCount = 0;
    m_table->index = 0;
}

// Afterwards the array behaves as empty, and the next append makes a new table through reserve.
PArray<CMF_Variant>* CMF_VariantArray::Detach()
{
    PArray<CMF_Variant>* table = m_table;
    m_table = nullptr;
    return table;
}

// The destructor frees the adopted table, so the caller must not free it too.
void CMF_VariantArray::Attach(PArray<CMF_Variant>* table) { m_table = table; }

// The table is only lent. Growth replaces its slots pointer, so a copy of that pointer goes stale
// after an Add.
PArray<CMF_Variant>* CMF_VariantArray::GetVariantArray() const { return m_table; }

uint64_t CMF_VariantArray::wireSize()
{
    uint64_t total = 0;
    const uint32_t slotCount = m_table != nullptr ? m_table->slotCount : 0;
    for (uint32_t i = 0; i < slotCount; ++i) {
        if (m_table->slots[i] != nullptr) {
            total += m_table->slots[i]->wireSize();
        }
    }
    return total;
}

uint32_t CMF_VariantArray::getMarshalSize() { return static_cast<uint32_t>(std::min<uint64_t>(wireSize(), UINT32_MAX)); }

void CMF_VariantArray::writeTo(uint8_t* at, uint64_t& accounted)
{
    const uint32_t slotCount = m_table != nullptr ? m_table->slotCount : 0;
    for (uint32_t i = 0; i < slotCount; ++i) {
        if (m_table->slots[i] != nullptr) {
            at = m_table->slots[i]->writeTo(at, accounted);
        }
    }
}

uint32_t CMF_VariantArray::toNet(uint8_t* buffer)
{
    uint64_t accounted = 0;
    writeTo(buffer, accounted);
    return static_cast<uint32_t>(std::min<uint64_t>(accounted, UINT32_MAX));
}

int32_t CMF_VariantArray::toHost(const uint8_t* buffer, uint32_t size, int32_t count)
{
    // The bytes consumed are returned as int32_t, so no more than INT32_MAX of them may be read.
    const uint32_t limit = std::min<uint32_t>(size, INT32_MAX);
    return readFrom(buffer, limit, count, 0);
}

int32_t CMF_VariantArray::readFrom(const uint8_t* buffer, uint32_t size, int32_t count, int depth)
{
    // Each variant takes at least its 2 tag bytes, which bounds the table.
    if (count < 0 || static_cast<uint32_t>(count) > size / 2 || (buffer == nullptr && count > 0)) {
        return CMF_Variant::kRefused;
    }
    // Slots are filled densely; new variants go after the last occupied one.
    uint32_t next = 0;
    for (uint32_t i = m_table != nullptr ? m_table->slotCount : 0; i > 0; --i) {
        if (m_table->slots[i - 1] != nullptr) {
            next = i;
            break;
        }
    }
    // Everything this call adds lies from first up to next, which is what the clean-up after a
    // refusal relies on.
    const uint32_t first = next;
    // All slots are reserved at once, so the loop can store without checking or growing the table.
    if (!reserve(next + static_cast<uint32_t>(count))) {
        return CMF_Variant::kRefused;
    }
    uint32_t used = 0;
    bool refused = false;
    for (int32_t i = 0; i < count && !refused; ++i) {
        auto* variant = new (std::nothrow) CMF_Variant;
        const int32_t n = variant != nullptr ? variant->readFrom(buffer + used, size - used, depth) : -1;
        if (n < 0) {
            // This variant is not in the table yet, so the clean-up below would miss it.
            delete variant;
            refused = true;
            break;
        }
        m_table->slots[next++] = variant;
        used += static_cast<uint32_t>(n);
    }
    if (refused) {
        for (uint32_t i = first; i < next; ++i) {
            m_table->slots[i]->deleteArray();
            delete m_table->slots[i];
            // The slot must read as empty again; variants held before the call lie below first and
            // are untouched.
            m_table->slots[i] = nullptr;
        }
        return CMF_Variant::kRefused;
    }
    return static_cast<int32_t>(used);
}

}  // namespace lmsx
