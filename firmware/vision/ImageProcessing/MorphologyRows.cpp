/*
 * Computes one output row of a dilation from three input rows, in a plain loop and in 16-byte and
 * 32-byte vector forms. cross works on whole rows, while mark turns source pixels into cell values
 * that grow then combines with the rows above and below. The vector forms hand rows that are too
 * short down to the next narrower form, ending at the plain loop. All forms are collected in one
 * list with a flag telling whether the processor can run them, and one set is picked from it on
 * first use and kept.
 */
#include "vision/ImageProcessing/MorphologyRows.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// The per-function target attribute and the processor query used below are GCC and Clang features,
// so other compilers get the plain loops alone.
#define LMSX_MORPHOLOGY_X86 1
#endif

namespace lmsx::detail {

namespace {

// out must not overlap the input rows: if it were row itself, row[i - 1] would already hold a
// result when pixel i is computed, and the overlapping last vector would read changed input as
// well.
void crossPlain(const unsigned char* up, const unsigned char* row, const unsigned char* down, unsigned char* out,
                int32_t count, unsigned char e)
{
    const unsigned char o = static_cast<unsigned char>(255 - e);
    for (int32_t i = 0; i < count; ++i) {
        const bool hit = row[i - 1] == e || row[i] == e || row[i + 1] == e || up[i] == e || down[i] == e;
        out[i] = hit ? e : o;
    }
}

// Writes exactly count cells and never kCellOutside, so the cells outside a run, including those
// at -1 and count that grow reads, have to be set by the caller.
void markPlain(const unsigned char* src, unsigned char* cells, int32_t count, unsigned char e)
{
    for (int32_t i = 0; i < count; ++i)
        cells[i] = src[i] == e ? kCellGrows : kCellInside;
}

// The cell values make the OR of the five cells kCellGrows exactly when
// one of them is.
void growPlain(const unsigned char* up, const unsigned char* cells, const unsigned char* down, unsigned char* out,
               int32_t count, unsigned char e)
{
    for (int32_t i = 0; i < count; ++i) {
        const int near = up[i] | cells[i - 1] | cells[i] | cells[i + 1] | down[i];
        // Growth is tested before the region, so a cell outside the region still gets e when a
        // neighbour grows. This is how the growth passes the region's edge by one pixel.
        if (near == kCellGrows)
            out[i] = e;
        else if (cells[i] != kCellOutside)
            out[i] = static_cast<unsigned char>(255 - e);
    }
}

#ifdef LMSX_MORPHOLOGY_X86

// The vector versions go in whole vectors, the last one overlapping the
// one before it rather than leaving a remainder: each writes what its
// inputs give (grow also reads out, but writing a pixel again leaves it as
// it is), so a pixel written twice gets the same byte. Rows shorter than a
// vector take the plain loop.
//
// cross: any of five bytes is 255 when their maximum is, and 0 when their
// minimum is. grow: with g all ones where the pixel grows and 0 - cell all
// ones on the region (where g is not already set), the target becomes
// g | (out & ~region) for e = 255 and ~g & (out | region) for e = 0.

// The first pixel of the vector that starts at or before start.
int32_t vectorAt(int32_t start, int32_t count, int32_t width)
{
    // For count 40 and width 16 the starts 0, 16 and 32 become 0, 16 and 24, and pixels 24 to 31
    // are written twice. count must be at least width, otherwise the result is negative; the
    // short-row branches of the callers ensure that.
    return start + width <= count ? start : count - width;
}

// Unaligned access is required: the neighbour loads start one byte beside the pixel and the last
// vector starts at an arbitrary offset.
__m128i load16(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void store16(unsigned char* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

void crossSse2(const unsigned char* up, const unsigned char* row, const unsigned char* down, unsigned char* out,
               int32_t count, unsigned char e)
{
    if (count < 16) {
        crossPlain(up, row, down, out, count, e);
        return;
    }
    const __m128i ones = _mm_set1_epi8(-1);
    for (int32_t start = 0; start < count; start += 16) {
        const int32_t i = vectorAt(start, count, 16);
        const __m128i l = load16(row + i - 1);
        const __m128i c = load16(row + i);
        const __m128i r = load16(row + i + 1);
        const __m128i u = load16(up + i);
        const __m128i d = load16(down + i);
        // The comparison yields 255 for a hit and 0 otherwise, which is already the output for e =
        // 255. For e = 0 the same mask is inverted, so a hit gives 0 and a miss 255. Other grey
        // values, such as 100, count as misses in both branches, as in the plain loop.
        if (e != 0) {
            const __m128i m = _mm_max_epu8(_mm_max_epu8(_mm_max_epu8(l, c), _mm_max_epu8(r, u)), d);
            store16(out + i, _mm_cmpeq_epi8(m, ones));
        } else {
            const __m128i m = _mm_min_epu8(_mm_min_epu8(_mm_min_epu8(l, c), _mm_min_epu8(r, u)), d);
            store16(out + i, _mm_xor_si128(_mm_cmpeq_epi8(m, _mm_setzero_si128()), ones));
        }
    }
}

void markSse2(const unsigned char* src, unsigned char* cells, int32_t count, unsigned char e)
{
    if (count < 16) {
        markPlain(src, cells, count, e);
        return;
    }
    const __m128i value = _mm_set1_epi8(static_cast<char>(e));
    const __m128i inside = _mm_set1_epi8(kCellInside);
    for (int32_t start = 0; start < count; start += 16) {
        const int32_t i = vectorAt(start, count, 16);
        // The comparison gives 255 or 0, and OR with 1 turns that into 255 or 1, which are
        // kCellGrows and kCellInside. Changing those constants would break this step.
        store16(cells + i, _mm_or_si128(_mm_cmpeq_epi8(load16(src + i), value), inside));
    }
}

void growSse2(const unsigned char* up, const unsigned char* cells, const unsigned char* down, unsigned char* out,
              int32_t count, unsigned char e)
{
    if (count < 16) {
        growPlain(up, cells, down, out, count, e);
        return;
    }
    const __m128i ones = _mm_set1_epi8(-1);
    for (int32_t start = 0; start < count; start += 16) {
        const int32_t i = vectorAt(start, count, 16);
        const __m128i c = load16(cells + i);
        const __m128i near = _mm_or_si128(_mm_or_si128(_mm_or_si128(load16(cells + i - 1), c), load16(cells + i + 1)),
                                          _mm_or_si128(load16(up + i), load16(down + i)));
        const __m128i grows = _mm_cmpeq_epi8(near, ones);
        // Modulo 256 the cells 0, 1 and 255 become 0, 255 and 1. The odd mask of 1 does no harm,
        // because a cell of 255 also sets grows, which decides all bits of that pixel.
        const __m128i region = _mm_sub_epi8(_mm_setzero_si128(), c);
        const __m128i target = load16(out + i);
        // andnot complements its first operand, so the order of the arguments matters: region and
        // grows are the masks that clear bits.
        if (e != 0)
            store16(out + i, _mm_or_si128(grows, _mm_andnot_si128(region, target)));
        else
            store16(out + i, _mm_andnot_si128(grows, _mm_or_si128(target, region)));
    }
}

// The attribute allows AVX2 instructions in this function without enabling them for the rest of
// the code. It may run only on a processor that supports them, which the flag in the version list
// records.
__attribute__((target("avx2"))) __m256i load32(const unsigned char* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) void store32(unsigned char* p, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

__attribute__((target("avx2"))) void crossAvx2(const unsigned char* up, const unsigned char* row,
                                               const unsigned char* down, unsigned char* out, int32_t count,
                                               unsigned char e)
{
    // A row of 20 pixels goes to the 16-byte form, which covers it with vectors at 0 and 4; a row
    // of 10 passes on to the plain loop.
    if (count < 32) {
        crossSse2(up, row, down, out, count, e);
        return;
    }
    const __m256i ones = _mm256_set1_epi8(-1);
    for (int32_t start = 0; start < count; start += 32) {
        const int32_t i = vectorAt(start, count, 32);
        const __m256i l = load32(row + i - 1);
        const __m256i c = load32(row + i);
        const __m256i r = load32(row + i + 1);
        const __m256i u = load32(up + i);
        const __m256i d = load32(down + i);
        if (e != 0) {
            const __m256i m = _mm256_max_epu8(_mm256_max_epu8(_mm256_max_epu8(l, c), _mm256_max_epu8(r, u)), d);
            store32(out + i, _mm256_cmpeq_epi8(m, ones));
        } else {
            const __m256i m = _mm256_min_epu8(_mm256_min_epu8(_mm256_min_epu8(l, c), _mm256_min_epu8(r, u)), d);
            store32(out + i, _mm256_xor_si256(_mm256_cmpeq_epi8(m, _mm256_setzero_si256()), ones));
        }
    }
}

__attribute__((target("avx2"))) void markAvx2(const unsigned char* src, unsigned char* cells, int32_t count,
                                              unsigned char e)
{
    if (count < 32) {
        markSse2(src, cells, count, e);
        return;
    }
    const __m256i value = _mm256_set1_epi8(static_cast<char>(e));
    const __m256i inside = _mm256_set1_epi8(kCellInside);
    for (int32_t start = 0; start < count; start += 32) {
        const int32_t i = vectorAt(start, count, 32);
        store32(cells + i, _mm256_or_si256(_mm256_cmpeq_epi8(load32(src + i), value), inside));
    }
}

__attribute__((target("avx2"))) void growAvx2(const unsigned char* up, const unsigned char* cells,
                                              const unsigned char* down, unsigned char* out, int32_t count,
                                              unsigned char e)
{
    if (count < 32) {
        growSse2(up, cells, down, out, count, e);
        return;
    }
    const __m256i ones = _mm256_set1_epi8(-1);
    for (int32_t start = 0; start < count; start += 32) {
        const int32_t i = vectorAt(start, count, 32);
        const __m256i c = load32(cells + i);
        const __m256i near =
            _mm256_or_si256(_mm256_or_si256(_mm256_or_si256(load32(cells + i - 1), c), load32(cells + i + 1)),
                            _mm256_or_si256(load32(up + i), load32(down + i)));
        const __m256i grows = _mm256_cmpeq_epi8(near, ones);
        // The same wrap-around mask as in the 16-byte form, relying on the same three cell values.
        const __m256i region = _mm256_sub_epi8(_mm256_setzero_si256(), c);
        const __m256i target = load32(out + i);
        if (e != 0)
            store32(out + i, _mm256_or_si256(grows, _mm256_andnot_si256(region, target)));
        else
            store32(out + i, _mm256_andnot_si256(grows, _mm256_or_si256(target, region)));
    }
}

void addMorphologyVersions(std::vector<MorphologyRowVersion>& versions)
{
    // SSE2 belongs to every x86-64 processor, so its flag is constant.
    versions.push_back({"sse2", {crossSse2, markSse2, growSse2}, true});
    // The entry is listed even when the processor lacks AVX2, so code that walks the list must
    // check the flag before calling its functions.
    versions.push_back({"avx2", {crossAvx2, markAvx2, growAvx2}, __builtin_cpu_supports("avx2") != 0});
}

#else

void addMorphologyVersions(std::vector<MorphologyRowVersion>&) {}

#endif

}  // namespace

const MorphologyRowKernels& morphologyRows()
{
    // A local static is initialised once, even with concurrent first calls, and the returned
    // reference stays valid afterwards.
    static const MorphologyRowKernels rows = fastestSupported(morphologyRowVersions());
    return rows;
}

std::vector<MorphologyRowVersion> morphologyRowVersions()
{
    // The plain entry is marked as supported everywhere, so there is a usable version on each
    // processor.
    std::vector<MorphologyRowVersion> versions{{"plain", {crossPlain, markPlain, growPlain}, true}};
    addMorphologyVersions(versions);
    return versions;
}

}  // namespace lmsx::detail

// Sources compile in unity batches: the macro ends with this file.
#undef LMSX_MORPHOLOGY_X86
