#pragma once
// Internal: the row loops of one dilation step, in versions for the
// instruction sets of the processor, the fastest the running processor
// supports chosen once at the first call. All versions write the same
// bytes. The growing value e is 255 or 0; the opposite value is 255 - e.
#include <cstdint>
#include <vector>

#include "vision/Utility/KernelVersions.h"

namespace lmsx::detail {

// Cell values of a row of a region: outside it, inside it, and inside it
// where the source holds the growing value.
inline constexpr unsigned char kCellOutside = 0;
inline constexpr unsigned char kCellInside = 1;
inline constexpr unsigned char kCellGrows = 255;

struct MorphologyRowKernels {
    // out[i] = e where row[i - 1], row[i], row[i + 1], up[i] or down[i]
    // equals e, else the opposite value (row[-1] and row[count] are read).
    void (*cross)(const unsigned char* up, const unsigned char* row, const unsigned char* down, unsigned char* out,
                  int32_t count, unsigned char e);
    // cells[i] = kCellGrows where src[i] equals e, else kCellInside.
    void (*mark)(const unsigned char* src, unsigned char* cells, int32_t count, unsigned char e);
    // out[i] = e where up[i], cells[i - 1], cells[i], cells[i + 1] or down[i]
    // is kCellGrows; else the opposite value where cells[i] is not
    // kCellOutside; else out[i] stays (cells[-1] and cells[count] are read).
    void (*grow)(const unsigned char* up, const unsigned char* cells, const unsigned char* down, unsigned char* out,
                 int32_t count, unsigned char e);
};

using MorphologyRowVersion = KernelVersion<MorphologyRowKernels>;

// The fastest version the running processor supports.
const MorphologyRowKernels& morphologyRows();

// Every compiled version, the plain one first; for tests.
std::vector<MorphologyRowVersion> morphologyRowVersions();

}  // namespace lmsx::detail
