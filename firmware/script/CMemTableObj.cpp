/*
 * Keeps appended bytes in one contiguous heap array that moves when it grows, so addresses
 * returned earlier by AddToTable are then no longer valid.
 */
#include "script/CMemTableObj.h"

#include <cstring>
#include <new>

namespace lmsx {

namespace {
constexpr uint32_t kMinimumGrowth = 2048;
}

CMemTableObj::CMemTableObj(const CMemTableObj& other)
{
    if (other.m_used > 0) {
        AddToTable(other.m_data, other.m_used);
    }
}

unsigned char* CMemTableObj::AddToTable(const void* bytes, uint32_t n)
{
    // The subtraction cannot wrap, since used never exceeds capacity. With 2000 of 2048 bytes
    // used, adding 100 grows the table to 2000 + 2048 = 4048.
    if (n > m_capacity - m_used && !GrowTable(n < kMinimumGrowth ? kMinimumGrowth : n)) {
        return nullptr;
    }
    unsigned char* at = m_data + m_used;
    if (n > 0) {
        std::memcpy(at, bytes, n);
    }
    m_used += n;
    return at;
}

bool CMemTableObj::GrowTable(uint32_t extra)
{
    // Keeps used + extra from wrapping to a small capacity.
    if (extra > UINT32_MAX - m_used) {
        return false;
    }
    const uint32_t capacity = m_used + extra;
    auto* grown = new (std::nothrow) unsigned char[capacity];
    if (grown == nullptr) {
        return false;
    }
    std::memset(grown, 0, capacity);
    if (m_data != nullptr) {
        std::memcpy(grown, m_data, m_used);
        delete[] m_data;
    }
    // Replaced only after the allocation succeeded, so a failure keeps the old bytes.
    m_data = grown;
    m_capacity = capacity;
    return true;
}

void CMemTableObj::FlushTable()
{
    delete[] m_data;
    m_data = nullptr;
    m_used = 0;
    m_capacity = 0;
}

unsigned char* CMemTableObj::release()
{
    unsigned char* data = m_data;
    m_data = nullptr;
    m_used = 0;
    m_capacity = 0;
    return data;
}

}  // namespace lmsx
