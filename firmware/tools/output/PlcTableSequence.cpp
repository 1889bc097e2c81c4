// A sequence lock over the PLC register table. The table's words are stored
// with release and loaded with acquire (plain moves on x86), so a reader that
// sees one word of a run also sees the odd count before it, without fences,
// which ThreadSanitizer cannot follow.
#include "tools/output/PlcTableSequence.h"

#include <cstring>
#include <thread>

namespace lmsx {

std::atomic<uint32_t> PlcTableSequence::s_sequence{0};

void PlcTableSequence::beginStores()
{
    s_sequence.fetch_add(1, std::memory_order_relaxed);
}

void PlcTableSequence::endStores()
{
    s_sequence.fetch_add(1, std::memory_order_release);
}

namespace {

void copyWords(const uint8_t* table, uint8_t* out, size_t bytes)
{
    for (size_t offset = 0; offset < bytes; offset += 4) {
        auto* slot = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(table + offset));
        const uint32_t word = std::atomic_ref<uint32_t>(*slot).load(std::memory_order_acquire);
        const size_t tail = bytes - offset;
        std::memcpy(out + offset, &word, tail < 4 ? tail : 4);
    }
}

}  // namespace

bool PlcTableSequence::copyConsistent(const uint8_t* table, uint8_t* out, size_t bytes,
                                      int attempts)
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const uint32_t before = s_sequence.load(std::memory_order_acquire);
        copyWords(table, out, bytes);
        if (before % 2 == 0 && s_sequence.load(std::memory_order_relaxed) == before) {
            return true;
        }
        std::this_thread::yield();
    }
    return false;
}

}  // namespace lmsx
