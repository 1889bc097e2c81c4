#pragma once
// Counts of byte values gathered over many runs of bytes. The counts are
// kept in four tables that take the bytes in turn, so that a run of equal
// bytes (a flat image) does not wait on one bucket's increment after
// another; the tables are added together at the end.
#include <cstddef>
#include <cstdint>

namespace lmsx {

class ByteCounts {
public:
    // Counts each of the n bytes.
    void add(const unsigned char* bytes, size_t n);
    // Counts one byte in table turn % 4: a caller that counts several
    // channels of a pixel at once spreads neighbouring pixels over the
    // tables itself.
    void add(unsigned char value, size_t turn) { ++tables_[turn & 3][value]; }
    // Adds the counts so far into 256 buckets, bucket i for the value i.
    void addTo(uint32_t* buckets) const;

private:
    uint32_t tables_[4][256] = {};
};

}  // namespace lmsx
