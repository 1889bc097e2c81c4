#pragma once
// Keeps a reader of the PLC register table (the fieldbus task) from seeing
// half of a run's stores: the communication tool brackets the stores of one
// run, and a reader copies the table only between runs. A sequence counter:
// odd while a run stores, bumped again when it ends.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace lmsx {

class PlcTableSequence {
public:
    // Around the StorePlcData walk of one run; writers are one task at a time.
    static void beginStores();
    static void endStores();
    // Copies `bytes` bytes of the table into `out` as they stood between
    // two runs. False when stores kept overlapping the copy for `attempts`
    // tries (out then holds the last, possibly mixed, copy).
    static bool copyConsistent(const uint8_t* table, uint8_t* out, size_t bytes,
                               int attempts = 1000);

private:
    static std::atomic<uint32_t> s_sequence;
};

}  // namespace lmsx
