// The facade's tool memory in the FPGA and the edge-template match error
// (comferr): templates and distance maps, batched requests and their results.
#include <cstring>

#include "board/sysBus.h"
#include "hal/CamHal.h"
#include "hal/CamHalAssistsSupport.h"
#include "hal/PPC405GPIO.h"
#include "runtime/portstead/MutexHold.h"
#include "vision/ImageProcessing/EdgePoint.h"
#include "vxworks/console.h"

namespace lmsx {

using namespace assists;

namespace {

constexpr uint32_t kSramMapLimit = 0x50000;  // pixels; larger maps go to SDRAM
// Lies outside the nine bits of kScaleMask, so no scale word can equal it and the next batch is
// bound to reload its template.
constexpr uint32_t kNoScale = 0xFFFFFFFF;
constexpr uint32_t kScaleMask = 0x1FF;
constexpr uint32_t kLastLocation = 0x80000000u;
// Bit 31 of an output word; accumulateComferrResults polls until it is set.
constexpr uint32_t kResultValid = 0x80000000u;
// A score, not a flag, although it has the same value as kResultValid. Scaled scores are capped
// one below it, so they can't be mistaken for it.
constexpr uint32_t kAllMissing = 0x80000000u;
constexpr int kResultPolls = 10000000;
constexpr uint32_t kObsoleteSingleWordPoints = 256;
constexpr uint32_t kObsoleteDoubleWordPoints = 128;

// Rounds up by integer division: 13 to a multiple of 4 gives 16 / 4 * 4 = 16, while 12 stays 12.
// The value must leave room for multiple - 1 without wrapping.
uint32_t roundUp(uint32_t value, uint32_t multiple) { return (value + multiple - 1) / multiple * multiple; }

}  // namespace

// Templates are stacked downward from m_sdramEnd, and m_template_top is the floor they may not
// cross. Lowering the floor to m_fsdram_bottom also gives up the space of a large distance map.
// Addresses handed out earlier are no longer reserved after this call.
void CamHal::resetTemplate()
{
    MutexHold hold(m_sync_camhal);
    m_template_top = m_fsdram_bottom;
    m_template_current = m_sdramEnd;
    m_sram_current = m_sramStart;
    // Takes m_sync_camhal a second time while it is held here, so the mutex has to be recursive.
    flushEdgePoint();
}

// Forgets which template and scale the engine was last given. comferrHwSingleBatch compares
// against these two fields to decide whether it can skip the reload.
void CamHal::flushEdgePoint()
{
    MutexHold hold(m_sync_camhal);
    m_edge_point_addr = 0;
    m_last_geo_scale = kNoScale;
}

// Releases in one step the templates stacked below the given address. The address is not checked,
// so pass a value of m_template_current from before those templates were created, such as one
// returned by createTemplate.
void CamHal::rollBackSdramAddr(uint32_t address)
{
    MutexHold hold(m_sync_camhal);
    m_template_current = address;
}

// The layout goes to the console only; both output arguments are just set to 0.
void CamHal::get_template_info(int& first, int& second)
{
    MutexHold hold(m_sync_camhal);
    first = 0;
    second = 0;
    conPrintf("m_fsdram_bottom     = 0x%08X\n", m_fsdram_bottom);
    conPrintf("m_template_top      = 0x%08X\n", m_template_top);
    conPrintf("m_template_current  = 0x%08X\n", m_template_current);
    conPrintf("FPGA_SDRAM_END_ADDR = 0x%08lX\n\n", static_cast<unsigned long>(m_sdramEnd));
    conPrintf("SRAM_BASE_ADDR      = 0x%08lX\n", static_cast<unsigned long>(m_sramStart));
    conPrintf("m_sram_current      = 0x%08X\n\n", m_sram_current);
}

// Returns the bus address of the copy, or 0 when there is no room or the address can't be mapped.
// The size is rounded up to whole words, so 10 bytes take 12.
uint32_t CamHal::createTemplate(const void* data, uint32_t size, uint32_t)
{
    MutexHold hold(m_sync_camhal);
    const uint32_t bytes = size;
    size = roundUp(size, 4);
    // The second test catches a size larger than the address itself, where the subtraction in the
    // first would wrap to a huge value and seem to fit.
    if (m_template_current - size < m_template_top || size > m_template_current) {
        return 0;
    }
    void* at = sysBusToHost(m_template_current - size, size);
    if (at == nullptr) {
        return 0;
    }
    // Moved only after the mapping succeeded, so a failed call leaves the stack as it was.
    m_template_current -= size;
    // The padding is zeroed, not read from past the caller's data.
    std::memset(at, 0, size);
    std::memcpy(at, data, bytes);
    return m_template_current;
}

std::unique_ptr<TemplateHandleList> CamHal::createTemplate(ROIData&, int)
{
    return std::make_unique<TemplateHandleList>();
}

// Returns true on failure, false on success. The address output is the plain bus address, which
// suits rollBackSdramAddr; addressWord is the offset from m_sdramStart with kSdramFlag, the form
// that the engine calls take as their template word.
bool CamHal::createAndLoadTemplate(bool singleWord, const SimpleEdgePoint* points, uint32_t count, uint32_t& address,
                                   uint32_t& addressWord)
{
    MutexHold hold(m_sync_camhal);
    // Computed in 64 bits so that a huge count can't wrap to a small size and pass the room check.
    const uint64_t size = static_cast<uint64_t>(count) * (singleWord ? 2 : 4);
    if (size > m_template_current - m_template_top) {
        conPrintf("ERROR: CamHal::createAndLoadTemplate 'm_template_current - size  is less than m_template_top'\n");
        return true;
    }
    auto* words = static_cast<uint16_t*>(sysBusToHost(m_template_current - static_cast<uint32_t>(size), size));
    // An empty template needs no memory, so a null mapping counts as an error only when there are
    // points to store.
    if (words == nullptr && size != 0) {
        return true;
    }
    m_template_current -= static_cast<uint32_t>(size);
    for (uint32_t i = 0; i < count; ++i) {
        const auto x = static_cast<uint16_t>(points[i].x);
        const auto y = static_cast<uint16_t>(points[i].y);
        if (singleWord) {
            // Both coordinates are cut to a byte, y in the upper one: x = 3, y = -2 becomes
            // 0xFE03. Points outside the signed byte range would be stored as different points, so
            // check the extents with comferrSingleWordOK first.
            words[i] = static_cast<uint16_t>((y & 0xFF) << 8 | (x & 0xFF));
        } else {
            words[2 * i] = y;
            words[2 * i + 1] = x;
        }
    }
    address = m_template_current;
    addressWord = (m_template_current - m_sdramStart) | kSdramFlag;
    return false;
}

// Returns true on failure. Small maps are placed one after another in SRAM until restartSram
// begins again at its start. Large ones all get the same place at m_fsdram_bottom, so a new large
// map replaces the one before. With the limit at 327680 pixels, 640 x 480 (307200) goes to SRAM
// and 1024 x 768 (786432) to SDRAM.
bool CamHal::createDistanceMap(bool restartSram, uint32_t width, uint32_t height, uint32_t& address,
                               uint32_t& offsetWord, uint32_t& sizeWord)
{
    MutexHold hold(m_sync_camhal);
    if (restartSram) {
        m_sram_current = m_sramStart;
    }
    const uint32_t pixels = width * height;
    const uint32_t size = roundUp(pixels, 8);
    if (pixels <= kSramMapLimit) {
        if (m_sram_current + size > m_sramEnd) {
            return true;
        }
        address = m_sram_current;
        offsetWord = m_sram_current - m_sramStart;
        m_sram_current += size;
    } else {
        // The floor is only ever raised here. If it is already high enough, no template can lie in
        // the map's space; otherwise the map must end at or below the lowest template,
        // m_template_current, before the floor moves.
        if (m_template_top < m_fsdram_bottom + size) {
            if (m_fsdram_bottom + size > m_template_current) {
                return true;
            }
            m_template_top = m_fsdram_bottom + size;
        }
        address = m_fsdram_bottom;
        offsetWord = (m_fsdram_bottom - m_sdramStart) | kSdramFlag;
    }
    // Width sits in bits 0-10 and height from bit 11 up, so a width must stay below 2048. For 640
    // x 480 the word is 0xF0280.
    sizeWord = width | (height << 11);
    return false;
}

// Chooses the path by address: SRAM is written by the processor, anything else goes by DMA.
// Returns 0 on success, and does not return before the transfer has been waited for.
int CamHal::ldDistanceMap(uint32_t address, const unsigned char* map, uint32_t count)
{
    MutexHold hold(m_sync_camhal);
    if (address >= m_sramStart && address < m_sramEnd) {
        // An odd count maps one byte more for the padding: 5 bytes map 6. The spare byte stays
        // inside the map's space, since createDistanceMap reserves multiples of 8.
        auto* sram = static_cast<uint8_t*>(sysBusToHost(address, count + (count & 1)));
        if (sram == nullptr) {
            return 2;
        }
        // 16-bit stores of byte pairs; an odd last byte in the upper half.
        for (uint32_t i = 0; i + 1 < count; i += 2) {
            sram[i] = map[i];
            sram[i + 1] = map[i + 1];
        }
        if (count & 1) {
            sram[count - 1] = map[count - 1];
            sram[count] = 0;
        }
        return 0;
    }
    // DMA reads memory, not the processor's cache, so map bytes still held in the cache must be
    // written out first.
    cacheFlush(DATA_CACHE, const_cast<unsigned char*>(map), count);
    // The map must be in SDRAM before the engine reads it.
    const int status = m_gpio->dmaTransfer(sysBusAddress(map), address, count);
    if (status != 0) {
        return status;
    }
    return m_gpio->waitDmaFinish();
}

// Packs one search location into the two words that ldComferrLocations expects. For x = 100, y =
// 50 the first word is 0x19064. x and y are not masked: x must be 0 to 2047, and y must leave bit
// 31 free for the last mark. Sine and cosine are cut to 11 bits, which keeps small negative values
// in two's complement.
void CamHal::formatComferrSearchLocation(int x, int y, int sine, int cosine, uint32_t& first, uint32_t& second) const
{
    first = static_cast<uint32_t>(x) | static_cast<uint32_t>(y) << 11;
    second = ((static_cast<uint32_t>(sine) << 11) & 0x3FF800) | (static_cast<uint32_t>(cosine) & 0x7FF);
}

// a and c are tested as lower bounds, b and d as upper ones. The accepted range of -127 to 126
// stops one short of a signed byte at each end.
bool CamHal::comferrSingleWordOK(int a, int b, int c, int d) const { return a >= -127 && c >= -127 && b <= 126 && d <= 126; }

// Splits the template into batches, runs them one at a time and adds up their results for each
// location before scoring. Returns 1 for a bad count, before results is touched, and 2 when a
// batch fails.
int CamHal::comferrHw(bool singleWord, uint32_t templateWord, uint32_t points, float scale, uint32_t mapWord,
                      uint32_t sizeWord, const uint32_t* locations, uint32_t count, ComferrResult* results)
{
    if (points == 0) {
        conPrintf("Attempt to cal CamHal::comferrHw with zero reference points is invalid.\n");
        return 1;
    }
    if (count == 0) {
        conPrintf("Attempt to cal CamHal::comferrHw with zero search points is invalid.\n");
        return 1;
    }
    if (count > static_cast<uint32_t>(MAX_COMFERR_LOCATIONS)) {
        conPrintf("Attempt to cal CamHal::comferrHw with more than 128 search points is invalid.\n");
        return 1;
    }
    // Fixed point with 8 fraction bits: 1.0 becomes 256 and 1.5 becomes 384. Nine bits are kept,
    // so the scale must be below 2.0.
    const uint32_t scaleWord = static_cast<uint32_t>(static_cast<int32_t>(scale * 256.0f)) & kScaleMask;
    MutexHold hold(m_sync_camhal);
    // Clears the valid bits, so that words left by an earlier run are not taken for results of
    // this one.
    std::memset(comferrOutput, 0, count * 4);
    initializeComferrResults(count, results);
    const uint32_t batchBytes = static_cast<uint32_t>(m_comferr_max_bytes_per_batch);
    // A point takes 2 or 4 bytes. If a batch were 512 bytes, 600 single-word points would make two
    // full batches of 256 and a partial one of 88.
    const uint32_t perBatch = batchBytes / (singleWord ? 2 : 4);
    const uint32_t fullBatches = points < perBatch ? 0 : points / perBatch;
    const uint32_t partial = points < perBatch ? points : points % perBatch;
    if (gblEnableChamferDebugOutput) {
        conPrintf("Comferr Batch Summary \n");
        conPrintf("===================== \n");
        conPrintf("Total reference points: %d\n", points);
        conPrintf("Reference points per batch: %d\n", perBatch);
        conPrintf("Use single word: %d\n", singleWord ? 1 : 0);
        conPrintf("m_comferr_max_bytes_per_batch: %d\n", batchBytes);
        conPrintf("Full batch count: %d\n", fullBatches);
        conPrintf("Needs partial batch: %d\n", partial != 0 ? 1 : 0);
        conPrintf("Partial batch point count: %d\n", partial);
    }
    int result = 0;
    for (uint32_t i = 0; i < fullBatches; ++i) {
        const uint32_t address = templateWord + i * batchBytes;
        if (gblEnableChamferDebugOutput) {
            conPrintf("Full batch %d, %d points at address 0x%08x\n", i, perBatch, address);
        }
        if (comferrHwSingleBatch(singleWord, address, perBatch, scaleWord, mapWord, sizeWord, locations, count,
                                 comferrOutput) != 0) {
            conPrintf("An error occurred in comferrHwSingleBatch while processing a full batch.\n");
            result = 2;
            break;
        }
        // Waits for this batch before the loop starts the next, which is necessary because they
        // share comferrOutput.
        if (accumulateComferrResults(count, comferrOutput, results) != 0) {
            conPrintf("An error occurred in accumulateComferrOutput while processing a full batch.\n");
            result = 2;
            break;
        }
    }
    if (partial != 0) {
        const uint32_t address = templateWord + fullBatches * batchBytes;
        if (gblEnableChamferDebugOutput) {
            conPrintf("Partial batch: %d points at address 0x%08x\n", partial, address);
        }
        if (comferrHwSingleBatch(singleWord, address, partial, scaleWord, mapWord, sizeWord, locations, count,
                                 comferrOutput) != 0) {
            conPrintf("An error occurred in comferrHwSingleBatch while processing a partial batch.\n");
            return 2;
        }
        if (accumulateComferrResults(count, comferrOutput, results) != 0) {
            conPrintf("An error occurred in accumulateComferrOutput while processing a partial batch.\n");
            return 2;
        }
    }
    // Takes the total number of points, not the batch size, because the missing counts were summed
    // over the batches.
    finalizeComferrResults(count, points, results);
    return result;
}

// Sets up one run and returns without waiting; the results are collected by
// accumulateComferrResults. It takes no lock itself and relies on the caller holding
// m_sync_camhal.
int CamHal::comferrHwSingleBatch(bool singleWord, uint32_t templateWord, uint32_t points, uint32_t scaleWord,
                                 uint32_t mapWord, uint32_t sizeWord, const uint32_t* locations, uint32_t count,
                                 uint32_t* output)
{
    const uint32_t outputAddress = sysBusAddress(output);
    if (gblEnableChamferDebugOutput) {
        conPrintf("argIsSingleWord: %d\n", singleWord ? 1 : 0);
        conPrintf("argReferencePointArrayAddress: 0x%08x\n", templateWord);
        conPrintf("m_edge_point_addr: 0x%08x\n", m_edge_point_addr);
        conPrintf("argReferencePointCount: %d\n", points);
        conPrintf("argScale: %d\n", scaleWord);
        conPrintf("m_last_geo_scale: %d\n", m_last_geo_scale);
        conPrintf("argDistanceMapAddress: 0x%08x\n", mapWord);
        conPrintf("argDistanceMapSize: 0x%08x\n", sizeWord);
        conPrintf("argSearchLocations: 0x%08x\n", sysBusAddress(locations));
        conPrintf("argSearchLocationCount: %d\n", count);
        conPrintf("argOutput: 0x%08x\n", outputAddress);
        conPrintf("output end: 0x%08x\n", outputAddress + (count - 1) * 4);
    }
    // The flush writes out cached changes now, so that a later write-back can't land on top of the
    // engine's results. The invalidate then makes the processor's next read come from memory.
    cacheFlush(DATA_CACHE, output, count * 4);
    cacheInvalidate(DATA_CACHE, output, count * 4);
    m_cpApex->prepareForComferrExecution(templateWord, points, mapWord, sizeWord, outputAddress,
                                         outputAddress + (count - 1) * 4, scaleWord);
    // Locations and addresses are in place before the control word is loaded at the end.
    ldComferrLocations(locations, count);
    // Repeated runs with the same template word and scale skip the fetch. The batches of a long
    // template each have their own address, so they reload.
    const bool reload = templateWord != m_edge_point_addr || scaleWord != m_last_geo_scale;
    m_edge_point_addr = templateWord;
    m_last_geo_scale = scaleWord;
    m_cpApex->ldImageProcessingControl(kComferr, reload, singleWord, false);
    return 0;
}

// Each location takes two words, hence 8 bytes. The last one is marked in its first word: with
// three locations, window[4] carries bit 31.
void CamHal::ldComferrLocations(const uint32_t* locations, uint32_t count)
{
    auto* window = static_cast<uint32_t*>(sysBusToHost(m_comferrLocationWindow, count * 8));
    for (uint32_t k = 0; k < count && window != nullptr; ++k) {
        window[2 * k] = locations[2 * k] | (k == count - 1 ? kLastLocation : 0);
        window[2 * k + 1] = locations[2 * k + 1];
    }
}

// Only starts the run: it neither waits nor reads results, and output is already a bus address, so
// the caller handles the output's cache and polling. Returns 1 for a bad count, otherwise 0.
int CamHal::comferrHwObsolete(bool singleWord, uint32_t templateWord, uint32_t points, uint32_t mapWord,
                              uint32_t sizeWord, const uint32_t* locations, uint32_t count, uint32_t output)
{
    // The window holds MAX_COMFERR_LOCATIONS locations, and without one the
    // engine would find no last mark.
    if (count == 0 || count > static_cast<uint32_t>(MAX_COMFERR_LOCATIONS)) {
        return 1;
    }
    MutexHold hold(m_sync_camhal);
    m_cpApex->ldImageProcessingSourceA(templateWord);
    m_cpApex->ldImageProcessingLengthA(points);
    m_cpApex->ldImageProcessingSourceB(mapWord);
    m_cpApex->ldImageProcessingLengthB(sizeWord);
    ldComferrLocations(locations, count);
    m_cpApex->ldCpuPtr(output);
    // This engine holds at most 255 single-word or 127 double-word points,
    // so a longer template is fetched on every run.
    const uint32_t heldPoints = singleWord ? kObsoleteSingleWordPoints : kObsoleteDoubleWordPoints;
    const bool reload = templateWord != m_edge_point_addr || points >= heldPoints;
    m_cpApex->ldImageProcessingControl(kComferr, reload, singleWord, false);
    m_edge_point_addr = templateWord;
    return 0;
}

// Must run before the first batch, since accumulateComferrResults adds to what is already there.
int CamHal::initializeComferrResults(uint32_t count, ComferrResult* results)
{
    for (uint32_t i = 0; i < count; ++i) {
        results[i] = ComferrResult{0, 0, 0};
    }
    return 0;
}

// Adds one batch's output words to the running results, waiting for each word to become valid.
// Returns 2 when the polls run out; locations before that one have then already been added.
int CamHal::accumulateComferrResults(uint32_t count, uint32_t* output, ComferrResult* results)
{
    // One budget for the whole call, not one per location.
    int budget = kResultPolls;
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t word = output[k];
        while ((word & kResultValid) == 0) {
            if (--budget <= 0) {
                conPrintf("CamHal::accumulateComferrOuput() - retry count ");
                conPrintf("(%d) exceeded acceptable limit while ", kResultPolls);
                conPrintf("attempting to extract the results from comferrHw.  Final ");
                conPrintf("raw response was %08x, error occured while reading result ", word);
                conPrintf("for search location %d of %d\n", k, count);
                return 2;
            }
            // Without this the loop would keep reading the cached word and never see what the
            // engine wrote to memory.
            cacheInvalidate(DATA_CACHE, output, count * 4);
            word = output[k];
        }
        // Bits 16-27 count the missing points and bits 0-15 hold the sum: 0x80030120 adds 3
        // missing and a sum of 288.
        results[k].missing += (word >> 16) & 0xFFF;
        results[k].sum += word & 0xFFFF;
        output[k] = 0;
    }
    return 0;
}

// Scales each sum up as if the missing points had matched like the others. With 100 points, 20
// missing and a sum of 400, the score is 400 * 100 / 80 = 500.
int CamHal::finalizeComferrResults(uint32_t count, uint32_t points, ComferrResult* results)
{
    for (uint32_t k = 0; k < count; ++k) {
        ComferrResult& r = results[k];
        if (r.missing == 0) {
            // With nothing missing the sum already covers the whole template.
            r.score = r.sum;
        } else if (r.missing >= points) {
            // Also keeps the division below from a zero or wrapped divisor.
            r.score = kAllMissing;
        } else {
            // In 64 bits: sum * points overflows 32 bits for large templates.
            const uint64_t scaled = static_cast<uint64_t>(r.sum) * points / (points - r.missing);
            r.score = scaled >= kAllMissing ? kAllMissing - 1 : static_cast<uint32_t>(scaled);
        }
    }
    return 0;
}

}  // namespace lmsx
