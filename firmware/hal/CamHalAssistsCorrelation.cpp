// The facade's grey correlation: a span template correlated over a search
// rectangle, its rows of pairs of positions in one engine start (a row's per
// start in checkerboard mode), each position's 40-bit sums turned into
// 1024 * r^2 in the engine's fixed point.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hal/CamHal.h"
#include "hal/CamHalAssistsSupport.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/rootwork/ROIData.h"
#include "vxworks/console.h"

namespace lmsx {

using namespace assists;

namespace {

constexpr int kMaxFifoWords = 511;
constexpr int kSumWords = 7;

// A 64-bit value shifted right as the sensor does it on two 32-bit halves:
// shifts above 32 give 0.
uint64_t shiftRight(uint64_t value, int shift)
{
    if (shift > 32) {
        return 0;
    }
    return value >> shift;
}

// The input FIFO is shared with the image loads, which wait for it to be
// empty: a correlation hands it over so. Its last run has read the span
// words; words still there (a run that did not complete, or spans the
// engine did not take) are dropped, and the template is then loaded afresh
// by the next correlation.
void handOverInputFifo(CpApex& apex, ImageProcessingParams& params, bool completed)
{
    if (completed && apex.isInFifoEmpty()) {
        return;
    }
    apex.resetInputFifo();
    params.sourceB = 0;
}

// Pairs of positions and rows one engine start correlates at most (the
// widths of its count fields), and the widest step between pairs.
constexpr uint32_t kMaxRunPairs = 0xFFFF;
constexpr uint32_t kMaxStartRows = 0xFFFF;
constexpr int32_t kMaxRunStep = 255;
// Sum words the facade's buffer grows to at most (4 MiB): a rectangle of
// more is started in bands of rows. Generous, since whole rectangles are
// what the engine correlates fastest.
constexpr size_t kMaxNgcWords = size_t{1} << 20;

// Pairs of positions along one row, `step` columns apart, on `rows`
// consecutive rows, correlated by one engine start.
struct NgcRun {
    int32_t x;
    int32_t y;
    uint32_t pairs;
    uint32_t step;
    uint32_t rows;
};

bool checkerboardMode(bool checkerboard, const tagRECT& rect) { return checkerboard && rect.right - rect.left > 2; }

// The pairs a correlation over the rectangle computes, in the order of the
// walk: pair after pair (x by 2), row after row, and in checkerboard mode
// every other pair skipped, alternating from row to row. Consecutive pairs
// of a row at one step form one run. The skipped positions are given to
// putSkipped (x, y), which writes their 0.
template <class PutSkipped>
std::vector<NgcRun> ngcRuns(bool checkerboard, const tagRECT& rect, PutSkipped putSkipped)
{
    const bool board = checkerboardMode(checkerboard, rect);
    const int32_t pairsPerRow = (rect.right - rect.left + 1) / 2;
    std::vector<NgcRun> runs;
    int32_t x = rect.left;
    int32_t y = rect.top;
    // Moves to the next pair; true when that started a new row.
    const auto advance = [&] {
        x += 2;
        if (x > rect.right) {
            x = rect.left;
            ++y;
            return true;
        }
        return false;
    };
    const auto add = [&] {
        if (!runs.empty()) {
            NgcRun& last = runs.back();
            const int32_t step = x - (last.x + static_cast<int32_t>((last.pairs - 1) * last.step));
            if (last.y == y && last.pairs < kMaxRunPairs && step > 0 && step <= kMaxRunStep &&
                (last.pairs == 1 || static_cast<uint32_t>(step) == last.step)) {
                last.step = static_cast<uint32_t>(step);
                ++last.pairs;
                return;
            }
        }
        runs.push_back(NgcRun{x, y, 1, 0, 1});
    };
    do {
        add();
        bool newRow = advance();
        if (board && y <= rect.bottom && ((pairsPerRow & 1) != 0 || !newRow)) {
            putSkipped(x, y);
            putSkipped(x + 1, y);
            newRow = advance();
            if ((pairsPerRow & 1) == 0 && newRow && y <= rect.bottom) {
                putSkipped(x, y);
                putSkipped(x + 1, y);
                x = rect.left + 2;
            }
        }
    } while (y <= rect.bottom);
    return runs;
}

// Runs of the same pairs on consecutive rows joined into starts of several
// rows, each start's words within the buffer's cap.
std::vector<NgcRun> ngcRectangles(const std::vector<NgcRun>& runs)
{
    std::vector<NgcRun> starts;
    for (const NgcRun& run : runs) {
        if (!starts.empty()) {
            NgcRun& last = starts.back();
            const bool below = last.x == run.x && last.pairs == run.pairs && last.step == run.step &&
                               last.y + static_cast<int32_t>(last.rows) == run.y;
            if (below && last.rows < kMaxStartRows &&
                (last.rows + 1) * static_cast<size_t>(last.pairs) * kSumWords <= kMaxNgcWords) {
                ++last.rows;
                continue;
            }
        }
        starts.push_back(run);
    }
    return starts;
}

// The buffer the engine writes a start's sums to, grown to hold `words`;
// false when the memory is not there.
bool reserveNgcWords(uint32_t*& buffer, size_t& capacity, size_t words)
{
    if (buffer != nullptr && capacity >= words) {
        return true;
    }
    if (buffer != nullptr) {
        cacheDmaFree(buffer);
    }
    buffer = static_cast<uint32_t*>(cacheDmaMalloc(words * sizeof(uint32_t)));
    capacity = buffer != nullptr ? words : 0;
    return buffer != nullptr;
}

// ULINT2UINT, here where the per-position arithmetic can inline it.
inline void normaliseToWord(uint64_t& value, int& shift)
{
    shift = 0;
    const auto high = static_cast<uint32_t>(value >> 32);
    if (high == 0) {
        return;
    }
    // The smallest shift that empties the high word: its bit length.
    shift = 32 - __builtin_clz(high);
    value >>= shift;
}

}  // namespace

void CamHal::ULINT2UINT(uint64_t& value, int& shift) { normaliseToWord(value, shift); }

void CamHal::NGC_ULINT(int16_t* output) { ngcValues(m_sums_list, m_ngcN, m_ngcTemplateSum, m_ngcTemplateVariance, output); }

namespace {

// A correlation's template constants, its variance term normalised once
// rather than at every position.
struct NgcTemplate {
    uint64_t n;
    uint64_t sum;
    uint64_t variance;
    int varianceShift;
};

NgcTemplate ngcTemplate(uint32_t count, uint32_t templateSum, uint64_t templateVariance)
{
    NgcTemplate t{count, templateSum, templateVariance, 0};
    normaliseToWord(t.variance, t.varianceShift);
    return t;
}

void printNegativeVariance(const uint32_t sums[7], uint64_t temp1, uint64_t temp2, uint32_t count, int i)
{
    for (int ix = 0; ix < kSumWords; ++ix) {
        conPrintf("\tm_sums_list[ix] = 0x%08X\n", sums[ix]);
    }
    conPrintf("\ttemp1 = 0x%08X,0x%08X, N = %d\n", static_cast<uint32_t>(temp1 >> 32), static_cast<uint32_t>(temp1),
              count);
    conPrintf("\ttemp2 = 0x%08X,0x%08X\n", static_cast<uint32_t>(temp2 >> 32), static_cast<uint32_t>(temp2));
    conPrintf("sth. wrong in 'N * sumA2 - sumA * sumA' (%d).\n", i);
}

// One pair's seven sum words into the two positions' 1024 r^2.
inline void ngcPair(const uint32_t sums[7], const NgcTemplate& t, int16_t output[2])
{
    uint64_t varA = 0;
    for (int i = 0; i < 2; ++i) {
        const uint64_t sumA = sums[i];
        const uint64_t highA2 = (sums[6] >> (i == 0 ? 24 : 16)) & 0xFF;
        const uint64_t highAB = (sums[6] >> (i == 0 ? 8 : 0)) & 0xFF;
        const uint64_t sumA2 = highA2 << 32 | sums[2 + i];
        const uint64_t sumAB = highAB << 32 | sums[4 + i];
        const uint64_t temp1 = t.n * sumA2;
        const uint64_t temp2 = sumA * sumA;
        if (temp2 > temp1) {
            printNegativeVariance(sums, temp1, temp2, static_cast<uint32_t>(t.n), i);
        } else {
            varA = temp1 - temp2;
        }
        const uint64_t cross = t.n * sumAB;
        const uint64_t product = sumA * t.sum;
        uint64_t num = cross >= product ? cross - product : product - cross;
        uint64_t var = varA;
        int sN = 0, sA = 0;
        normaliseToWord(num, sN);
        normaliseToWord(var, sA);
        const int sT = t.varianceShift;
        uint64_t nn = num * num;
        uint64_t vv = var * t.variance;
        if (sA + sT > 2 * sN) {
            nn = shiftRight(nn, sA + sT - 2 * sN);
        } else {
            vv = shiftRight(vv, 2 * sN - (sA + sT));
        }
        int s1 = 0, s2 = 0;
        normaliseToWord(nn, s1);
        normaliseToWord(vv, s2);
        int16_t value = 1;
        if (vv != 0 && s2 - s1 >= 0 && s2 - s1 <= 4) {
            const auto divisor = static_cast<uint32_t>(shiftRight(vv, s1 + 10 - s2));
            if (divisor != 0) {
                value = static_cast<int16_t>(static_cast<uint32_t>(nn) / divisor);
            }
        }
        output[i] = value;
    }
}

}  // namespace

void CamHal::ngcValues(const uint32_t sums[7], uint32_t count, uint32_t templateSum, uint64_t templateVariance,
                       int16_t output[2])
{
    ngcPair(sums, ngcTemplate(count, templateSum, templateVariance), output);
}

void CamHal::ngcRunValues(const uint32_t* sums, uint32_t pairs, uint32_t step, uint32_t count, uint32_t templateSum,
                          uint64_t templateVariance, int16_t* row, uint32_t columns)
{
    const NgcTemplate t = ngcTemplate(count, templateSum, templateVariance);
    for (uint32_t p = 0; p < pairs; ++p) {
        const uint32_t column = p * step;
        if (column + 1 < columns) {
            ngcPair(sums + kSumWords * p, t, row + column);
        } else {
            int16_t values[2];
            ngcPair(sums + kSumWords * p, t, values);
            row[column] = values[0];
        }
    }
}

void CamHal::resetNgcParams()
{
    MutexHold hold(m_sync_camhal);
    m_ngcParams.sourceB = 0;
    m_cpApex->resetImageProcessing();
}

int CamHal::putImageDirectly(const unsigned char* image, uint32_t width, uint32_t height, ROIData& region, int dx,
                             int dy, uint32_t& pixels, uint32_t& zeros, uint32_t& saturated)
{
    MutexHold hold(m_sync_camhal);
    pixels = 0;
    zeros = 0;
    saturated = 0;
    if (!m_cpApex->prepareForToolExecution("putImage")) {
        return 2;
    }
    std::vector<unsigned char> built(static_cast<size_t>(width) * height, 0);
    region.ResetListPointer();
    for (int32_t i = 0; i < region.GetNumberOfSegments(); ++i) {
        const ROIData::SEGMENT_INFO* segment = region.GetNextSegment();
        pixels += static_cast<uint32_t>(segment->length);
        const int64_t row = segment->row;
        const int64_t targetRow = row + dy;
        const int64_t start = static_cast<int64_t>(segment->x) + dx;
        for (int64_t column = start; column < start + segment->length; ++column) {
            const int64_t sourceColumn = column - dx;
            if (targetRow < 0 || targetRow >= height || column < 0 || column >= width || row < 0 || row >= height ||
                sourceColumn < 0 || sourceColumn >= width) {
                continue;
            }
            unsigned char value = image[row * width + sourceColumn];
            if (value == 0) {
                value = 1;  // 0 marks the pixels outside the region
                ++zeros;
            } else if (value == 255) {
                ++saturated;
            }
            built[static_cast<size_t>(targetRow) * width + static_cast<size_t>(column)] = value;
        }
        if (segment->last != 0) {
            break;
        }
    }
    return putImageDirectly(built.data(), width, height, false);
}

int CamHal::putImageDirectly(const unsigned char* image, uint16_t shift, uint32_t width, uint32_t height,
                             const tagRECT& rect, uint32_t outWidth, uint32_t outHeight)
{
    MutexHold hold(m_sync_camhal);
    if (!m_cpApex->prepareForToolExecution("putImage")) {
        return 2;
    }
    const int s = shift >= 32 ? 31 : shift;
    std::vector<unsigned char> built(static_cast<size_t>(outWidth) * outHeight, 0);
    for (int64_t row = std::max(rect.top, 0); row <= rect.bottom && row < outHeight; ++row) {
        for (int64_t column = std::max(rect.left, 0); column <= rect.right && column < outWidth; ++column) {
            const int64_t sx = column >> s;
            const int64_t sy = row >> s;
            if (sx < width && sy < height) {
                built[static_cast<size_t>(row) * outWidth + static_cast<size_t>(column)] = image[sy * width + sx];
            }
        }
    }
    return putImageDirectly(built.data(), outWidth, outHeight, false);
}

int CamHal::calc_ngc(bool checkerboard, int templateWord, const uint32_t* fifo, int fifoCount, uint32_t n,
                     uint32_t templateSum, uint64_t templateVariance, int level, const tagRECT& rect, int16_t* output)
{
    if (fifoCount > kMaxFifoWords) {
        conPrintf("calc_ngc() : too many entries.\n");
        return -1;
    }
    MutexHold hold(m_sync_camhal);
    if (!m_cpApex->prepareForToolExecution("calc_ngc")) {
        return -1;
    }
    if (fifoCount < 1 || level < 0 || level > kTopLevel || rect.right < rect.left || rect.bottom < rect.top) {
        return -1;
    }
    const PyramidLevel& source = *m_level[level];
    m_ngcN = n;
    m_ngcTemplateSum = templateSum;
    m_ngcTemplateVariance = templateVariance;
    const int32_t columns = rect.right - rect.left + 1;
    const auto put = [&](int32_t x, int32_t y, int16_t value) {
        if (x <= rect.right && y <= rect.bottom) {
            output[static_cast<size_t>(y - rect.top) * columns + (x - rect.left)] = value;
        }
    };
    std::vector<NgcRun> runs = ngcRuns(checkerboard, rect, [&](int32_t x, int32_t y) { put(x, y, 0); });
    if (!checkerboardMode(checkerboard, rect)) {
        runs = ngcRectangles(runs);
    }
    size_t words = 0;
    for (const NgcRun& run : runs) {
        words = std::max(words, static_cast<size_t>(run.rows) * run.pairs * kSumWords);
    }
    if (!reserveNgcWords(m_ngcRunWords, m_ngcRunCapacity, words)) {
        return -1;
    }
    m_cpApex->clearInterrupt(CpApex::INT_IMAGE_PROCESSING_DONE);
    if (static_cast<uint32_t>(templateWord) == m_ngcParams.sourceB) {
        m_cpApex->restoreInputFifo();
    } else {
        m_ngcParams.operation = kCorrelate;
        m_ngcParams.sourceB = static_cast<uint32_t>(templateWord);
        m_ngcParams.lengthB = (static_cast<uint32_t>(fifoCount) + n) / 2;
        m_cpApex->resetInputFifo();
        m_cpApex->ldImageProcessingInFifo(fifo, fifoCount);
    }
    m_cpApex->ldImageProcessingSourceB(m_ngcParams.sourceB);
    m_cpApex->ldImageProcessingLengthB(m_ngcParams.lengthB);
    const uint32_t runWords = sysBusAddress(m_ngcRunWords);
    for (size_t r = 0; r < runs.size(); ++r) {
        const NgcRun& run = runs[r];
        if (r != 0) {
            m_cpApex->restoreInputFifo();  // the template's span words again
        }
        m_ngcParams.sourceA = static_cast<uint32_t>(run.y) * source.width + source.address + static_cast<uint32_t>(run.x);
        m_cpApex->startCorrelationRuns(m_ngcParams.sourceA, run.pairs, run.step, run.rows, source.width, runWords);
        if (!pollInterrupt(CpApex::INT_IMAGE_PROCESSING_DONE, kEnginePolls)) {
            // Without the run's sums the scores would be stale: the request fails.
            conPrintf("calc_ngc() hung up (index = %d).\n", 0);
            handOverInputFifo(*m_cpApex, m_ngcParams, false);
            return -1;
        }
        m_cpApex->clearInterrupt(CpApex::INT_IMAGE_PROCESSING_DONE);
        // Each row's scores straight into its row; the facade's sums end as the last pair's.
        const size_t rowWords = static_cast<size_t>(run.pairs) * kSumWords;
        for (uint32_t row = 0; row < run.rows; ++row) {
            ngcRunValues(m_ngcRunWords + row * rowWords, run.pairs, run.step, n, templateSum, templateVariance,
                         output + static_cast<size_t>(run.y + row - rect.top) * columns + (run.x - rect.left),
                         static_cast<uint32_t>(rect.right - run.x + 1));
        }
        std::memcpy(m_sums_list, m_ngcRunWords + run.rows * rowWords - kSumWords, sizeof(m_sums_list));
    }
    handOverInputFifo(*m_cpApex, m_ngcParams, true);
    return 0;
}

void CamHal::testNgc(uint32_t sourceB, uint32_t lengthB, uint32_t image, const uint32_t* fifo, int fifoCount)
{
    MutexHold hold(m_sync_camhal);
    m_cpApex->clearInterrupt(CpApex::INT_IMAGE_PROCESSING_DONE);
    ImageProcessingParams params{};
    params.operation = kCorrelate;
    params.sourceA = image < m_sdramStart ? image : (image - m_sdramStart) | kSdramFlag;
    params.sourceB = sourceB;
    params.lengthB = lengthB;
    m_cpApex->resetInputFifo();
    m_cpApex->ldImageProcessingInFifo(fifo, fifoCount);
    m_cpApex->ldImageProcessingParams(params);
    int index = 0;
    for (int budget = kEnginePolls; index < kSumWords && budget > 0; --budget) {
        if (m_cpApex->checkStatusBit(kOutputReady)) {
            m_sums_list[index++] = m_cpApex->image_processing_result.Read();
        }
    }
    if (index < kSumWords) {
        conPrintf("testNgc() hung up (index = %d).\n", index);
    }
    // These span words replaced those of calc_ngc's template, which must
    // then be loaded afresh.
    handOverInputFifo(*m_cpApex, m_ngcParams, false);
    conPrintf("testNgc() results :\n");
    for (const uint32_t word : m_sums_list) {
        conPrintf("\t0x%08X, %d\n", word, static_cast<int>(word));
    }
}

}  // namespace lmsx
