/*
 * Reads barcodes in a rectangle of the grey image by running up to three decoders over it in a
 * chosen order. initialize stores the parameters, works out which decoders the types need,
 * connects them and fills the option blocks. execute moves and clips the rectangle, takes buffers
 * from the image pool and follows the search order until enough symbols are found or the time is
 * spent. The passes copy or reuse the pixels, set the remaining time in their block and build
 * fresh options from it. Tools share the decoder connections through s_references, while m_holds
 * tells which of them this tool counts for.
 */
#include "tools/inspection/BarcodeTool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "tools/inspection/ActiveImageSource.h"
#include "tools/inspection/ToolImagePool.h"
#include "vxworks/recordedMutex.h"

namespace lmsx {

int BarcodeTool::s_references[3] = {};

namespace {

// The decoder connections and their counts are shared by every barcode tool,
// and tools run on more than one task (an inspection's, the PC link's runs).
RecordedMutex decoderLock;

// Length of the search order: buildSearchOrder takes no more types than this and pads a shorter
// list with the end marker.
constexpr size_t kOrderSize = 15;

// A decoder pass's options made from its block; false, after a console line
// naming the pointer, when memory ran out.
template <class Options, class Block>
bool makeOptions(std::unique_ptr<Options>& options, const Block& block, const char* pointerName)
{
    // With nothrow a failed allocation shows as null instead of an exception, and the pass can
    // return early. The reset also frees the options of the preceding pass.
    options.reset(new (std::nothrow) Options(block));
    if (!options) {
        std::printf("%s is a NULL ptr ... new failed in __FILE__\n", pointerName);
        return false;
    }
    return true;
}

bool isSpecificLinear(int32_t t)
{
    // Seven values, 5 to 10 and 12. The count of seven in buildSearchOrder depends on this set.
    return (t >= 5 && t <= 10) || t == 12;
}

// The linear decoder's symbology word of a search-order entry (0: no
// linear pass).
int32_t linearSymbologyOf(int32_t entry)
{
    if (entry == 1 || entry == 4) {
        return TL_ALL;
    }
    if (entry >= 5 && entry <= 10) {
        // The offset is 4 below the gap at 11 and 5 above it, so the words run on without a hole:
        // 5 to 10 give 1 to 6, and 12 to 15 give 7 to 10.
        return entry - 4;
    }
    if (entry >= 12 && entry <= 15) {
        return entry - 5;
    }
    return 0;
}

int32_t colourWord(int32_t colour)
{
    // 1 and 2 pass through; any other value, 0 included, becomes 3.
    return colour == 1 || colour == 2 ? colour : 3;
}

}  // namespace

// The image buffers of one run, from the tool image pool; given back when
// the run ends.
struct BarcodeTool::RunBuffers {
    // The DataMatrix passes have an image and row table of their own, filled again for each pass.
    unsigned char* dmImage = nullptr;
    unsigned char** dmRows = nullptr;
    // The linear and PDF417 passes share this copy. The first of them fills it and sets
    // sharedCopied, so later ones skip the work; sharedTimedOut remembers that the copy broke off
    // and its rows must not be decoded.
    unsigned char* image = nullptr;
    unsigned char** rows = nullptr;
    bool sharedCopied = false;
    bool sharedTimedOut = false;

    // Runs at each return of execute once the buffers are declared, also when only some of the
    // requests succeeded, hence the null test.
    ~RunBuffers()
    {
        for (void* block : {static_cast<void*>(dmImage), static_cast<void*>(dmRows), static_cast<void*>(image),
                            static_cast<void*>(rows)}) {
            if (block != nullptr) {
                ToolImagePool::returnImageBuffer(block);
            }
        }
    }
};

BarcodeTool::BarcodeTool(const char* name) : BaseTool(name)
{
    m_results.status = StatusReport(TT_BARCODE, STATREP_OK, 0);
}

BarcodeTool::~BarcodeTool()
{
    reset_results();
    // The options objects go first, while their decoders are still connected.
    m_dmOptions.reset();
    m_linearOptions.reset();
    m_pdfOptions.reset();
    std::lock_guard<RecordedMutex> guard(decoderLock);
    for (int d = 0; d < 3; ++d) {
        // The left test stops a tool from giving back a reference it does not hold, since the
        // decrement is reached only past it. With two holders the first destructor takes the count
        // from 2 to 1 and the connection stays; the second takes it to 0 and disconnects.
        if (!m_holds[d] || --s_references[d] > 0) {
            continue;
        }
        if (d == DM) {
            Disconnect_DM_Decoder();
        } else if (d == LINEAR) {
            Disconnect_L_Decoder_LX8();
        } else {
            Disconnect_PDF417_Decoder_LX8();
        }
    }
}

int BarcodeTool::decoderReferences(int decoder)
{
    std::lock_guard<RecordedMutex> guard(decoderLock);
    return decoder >= 0 && decoder < 3 ? s_references[decoder] : 0;
}

bool BarcodeTool::barcode_tool_set(const TY_BARCODE_TOOL_PARAMS& params)
{
    // The true below says only that the parameters were taken. A failed initialize shows in
    // execute, which returns false while m_initialized is unset.
    initialize(params);
    return true;
}

bool BarcodeTool::initialize(const TY_BARCODE_TOOL_PARAMS& params)
{
    reset_results();
    m_params = params;
    // Held between 0 and the list's real length, so the resize can only shorten the list: with
    // three types a count of 9 becomes 3 and -1 becomes 0.
    m_params.typeCount = std::clamp<int32_t>(params.typeCount, 0, static_cast<int32_t>(params.types.size()));
    m_params.types.resize(static_cast<size_t>(m_params.typeCount));
    // Stays false through the early returns below, so a tool whose set-up broke off cannot run
    // with old decoders or options.
    m_initialized = false;
    ActiveImageSource* source = ActiveImageSource::current();
    int32_t width = 0;
    int32_t height = 0;
    if (source == nullptr || !source->getCurrentFov(width, height) || width <= 0 || height <= 0) {
        return false;
    }
    m_fovWidth = static_cast<uint32_t>(width);
    m_fovHeight = static_cast<uint32_t>(height);
    // Both edges belong to the rectangle, hence the 1: left 100 and right 199 give a half width of
    // 50.
    m_halfWidth = static_cast<float>((m_params.right - m_params.left + 1) / 2);
    m_halfHeight = static_cast<float>((m_params.bottom - m_params.top + 1) / 2);
    if (m_params.left < 0 || m_params.top < 0 || m_params.right > width || m_params.bottom > height) {
        return false;
    }
    // Has to come first, as connectDecoders and buildOptions both go by the m_use flags it sets.
    buildSelection();
    if (!connectDecoders()) {
        return false;
    }
    buildOptions();
    m_initialized = true;
    return true;
}

void BarcodeTool::buildSelection()
{
    std::fill(std::begin(m_use), std::end(m_use), false);
    m_anySelected = false;
    std::vector<TY_BARCODE_TYPE>& types = m_params.types;
    // Searches the list as it stands at the call, so types appended further down are seen too.
    auto has = [&](int32_t t) { return std::find(types.begin(), types.end(), t) != types.end(); };
    for (TY_BARCODE_TYPE t : types) {
        if (t == BARCODE_ANY) {
            m_use[DM] = m_use[LINEAR] = m_use[PDF] = m_anySelected = true;
        } else if (t == BARCODE_DATAMATRIX || t == BARCODE_DOTPEENED) {
            m_use[DM] = true;
        } else if (t == BARCODE_PDF417) {
            m_use[PDF] = true;
        } else if ((t >= 4 && t <= 10) || (t >= 12 && t <= 15)) {
            m_use[LINEAR] = true;
        } else {
            // A code that matches none of the cases above turns on all three decoders rather than
            // being dropped.
            m_use[DM] = m_use[LINEAR] = m_use[PDF] = true;
        }
    }
    // An empty list is searched as "any" (one pass of every decoder): those
    // decoders must be connected and their buffers taken like any other's.
    if (types.empty()) {
        m_use[DM] = m_use[LINEAR] = m_use[PDF] = true;
    }
    // Dot-peened reading always tries printed DataMatrix too; the postal
    // codes and Pharmacode are not part of the decoder's all-linear setting.
    if (has(BARCODE_DOTPEENED) && !has(BARCODE_DATAMATRIX)) {
        types.push_back(BARCODE_DATAMATRIX);
    }
    // The types added here need the linear decoder, which the loop above has already turned on.
    if (has(BARCODE_LINEAR)) {
        for (TY_BARCODE_TYPE t : {BARCODE_POSTNET, BARCODE_IMB, BARCODE_PHARMACODE}) {
            if (!has(t)) {
                types.push_back(t);
            }
        }
    }
    // "Any" overrides whatever else was chosen. This is the same sequence that buildSearchOrder
    // follows, there with the last found type in front.
    if (m_anySelected) {
        types = {BARCODE_DATAMATRIX, BARCODE_DOTPEENED, BARCODE_LINEAR, BARCODE_POSTNET,
                 BARCODE_IMB,        BARCODE_PDF417,    BARCODE_PHARMACODE};
    }
    // The marker is counted in typeCount. For an empty list it is the first entry, by which
    // buildSearchOrder recognises that case.
    types.push_back(BARCODE_END_OF_LIST);
    m_params.typeCount = static_cast<int32_t>(types.size());
}

bool BarcodeTool::connectDecoders()
{
    std::lock_guard<RecordedMutex> guard(decoderLock);
    for (int d = 0; d < 3; ++d) {
        // One reference per tool, however often it is initialised.
        if (!m_use[d] || m_holds[d]) {
            continue;
        }
        // Only the first holder connects; a count above zero means the connection already stands.
        if (s_references[d] == 0) {
            const int w = static_cast<int>(m_fovWidth);
            const int h = static_cast<int>(m_fovHeight);
            const int connected = d == DM       ? Connect_DM_Decoder(w, h)
                                  : d == LINEAR ? Connect_L_Decoder_LX8(w, h)
                                                : Connect_PDF417_Decoder_LX8(w, h);
            if (connected == 0) {
                // The count is not raised for a failed connection. Decoders taken earlier in this
                // loop stay held, and m_holds keeps a later attempt from counting them twice.
                return false;
            }
        }
        ++s_references[d];
        m_holds[d] = true;
    }
    return true;
}

void BarcodeTool::buildOptions()
{
    // Each block starts from its defaults, so nothing is left of an earlier set-up. The passes
    // overwrite dotPeened, the linear symbology and count, and the time limits later.
    m_dmBlock = TDM_OptMode{};
    m_dmBlock.symbolsToRead = m_params.numberToFind;
    m_dmBlock.colour = colourWord(m_params.barcodeColour);
    m_dmBlock.view = colourWord(m_params.barcodeView);
    m_dmBlock.fast = m_params.decoderMode == 0 ? 1 : 0;
    m_dmBlock.reserved = 32767;
    m_dmBlock.dotPeened = 0;
    m_dmBlock.timeLimitMs = m_params.timeout;

    // Swaps settings 1 and 2 and keeps 0 and 3. The range test at its use turns any other setting
    // into 0 instead of reading past the table.
    static constexpr int32_t kDirection[4] = {0, 2, 1, 3};
    m_linearBlock = TL_OptMode{};
    m_linearBlock.symbolsToRead = m_params.numberToFind;
    m_linearBlock.symbology = TL_ALL;
    m_linearBlock.timeLimitMs = m_params.timeout;
    m_linearBlock.word4 = 1;
    m_linearBlock.checksumVerify = m_params.checksumVerify;
    m_linearBlock.checksumVerify2 = m_params.checksumVerify;
    m_linearBlock.quietZone = m_params.quietZoneSize;
    m_linearBlock.word9 = 2;
    m_linearBlock.pharmacodeDirection =
        m_params.pharmacodeDirection >= 0 && m_params.pharmacodeDirection < 4 ? kDirection[m_params.pharmacodeDirection]
                                                                              : 0;
    m_linearBlock.word11 = 2;
    // Last indices counted from the rectangle's own corner: edges 100 and 199 give 99.
    m_linearBlock.lastColumn = m_params.right - m_params.left;
    m_linearBlock.lastRow = m_params.bottom - m_params.top;
    m_linearBlock.mainQuietZone = m_params.mainQuietZoneSize;
    m_linearBlock.colour = colourWord(m_params.barcodeColour);

    m_pdfBlock = TPDF417_OptMode{};
    m_pdfBlock.symbolsToRead = m_params.numberToFind;
    m_pdfBlock.fast = m_params.decoderMode == 0 ? 1 : 0;
    m_pdfBlock.grades = m_params.gradesEnable != 0 ? 1 : 0;
    m_pdfBlock.reserved = 2;
    m_pdfBlock.timeLimitMs = m_params.timeout;
    m_pdfBlock.colour = colourWord(m_params.barcodeColour);

    // A decoder that is not selected gets null, which also frees options left from an earlier
    // selection.
    m_dmOptions.reset(m_use[DM] ? new TDM_Options(m_dmBlock) : nullptr);
    m_linearOptions.reset(m_use[LINEAR] ? new TL_Options_LX8(m_linearBlock) : nullptr);
    m_pdfOptions.reset(m_use[PDF] ? new TPDF417_Options_LX8(m_pdfBlock) : nullptr);
}

std::vector<TY_BARCODE_TYPE> BarcodeTool::buildSearchOrder() const
{
    std::vector<TY_BARCODE_TYPE> order;
    if (m_anySelected) {
        // The type read last is tried first, and the loop leaves it out so that it is not searched
        // twice. A last find that is not among the seven below adds an eighth entry.
        if (m_lastFound != BARCODE_END_OF_LIST) {
            order.push_back(m_lastFound);
        }
        for (TY_BARCODE_TYPE t : {BARCODE_DATAMATRIX, BARCODE_DOTPEENED, BARCODE_LINEAR, BARCODE_POSTNET,
                                  BARCODE_IMB, BARCODE_PDF417, BARCODE_PHARMACODE}) {
            if (t != m_lastFound) {
                order.push_back(t);
            }
        }
    } else if (m_params.types.empty() || m_params.types.front() == BARCODE_END_OF_LIST) {
        // One entry stands for everything: execute runs the dot-peened, printed, linear and PDF417
        // passes on it.
        order.push_back(BARCODE_ANY);
    } else {
        // Seven specific linear types are one all-linear pass, searched where
        // the first of them stood; the types chosen between them keep their
        // places.
        int specific = 0;
        // An index rather than an iterator, because push_back may move the storage before the
        // group is complete.
        size_t firstSpecific = 0;
        for (TY_BARCODE_TYPE t : m_params.types) {
            if (t == BARCODE_END_OF_LIST || order.size() >= kOrderSize) {
                break;
            }
            if (isSpecificLinear(t)) {
                if (specific++ == 0) {
                    firstSpecific = order.size();
                }
            }
            order.push_back(t);
            // DataMatrix, 5, 6, PDF417, 7, 8, 9, 10, 12 reaches seven at the 12 with firstSpecific
            // 1, and turns into DataMatrix, linear, PDF417. With fewer than seven the types stay
            // separate passes.
            if (specific == 7) {
                const auto group = order.begin() + static_cast<std::ptrdiff_t>(firstSpecific);
                order.erase(std::remove_if(group, order.end(), isSpecificLinear), order.end());
                order.insert(order.begin() + static_cast<std::ptrdiff_t>(firstSpecific), BARCODE_LINEAR);
                specific = 0;
            }
        }
    }
    // The padding gives execute a marker to stop at.
    order.resize(kOrderSize, BARCODE_END_OF_LIST);
    return order;
}

bool BarcodeTool::translateRectangle(const TY_TRANS_ROT_DATA& t, int32_t imageWidth, int32_t imageHeight)
{
    // Without rotation the origin and half sizes cancel out, and dx and dy are just the
    // translation. A rotation changes only this shift: the edges are moved, not turned, so the
    // rectangle stays parallel to the image axes.
    const double a = m_halfWidth + t.translation_x - t.rotation_origin_x;
    const double b = m_halfHeight + t.translation_y - t.rotation_origin_y;
    const float fa = static_cast<float>(a);
    const float fb = static_cast<float>(b);
    const double dx =
        static_cast<double>(fa * t.cos_of_rotation - fb * t.sin_of_rotation) + t.rotation_origin_x - m_halfWidth;
    const double dy =
        static_cast<double>(fa * t.sin_of_rotation + fb * t.cos_of_rotation) + t.rotation_origin_y - m_halfHeight;
    auto moved = [](int32_t edge, double d) {
        // Casting a double beyond the int32_t range is undefined, so an extreme shift is capped
        // first. The cast drops the fraction: edge 10 moved by 2.7 gives 12.
        const double v = std::clamp(edge + d, -2.0e9, 2.0e9);
        return static_cast<int32_t>(v);
    };
    m_left = std::max(moved(m_params.left, dx), 0);
    m_top = std::max(moved(m_params.top, dy), 0);
    // Within the field of view the decoders and buffers were sized for, and
    // within the image of this run, which may have shrunk since.
    const int32_t columns = std::min(static_cast<int32_t>(m_fovWidth), imageWidth);
    const int32_t rows = std::min(static_cast<int32_t>(m_fovHeight), imageHeight);
    // Right and bottom are inclusive, so an image of 640 columns caps the right edge at 639.
    m_right = std::min(moved(m_params.right, dx), columns - 1);
    m_bottom = std::min(moved(m_params.bottom, dy), rows - 1);
    // Refuses a rectangle that left the image and also one of a single column or row; past this
    // test both sizes are at least 2.
    if (m_left >= m_right || m_top >= m_bottom) {
        m_width = m_height = 0;
        return false;
    }
    m_width = m_right - m_left + 1;
    m_height = m_bottom - m_top + 1;
    return true;
}

int32_t BarcodeTool::timeLeft() const
{
    // Goes negative once the run overstays: a limit of 500 ms with 620 elapsed leaves -120. With a
    // zero timeout the value means nothing, so its users test the timeout first.
    return m_params.timeout - static_cast<int32_t>(m_stopwatch.GetAsMilliSeconds());
}

bool BarcodeTool::copyImage(unsigned char* buffer, unsigned char** rows, int32_t limitMs, bool& timedOut)
{
    timedOut = false;
    ActiveImageSource* source = ActiveImageSource::current();
    const Image<unsigned char>* gray = source ? source->getGrayImage() : nullptr;
    // The image is fetched anew here, so the bounds found by translateRectangle are tested against
    // it once more before the copy reads from it.
    if (buffer == nullptr || rows == nullptr || gray == nullptr || m_right >= gray->width ||
        m_bottom >= gray->height) {
        return false;
    }
    TrackingTimer copyWatch;
    copyWatch.RestartTimer();
    for (int32_t y = 0; y < m_height; ++y) {
        // Rows are packed at m_width, not at the image's width: with 100 columns, row 2 starts at
        // byte 200. The clipping in translateRectangle keeps the copy within a buffer sized for
        // the field of view.
        unsigned char* row = buffer + static_cast<size_t>(y) * static_cast<size_t>(m_width);
        std::memcpy(row, gray->pixels + static_cast<size_t>(m_top + y) * gray->width + m_left,
                    static_cast<size_t>(m_width));
        rows[y] = row;
        // A zero timeout means no limit, for the copy as for the decoders.
        if (m_params.timeout != 0 && y % 10 == 0 && copyWatch.GetAsMilliSeconds() > limitMs) {
            // The result is still true, but the later rows have neither pixels nor a pointer in
            // the table, so the caller must not decode. The clock is read at every tenth row only.
            timedOut = true;
            return true;
        }
    }
    return true;
}

void BarcodeTool::applyTimeLimit(int32_t& word, int32_t left)
{
    // A decoder takes 0 as no limit, so a spent budget is not left to the word alone:
    // m_timeExceeded is set too and the pass skips its decoding. With a zero timeout the word
    // keeps the 0 from buildOptions.
    if (m_params.timeout != 0) {
        word = left;
        if (left <= 0) {
            m_timeExceeded = true;
        }
    }
}

void BarcodeTool::runDataMatrixPass(RunBuffers& buffers, bool dotPeened)
{
    const int32_t left = timeLeft();
    bool copyTimedOut = false;
    if (!copyImage(buffers.dmImage, buffers.dmRows, left, copyTimedOut)) {
        return;
    }
    // The dot-peened and the printed pass share the block and the code; this word is what sets
    // them apart.
    m_dmBlock.dotPeened = dotPeened ? 1 : 0;
    applyTimeLimit(m_dmBlock.timeLimitMs, left);
    m_timeExceeded = m_timeExceeded || copyTimedOut;
    // Comes after the words above are set, since the options are made from the block as it stands
    // now.
    if (!makeOptions(m_dmOptions, m_dmBlock, "m_DM_options_ptr")) {
        return;
    }
    if (!m_timeExceeded) {
        m_dmOptions->DecodeBitsF(m_height, m_width, buffers.dmRows);
        const TDM_ImageInfo* info = m_dmOptions->GetDM_ImageInfo();
        // A missing info is replaced by a default one, so that figures of an earlier pass are not
        // taken for this one's.
        m_dmInfo = info ? *info : TDM_ImageInfo{};
        m_timeExceeded = m_dmInfo.timedOut != 0;
        m_ran[DM] = true;
    }
    // A pass that ran out of time adds nothing to the count here.
    if (!m_timeExceeded) {
        m_results.numberFound += static_cast<uint32_t>(addDataMatrixSymbols());
    }
}

void BarcodeTool::runLinearPass(RunBuffers& buffers, int32_t symbology)
{
    const int32_t left = timeLeft();
    // A PDF417 pass that ran earlier may have made the copy already; the rectangle is the same for
    // the whole run, so it still fits.
    if (!buffers.sharedCopied) {
        if (!copyImage(buffers.image, buffers.rows, left, buffers.sharedTimedOut)) {
            return;
        }
        buffers.sharedCopied = true;
    }
    m_linearBlock.symbology = symbology;
    // Asks only for what is still missing: with 5 wanted and 2 found, the decoder is told 3.
    m_linearBlock.symbolsToRead = m_params.numberToFind - static_cast<int32_t>(m_results.numberFound);
    applyTimeLimit(m_linearBlock.timeLimitMs, left);
    // A copy that broke off stays incomplete for later passes as well, so its flag counts even
    // when this pass copied nothing.
    m_timeExceeded = m_timeExceeded || buffers.sharedTimedOut;
    if (!makeOptions(m_linearOptions, m_linearBlock, "m_L_options_ptr")) {
        return;
    }
    if (!m_timeExceeded) {
        m_linearOptions->DecodeBits(m_height, m_width, buffers.rows);
        const TL_ImageInfo* info = m_linearOptions->GetL_ImageInfo();
        m_linearInfo = info ? *info : TL_ImageInfo{};
        m_timeExceeded = m_linearInfo.timedOut != 0;
        m_ran[LINEAR] = true;
    }
    if (!m_timeExceeded) {
        m_results.numberFound += static_cast<uint32_t>(addLinearSymbols());
    }
}

void BarcodeTool::runPdf417Pass(RunBuffers& buffers)
{
    const int32_t left = timeLeft();
    // Takes over the linear pass's copy where there is one, or makes it for a linear pass that
    // follows.
    if (!buffers.sharedCopied) {
        if (!copyImage(buffers.image, buffers.rows, left, buffers.sharedTimedOut)) {
            return;
        }
        buffers.sharedCopied = true;
    }
    applyTimeLimit(m_pdfBlock.timeLimitMs, left);
    m_timeExceeded = m_timeExceeded || buffers.sharedTimedOut;
    if (!makeOptions(m_pdfOptions, m_pdfBlock, "m_PDF417_options_ptr")) {
        return;
    }
    // Once the time is spent the decoder is not called, and m_ran is left as it was.
    if (!m_timeExceeded) {
        m_pdfOptions->DecodeBits(m_height, m_width, buffers.rows);
        const TPDF417_ImageInfo* info = m_pdfOptions->GetPDF417_ImageInfo();
        m_pdfInfo = info ? *info : TPDF417_ImageInfo{};
        m_timeExceeded = m_pdfInfo.timedOut != 0;
        m_ran[PDF] = true;
    }
    if (!m_timeExceeded) {
        m_results.numberFound += static_cast<uint32_t>(addPdf417Symbols());
    }
}

bool BarcodeTool::execute(TY_TRANS_ROT_DATA* transRot)
{
    // The time limit counts from here, so taking buffers and copying pixels use up the same budget
    // as decoding.
    m_stopwatch.RestartTimer();
    if (!m_initialized) {
        m_results.success = false;
        // Only a plain OK is replaced; a more specific status from before is kept for the caller.
        if (m_results.status.GetGenericCode() == STATREP_OK) {
            m_results.status = StatusReport(TT_BARCODE, STATREP_NOT_INITIALIZED, 0);
        }
        return false;
    }
    StartTiming();
    reset_results();
    m_timeExceeded = false;
    std::fill(std::begin(m_ran), std::end(m_ran), false);
    std::fill(std::begin(m_guessDone), std::end(m_guessDone), false);
    ActiveImageSource* source = ActiveImageSource::current();
    const Image<unsigned char>* gray = source ? source->getGrayImage() : nullptr;
    if (gray == nullptr) {
        // Nothing to search: a failure, not a run that read nothing.
        m_results.success = false;
        m_results.status = StatusReport(TT_BARCODE, STATREP_TOOL_FAILED, 1);
        return false;
    }
    if (!translateRectangle(transRot ? *transRot : IDENTITY_TRANS_ROT, gray->width, gray->height)) {
        reset_results();
        m_results.success = false;
        m_results.status = StatusReport(TT_BARCODE, STATREP_ROI_OUT_OF_FOV, 0);
        return false;
    }

    RunBuffers buffers;
    // Sized for the whole field of view rather than the rectangle, so the clipped rectangle fits
    // wherever it moves. A 640 x 480 field takes 307200 bytes for the pixels, plus 480 row
    // pointers.
    const uint32_t imageBytes = m_fovWidth * m_fovHeight;
    const uint32_t tableBytes = m_fovHeight * static_cast<uint32_t>(sizeof(unsigned char*));
    bool pooled = true;
    if (m_use[DM]) {
        buffers.dmImage = static_cast<unsigned char*>(ToolImagePool::getImageBuffer(imageBytes));
        buffers.dmRows = static_cast<unsigned char**>(ToolImagePool::getImageBuffer(tableBytes));
        pooled = buffers.dmImage != nullptr && buffers.dmRows != nullptr;
    }
    // Skipped when the DataMatrix buffers already failed, since the run is given up anyway.
    if (pooled && (m_use[LINEAR] || m_use[PDF])) {
        buffers.image = static_cast<unsigned char*>(ToolImagePool::getImageBuffer(imageBytes));
        buffers.rows = static_cast<unsigned char**>(ToolImagePool::getImageBuffer(tableBytes));
        pooled = buffers.image != nullptr && buffers.rows != nullptr;
    }
    if (!pooled) {
        // Nothing was searched: a failure, not a run that read nothing.
        m_results.success = false;
        m_results.status = StatusReport(TT_BARCODE, STATREP_TOOL_FAILED, 0);
        return false;
    }

    const std::vector<TY_BARCODE_TYPE> order = buildSearchOrder();
    bool processed = false;
    TY_BARCODE_TYPE last = BARCODE_END_OF_LIST;
    for (TY_BARCODE_TYPE entry : order) {
        // The number found is looked at between entries, not between the passes of one entry:
        // BARCODE_ANY goes on to its linear and PDF417 passes even when DataMatrix has found
        // enough.
        if (entry == BARCODE_END_OF_LIST ||
            m_results.numberFound >= static_cast<uint32_t>(m_params.numberToFind)) {
            break;
        }
        if (m_timeExceeded) {
            // The flag was set during the preceding entry, so last names the type whose search was
            // cut short. processed is already true by then, so the run ends with success set and
            // the timeout status beside it.
            bestGuessFor(last);
            m_stopwatch.StopTimer();
            m_results.max_time_exceeded = true;
            m_results.status = StatusReport(TT_BARCODE, STATREP_TIMEOUT, 0);
            break;
        }
        processed = true;
        last = entry;
        if (entry == BARCODE_ANY || entry == BARCODE_DOTPEENED) {
            runDataMatrixPass(buffers, true);
        }
        if (entry == BARCODE_ANY || entry == BARCODE_DATAMATRIX) {
            runDataMatrixPass(buffers, false);
        }
        if (const int32_t symbology = linearSymbologyOf(entry); symbology != 0) {
            runLinearPass(buffers, symbology);
        }
        if (entry == BARCODE_ANY || entry == BARCODE_PDF417) {
            runPdf417Pass(buffers);
        }
    }

    mergeDataMatrix();
    if (m_results.numberFound > 0 && !m_results.symbols.empty()) {
        // Kept from run to run: when any type is allowed, buildSearchOrder puts this one in front
        // next time. The test for an empty list guards front().
        m_lastFound = m_results.symbols.front()->get_barcode_type();
    } else {
        makeBestGuesses();
    }
    // No entry was tried, as happens when numberToFind is 0. That is a failure, unlike a search
    // that found no symbol, which ends with success set.
    if (!processed) {
        reset_results();
        m_results.success = false;
        m_results.status = StatusReport(TT_BARCODE, STATREP_TOOL_FAILED, 1);
    } else {
        m_results.success = true;
    }
    m_results.execution_time = ComputeExecutionTime();
    m_stopwatch.StopTimer();
    return m_results.success;
}

}  // namespace lmsx
