#pragma once
// A growable byte table: the script writer gathers its output in one.
// Growth is counted from the bytes used, not from the old capacity.
// Plain C++: the updater compiles it too.
#include <cstdint>

namespace lmsx {

class CMemTableObj {
public:
    CMemTableObj() = default;
    CMemTableObj(const CMemTableObj& other);
    CMemTableObj& operator=(const CMemTableObj&) = delete;
    ~CMemTableObj() { FlushTable(); }

    // Appends n bytes, growing by n, or by 2048 when n is smaller, when they
    // do not fit. The address of the copied bytes; null (table unchanged)
    // when memory is short.
    unsigned char* AddToTable(const void* bytes, uint32_t n);
    // Makes the capacity used + extra: a new zero-filled array holding the
    // used bytes. False (table unchanged) when memory is short.
    bool GrowTable(uint32_t extra);
    // Frees the data; used and capacity become 0.
    void FlushTable();

    uint32_t capacity() const { return m_capacity; }
    uint32_t used() const { return m_used; }
    const unsigned char* data() const { return m_data; }
    // Hands the array over to the caller (free with delete[]); the table is then empty.
    unsigned char* release();

private:
    uint32_t m_capacity = 0;
    unsigned char* m_data = nullptr;
    uint32_t m_used = 0;
};

}  // namespace lmsx
