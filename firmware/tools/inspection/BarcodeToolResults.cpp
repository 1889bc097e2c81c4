// The barcode tool's results: records from the decoders' symbols, the
// DataMatrix merge, the linear confirmation filter, the best guesses and the
// result operations.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "messaging/RwcConverter.h"
#include "script/ToolResults.h"
#include "tools/inspection/ActiveImageSource.h"
#include "tools/inspection/BarcodeTool.h"

namespace lmsx {

namespace {

// The decoders' symbol types may store corners in different element types, so the template turns
// them into the one float array that setCorners takes. The (y, x) order is kept here; the swap to
// (x, y) happens in setCorners.
template <class Corner>
void cornersOf(const Corner (&yx)[4][2], float out[4][2])
{
    for (int i = 0; i < 4; ++i) {
        out[i][0] = static_cast<float>(yx[i][0]);
        out[i][1] = static_cast<float>(yx[i][1]);
    }
}

// Sort key for reading order: row first, then column, taken from the record's fourth corner
// (xy[6], xy[7]). With a width of 640, a corner at (100, 20) gives 20 * 640 + 100 = 12900 and one
// at (600, 19) gives 12760, so the higher symbol comes first even though it lies further right.
float readingKey(const BarcodeToolRecord& record, int32_t width)
{
    const TY_BARCODE_COORDINATES c = record.get_coordinates();
    return c.xy[7] * static_cast<float>(width) + c.xy[6];
}

}  // namespace

// Empties both the final list and the two DataMatrix holding lists, so reads that were never
// merged cannot leak into the next run. Pointers handed out by GetSymbol die here, because the
// records are owned by these lists. The m_guessDone flags and m_results.relocation are left as
// they are.
void BarcodeTool::reset_results()
{
    m_results.success = false;
    m_results.execution_time = 0;
    m_results.numberFound = 0;
    m_results.max_time_exceeded = false;
    m_results.symbols.clear();
    m_dataMatrixReads.clear();
    m_dotPeenedReads.clear();
    m_results.status = StatusReport(TT_BARCODE, STATREP_OK, 0);
}

// Input corners are (y, x) pairs relative to the decoded window, so m_left and m_top shift them
// into the image. Taking indices 0, 3, 2, 1 reverses the direction of travel around the symbol.
// For example, with m_left 100 and m_top 50, the decoder's second corner (y 5, x 7) ends up as
// xy[6] = 107 and xy[7] = 55, the pair that readingKey and the location results use.
void BarcodeTool::setCorners(BarcodeToolRecord& record, const float yx[4][2]) const
{
    // The record takes the decoder's corners 1, 4, 3, 2 as (x, y) of the image.
    static constexpr int kFrom[4] = {0, 3, 2, 1};
    TY_BARCODE_COORDINATES c;
    for (int i = 0; i < 4; ++i) {
        c.xy[2 * i] = yx[kFrom[i]][1] + static_cast<float>(m_left);
        c.xy[2 * i + 1] = yx[kFrom[i]][0] + static_cast<float>(m_top);
    }
    record.set_coordinates(c);
}

void BarcodeTool::defaultCorners(BarcodeToolRecord& record, uint32_t y) const
{
    TY_BARCODE_COORDINATES c;
    for (int i = 0; i < 4; ++i) {
        c.xy[2 * i] = static_cast<float>(m_fovWidth / 2);
        c.xy[2 * i + 1] = static_cast<float>(y);
    }
    record.set_coordinates(c);
}

// Takes ownership of the record, which must not be null, and places it in m_results.symbols by
// readingKey. It does not touch numberFound; counting is left to the callers.
void BarcodeTool::insertInOrder(std::unique_ptr<BarcodeToolRecord> record)
{
    auto& list = m_results.symbols;
    // A timed-out record goes to the end whatever its corners say, since they are only
    // placeholders. The list is therefore not strictly sorted by key, which is why the search
    // below is linear and not binary.
    if (list.empty() || record->get_read_status() == static_cast<TY_READ_STATUS>(RS_TIMED_OUT)) {
        list.push_back(std::move(record));
        return;
    }
    const float key = readingKey(*record, m_width);
    // Stops at the first record with a strictly greater key, so records with equal keys keep their
    // order of arrival. With keys 100 and 300 in the list, a new 200 goes between them and a new
    // 100 goes after the existing 100.
    auto it = std::find_if(list.begin(), list.end(), [&](const std::unique_ptr<BarcodeToolRecord>& r) {
        return readingKey(*r, m_width) > key;
    });
    list.insert(it, std::move(record));
}

// Turns the decoder's symbols into records but parks them in two holding lists, printed and
// dot-peened, instead of the result list. They reach m_results.symbols only through
// mergeDataMatrix, which must run afterwards. The return value counts reads before duplicates are
// dropped.
int BarcodeTool::addDataMatrixSymbols()
{
    int made = 0;
    for (int i = 0; i < m_dmInfo.count; ++i) {
        const TDM_Info* symbol = m_dmOptions->GetDM_Info(i);
        if (symbol == nullptr) {
            continue;
        }
        auto record = std::make_unique<BarcodeToolDataMatrixData>();
        // A negative length is raised to 0 first; cast straight to size_t it would become a huge
        // byte count.
        record->set_barcode_data(symbol->data, static_cast<size_t>(std::max(symbol->length, 0)));
        float yx[4][2];
        cornersOf(symbol->corners, yx);
        setCorners(*record, yx);
        record->set_symbol_type(static_cast<TY_SYMBOL_TYPE>(ST_ECC200));
        record->m_2dDimension = {symbol->rows, symbol->columns};
        std::copy(std::begin(symbol->quality), std::end(symbol->quality), record->qualityBlock());
        record->set_read_status(RS_OK);
        (symbol->dotPeened != 0 ? m_dotPeenedReads : m_dataMatrixReads).push_back(std::move(record));
        ++made;
    }
    return made;
}

// Unlike the DataMatrix reads, these go straight into the ordered result list, as there is no
// second pass to merge with. A symbol with a non-zero status is skipped here; bestGuessPdf417
// later turns the status of symbol 0 into a read status.
int BarcodeTool::addPdf417Symbols()
{
    int kept = 0;
    for (int i = 0; i < m_pdfInfo.count; ++i) {
        const TPDF417_Info* symbol = m_pdfOptions->GetPDF417_Info(i);
        if (symbol == nullptr || symbol->status != 0) {
            continue;
        }
        auto record = std::make_unique<BarcodeToolPDF417Data>();
        record->set_barcode_data(symbol->data, static_cast<size_t>(std::max(symbol->length, 0)));
        float yx[4][2];
        cornersOf(symbol->corners, yx);
        setCorners(*record, yx);
        record->set_symbol_type(static_cast<TY_SYMBOL_TYPE>(ST_PDF417));
        std::copy(std::begin(symbol->quality), std::end(symbol->quality), record->qualityBlock());
        record->set_read_status(RS_OK);
        insertInOrder(std::move(record));
        ++kept;
    }
    return kept;
}

// Accepts a linear symbol only when at least two of its scans repeat the symbol's data and pass
// the checks in force. On rejection it also writes the reason into m_linearInfo.status, which
// bestGuessLinear later maps to a read status, so the field reflects the last symbol rejected.
// Acceptance leaves the status alone.
bool BarcodeTool::confirmedLinear(const TL_Info& symbol)
{
    const int32_t code = symbol.symbology;
    // The two postal codes skip the scan vote and rely on the decoder's overall status alone.
    if (code == TL_POSTNET || code == TL_IMB) {
        return m_linearInfo.status == 0;
    }
    // The four symbologies listed need a passing checksum whatever the settings say; the others
    // need it only when checksumVerify is on. A check that is not required counts as passed for
    // every matching scan below.
    const bool checksumRequired = code == TL_CODE128 || code == TL_EAN13 || code == TL_EAN8 || code == TL_UPCE ||
                                  m_params.checksumVerify != 0;
    const bool quietZoneRequired = m_params.quietZoneVerify == 1;
    int matching = 0;
    int checksumPasses = 0;
    int quietZonePasses = 0;
    int confirmations = 0;
    for (const TL_Scan& scan : symbol.scans) {
        // Lengths are compared first, so a scan that is merely a prefix of the symbol does not
        // match. The clamp keeps memcmp inside the fixed data buffer even if the reported length
        // is negative or too large.
        if (scan.length != symbol.length ||
            std::memcmp(scan.data, symbol.data, static_cast<size_t>(std::clamp(symbol.length, 0, kLinearDataSize))) !=
                0) {
            continue;
        }
        ++matching;
        const bool checksum = !checksumRequired || scan.checksumPassed != 0;
        const bool quietZone = !quietZoneRequired || scan.quietZonePassed != 0;
        checksumPasses += checksum ? 1 : 0;
        quietZonePasses += quietZone ? 1 : 0;
        // The counter rises only when one and the same scan passes both checks; a checksum pass in
        // one scan and a quiet zone pass in another do not add up. The two confirming scans need
        // not be adjacent.
        if (checksum && quietZone && ++confirmations >= 2) {
            return true;
        }
    }
    // The check that passed less often is blamed. With 3 matching scans, 1 checksum pass and 3
    // quiet zone passes give 6 (checksum); 3 and 1 give 8 (quiet zone). On a tie, 1 and 1 out of 3
    // gives 2 (poor image), while 8 is set when every matching scan passed, which here means fewer
    // than two scans matched.
    if (checksumPasses < quietZonePasses) {
        m_linearInfo.status = 6;
    } else if (quietZonePasses < checksumPasses) {
        m_linearInfo.status = 8;
    } else {
        m_linearInfo.status = matching != checksumPasses ? 2 : 8;
    }
    return false;
}

// Fills the quality block laid out as measures in words 0 to 7, grades in 8 to 15 and the
// remaining three measures in 16 to 18. Set 1 takes gradesA, set 2 takes gradesB, and set 0 or a
// null symbol gives the "no value" pattern: -1 for measures, 0 for grades. A set outside 0 to 2
// returns 0 and leaves the caller's struct unwritten.
int BarcodeTool::get_decoder_linear_quality(TY_BARCODE_LINEAR_QUALITY_STRUCT& quality, bool postal, int set,
                                            const TL_Info* symbol)
{
    if (set < 0 || set > 2) {
        std::printf("Function get_decoder_linear_quality failed- case outside range 0-2!\n");
        return 0;
    }
    float* w = quality.words;
    if (set == 0 || symbol == nullptr) {
        std::fill(w, w + 8, -1.0f);
        std::fill(w + 8, w + 16, 0.0f);
        std::fill(w + 16, w + 19, -1.0f);
    } else {
        const TL_Grades& grades = set == 1 ? symbol->gradesA : symbol->gradesB;
        std::copy(symbol->measures, symbol->measures + 8, w);
        std::copy(std::begin(grades.grade), std::end(grades.grade), w + 8);
        std::copy(symbol->measures + 8, symbol->measures + 11, w + 16);
    }
    // Runs after either branch, so a postal symbol shows -1 in these two words even in the "no
    // value" pattern, where word 14 would otherwise be 0.
    if (postal) {
        w[7] = -1.0f;   // decodability
        w[14] = -1.0f;  // its grade
    }
    return 1;
}

// Keeps the confirmed linear symbols as records in reading order and returns how many there were.
// Rejected ones leave only their reason in m_linearInfo.status.
int BarcodeTool::addLinearSymbols()
{
    // The decoder's 1 and 2 mean the reverse of the tool's.
    if (m_linearInfo.status == 1 || m_linearInfo.status == 2) {
        // Subtracting from 3 swaps the two codes: 1 becomes 2 and 2 becomes 1. This has to come
        // before the loop, because confirmedLinear writes codes in the tool's own numbering to the
        // same field. A second call on the same decoder result would swap them back.
        m_linearInfo.status = 3 - m_linearInfo.status;
    }
    int kept = 0;
    for (int i = 0; i < m_linearInfo.count; ++i) {
        const TL_Info* symbol = m_linearOptions->GetL_Info(i);
        if (symbol == nullptr || !confirmedLinear(*symbol)) {
            continue;
        }
        auto record = std::make_unique<BarcodeToolLinearData>();
        record->set_barcode_data(symbol->data, static_cast<size_t>(std::clamp(symbol->length, 0, kLinearDataSize)));
        float yx[4][2];
        cornersOf(symbol->corners, yx);
        setCorners(*record, yx);
        const bool postal = symbol->symbology == TL_POSTNET || symbol->symbology == TL_IMB;
        TY_BARCODE_LINEAR_QUALITY_STRUCT quality;
        // Postal symbols take their grades from the second set, other symbologies from the first.
        get_decoder_linear_quality(quality, postal, postal ? 2 : 1, symbol);
        std::copy(std::begin(quality.words), std::end(quality.words), record->qualityBlock());
        record->set_symbol_type(symbolTypeOfLinearCode(symbol->symbology));
        record->set_read_status(RS_OK);
        insertInOrder(std::move(record));
        ++kept;
    }
    return kept;
}

// Drops duplicates between the printed and dot-peened reads, then moves the survivors into the
// ordered result list. Each duplicate lowers m_results.numberFound, so the counts from
// addDataMatrixSymbols must already have been added to it.
void BarcodeTool::mergeDataMatrix()
{
    if (!m_dataMatrixReads.empty() && !m_dotPeenedReads.empty()) {
        // The same symbol read by both passes (first corners within 10
        // pixels) stays once: the read with the better overall grade, the
        // printed read when the grades are equal.
        for (auto& printed : m_dataMatrixReads) {
            const TY_BARCODE_COORDINATES a = printed->get_coordinates();
            for (auto& peened : m_dotPeenedReads) {
                // Null entries are dot-peened reads that lost to an earlier printed read; they
                // must be skipped before their corners are read.
                if (peened == nullptr) {
                    continue;
                }
                const TY_BARCODE_COORDINATES b = peened->get_coordinates();
                // The limit is strict. First corners at (100, 50) and (106, 58) are exactly 10
                // apart and stay two symbols; (100, 50) and (105, 58) are about 9.4 apart and
                // count as one.
                if (std::hypot(a.xy[0] - b.xy[0], a.xy[1] - b.xy[1]) >= 10.0) {
                    continue;
                }
                if (printed->Get_Quality_Overall_Grade() < peened->Get_Quality_Overall_Grade()) {
                    printed.reset();
                } else {
                    peened.reset();
                }
                --m_results.numberFound;
                // A printed read is paired with one dot-peened read at most. Leaving the loop is
                // also required because printed may just have been reset, and another pass would
                // dereference null.
                break;
            }
        }
    }
    // Printed reads are inserted first, so they precede dot-peened ones with an equal key. Slots
    // emptied by the merge are passed over, since insertInOrder needs a real record.
    for (auto* list : {&m_dataMatrixReads, &m_dotPeenedReads}) {
        for (auto& record : *list) {
            if (record != nullptr) {
                insertInOrder(std::move(record));
            }
        }
        list->clear();
    }
}

// Makes the guess for one barcode type, choosing the decoder family that handles it. The values 4
// to 10 and 12 to 15 all go to the linear decoder; types outside the three families produce
// nothing. The guess functions set m_guessDone, so makeBestGuesses will not add a second record
// for the same family.
void BarcodeTool::bestGuessFor(TY_BARCODE_TYPE entry)
{
    if (entry == BARCODE_DATAMATRIX || entry == BARCODE_DOTPEENED) {
        bestGuessDataMatrix();
    } else if (entry == BARCODE_PDF417) {
        bestGuessPdf417();
    } else if ((entry >= 4 && entry <= 10) || (entry >= 12 && entry <= 15)) {
        bestGuessLinear();
    }
}

// Decides which failed decoders get an explaining record. If every enabled decoder ran and located
// nothing, one record is enough; otherwise the decoders that located something each get their own
// and the empty-handed ones stay silent. For example, DataMatrix status 1 with linear status 6
// yields only the linear guess.
void BarcodeTool::makeBestGuesses()
{
    const bool dmNothing = m_use[DM] && m_ran[DM] && (m_dmInfo.status == 1 || m_dmInfo.status == 2);
    const bool linearNothing = m_use[LINEAR] && m_ran[LINEAR] && m_linearInfo.status == 1;
    // For PDF417 the "nothing located" state is taken from the status of symbol 0, not from the
    // decoder's overall status as with the other two. Without a symbol 0 the flag stays false.
    const TPDF417_Info* pdf0 = m_pdfOptions && m_ran[PDF] ? m_pdfOptions->GetPDF417_Info(0) : nullptr;
    const bool pdfNothing = m_use[PDF] && m_ran[PDF] && pdf0 != nullptr && pdf0->status == -1;
    const bool dm = m_use[DM];
    const bool linear = m_use[LINEAR];
    const bool pdf = m_use[PDF];
    // Holds the chosen decoder's index plus one, so that 0 can mean "no single record". When
    // several enabled decoders all found nothing, PDF417 is preferred, then DataMatrix; linear is
    // chosen only when it is the sole one enabled.
    int rule = 0;
    if (dmNothing && linearNothing && pdfNothing) {
        rule = PDF + 1;
    } else if (dmNothing && linearNothing && !pdf) {
        rule = DM + 1;
    } else if (dmNothing && pdfNothing && !linear) {
        rule = PDF + 1;
    } else if (linearNothing && pdfNothing && !dm) {
        rule = PDF + 1;
    } else if (dmNothing && !linear && !pdf) {
        rule = DM + 1;
    } else if (linearNothing && !dm && !pdf) {
        rule = LINEAR + 1;
    } else if (pdfNothing && !dm && !linear) {
        rule = PDF + 1;
    }
    if (rule != 0) {
        if (!m_guessDone[rule - 1]) {
            rule == DM + 1 ? bestGuessDataMatrix() : rule == LINEAR + 1 ? bestGuessLinear() : bestGuessPdf417();
        }
        // Returns even if that guess had already been made, so the other decoders add nothing in
        // this case.
        return;
    }
    if (dm && m_ran[DM] && !dmNothing && !m_guessDone[DM]) {
        bestGuessDataMatrix();
    }
    if (linear && m_ran[LINEAR] && !linearNothing && !m_guessDone[LINEAR]) {
        bestGuessLinear();
    }
    if (pdf && m_ran[PDF] && !pdfNothing && !m_guessDone[PDF]) {
        bestGuessPdf417();
    }
}

// Builds one record from the decoder's symbol 0, with its status translated to a read status. The
// done flag is set before the null check, so a decoder without a symbol 0 is not asked again. The
// record is not added to numberFound.
void BarcodeTool::bestGuessDataMatrix()
{
    m_guessDone[DM] = true;
    const TDM_Info* symbol = m_dmOptions ? m_dmOptions->GetDM_Info(0) : nullptr;
    if (symbol == nullptr) {
        return;
    }
    auto record = std::make_unique<BarcodeToolDataMatrixData>();
    record->set_symbol_type(static_cast<TY_SYMBOL_TYPE>(ST_ECC200));
    BarcodeReadStatus rs;
    switch (m_dmInfo.status) {
    case 0:
        rs = RS_OK;
        break;
    case 1:
    case 2:
        rs = RS_DATAMATRIX_NOT_FOUND;
        break;
    case 3:
        rs = RS_BAD_TIMING_PATTERN;
        break;
    case 5:
        rs = RS_TOO_MANY_REEDSOLOMON_ERRORS;
        break;
    case 200:
        rs = RS_DECODER_DISCONNECTED;
        break;
    default:
        rs = RS_UNKNOWN;
        break;
    }
    // A timeout outranks whatever status the decoder reported, because that status may describe
    // unfinished work.
    if (m_dmInfo.timedOut != 0 || m_timeExceeded) {
        rs = RS_TIMED_OUT;
    }
    record->set_read_status(rs);
    float* q = record->qualityBlock();
    // The decoder's outline, size and quality are used only if both dimensions reach 8 modules,
    // the minimum for a DataMatrix symbol. Otherwise the record gets a placeholder.
    if (rs != RS_TIMED_OUT && symbol->rows >= 8 && symbol->columns >= 8) {
        float yx[4][2];
        cornersOf(symbol->corners, yx);
        setCorners(*record, yx);
        TY_BARCODE_COORDINATES c = record->get_coordinates();
        for (int i = 0; i < 4; ++i) {
            float x = c.xy[2 * i];
            float y = c.xy[2 * i + 1];
            // Clamps the corners to the field of view, so the outline of a partly located symbol
            // cannot extend outside the image.
            x = std::clamp(x, 0.0f, static_cast<float>(m_fovWidth));
            y = std::clamp(y, 0.0f, static_cast<float>(m_fovHeight));
            c.xy[2 * i] = x;
            c.xy[2 * i + 1] = y;
        }
        record->set_coordinates(c);
        record->m_2dDimension = {symbol->rows, symbol->columns};
        std::copy(std::begin(symbol->quality), std::end(symbol->quality), q);
    } else {
        const uint32_t h = m_fovHeight;
        // Placeholder height: the middle when nothing was located or time ran out, otherwise about
        // a third of the way down. With a height of 480 these are 240 and 480 - 2 * 160 = 160. The
        // linear guess uses two thirds in its other cases, which keeps the placeholders of
        // different decoders apart.
        defaultCorners(*record, rs == RS_DATAMATRIX_NOT_FOUND || rs == RS_TIMED_OUT ? h - h / 2 : h - 2 * (h / 3));
        record->m_2dDimension = {0, 0};
        std::fill(q, q + BarcodeToolDataMatrixData::WORDS, 0.0f);
        q[0] = -1.0f;
    }
    insertInOrder(std::move(record));
}

// Explains a failed linear read from m_linearInfo.status, which by now holds the tool's numbering
// and possibly a reason written by confirmedLinear. It must therefore run after addLinearSymbols.
void BarcodeTool::bestGuessLinear()
{
    m_guessDone[LINEAR] = true;
    const TL_Info* symbol = m_linearOptions ? m_linearOptions->GetL_Info(0) : nullptr;
    if (symbol == nullptr) {
        return;
    }
    auto record = std::make_unique<BarcodeToolLinearData>();
    BarcodeReadStatus rs;
    switch (m_linearInfo.status) {
    case 0:
        rs = RS_OK;
        break;
    case 1:
        rs = RS_LINEAR_SYMBOL_BARS_NOT_FOUND;
        break;
    case 2:
        rs = RS_POOR_IMAGE_QUALITY;
        break;
    case 6:
        rs = RS_LINEAR_INVALID_CHECKSUM;
        break;
    case 7:
        rs = RS_LINEAR_UNABLE_TO_VERIFY;
        break;
    case 8:
        rs = RS_LINEAR_QUIET_ZONE_VIOLATED;
        break;
    default:
        rs = RS_UNKNOWN;
        break;
    }
    if (m_linearInfo.timedOut != 0 || m_timeExceeded) {
        rs = RS_TIMED_OUT;
    }
    record->set_read_status(rs);
    TY_BARCODE_LINEAR_QUALITY_STRUCT quality;
    const bool postal = symbol->symbology == TL_POSTNET;
    // In these three cases the symbol was located and decoded far enough to have an outline, a
    // type and measurements, so the record shows them.
    if (rs == RS_LINEAR_INVALID_CHECKSUM || rs == RS_LINEAR_UNABLE_TO_VERIFY || rs == RS_LINEAR_QUIET_ZONE_VIOLATED) {
        float yx[4][2];
        cornersOf(symbol->corners, yx);
        setCorners(*record, yx);
        get_decoder_linear_quality(quality, postal, postal ? 2 : 1, symbol);
        // An unverifiable read keeps its outline and quality, but its data is withheld from the
        // record.
        if (rs != RS_LINEAR_UNABLE_TO_VERIFY) {
            record->set_barcode_data(symbol->data, static_cast<size_t>(std::clamp(symbol->length, 0, kLinearDataSize)));
        }
        record->set_symbol_type(symbolTypeOfLinearCode(symbol->symbology));
    } else {
        const uint32_t h = m_fovHeight;
        // With a height of 480 the placeholder sits at 240 for a timeout or missing bars and at
        // 480 - 160 = 320 for the other cases.
        defaultCorners(*record,
                       rs == RS_TIMED_OUT || rs == RS_LINEAR_SYMBOL_BARS_NOT_FOUND ? h - h / 2 : h - h / 3);
        get_decoder_linear_quality(quality, postal, 0);
        record->set_symbol_type(SYMBOL_UNKNOWN);
    }
    std::copy(std::begin(quality.words), std::end(quality.words), record->qualityBlock());
    insertInOrder(std::move(record));
}

// The read status is settled in three steps, each overriding the one before: the status of symbol
// 0, then a failure of the decoder as a whole, then a timeout. Changing that order would change
// which cause is reported.
void BarcodeTool::bestGuessPdf417()
{
    m_guessDone[PDF] = true;
    const TPDF417_Info* symbol = m_pdfOptions ? m_pdfOptions->GetPDF417_Info(0) : nullptr;
    if (symbol == nullptr) {
        return;
    }
    auto record = std::make_unique<BarcodeToolPDF417Data>();
    record->set_symbol_type(static_cast<TY_SYMBOL_TYPE>(ST_PDF417));
    BarcodeReadStatus rs;
    switch (symbol->status) {
    case 0:
        rs = RS_OK;
        break;
    case -13:
        rs = RS_PDF417_GEOMETRY_ERROR;
        break;
    case -12:
        rs = RS_PDF417_INDICATOR_DATA_ERROR;
        break;
    case -9:
        rs = RS_PDF417_ENCODING_ERROR;
        break;
    case -8:
        rs = RS_TOO_MANY_REEDSOLOMON_ERRORS;
        break;
    case -7:
        rs = RS_PDF417_ERASE_LIMIT_ERROR;
        break;
    case -1:
        rs = RS_PDF417_NO_START_STOP_PATTERNS;
        break;
    default:
        rs = RS_UNKNOWN;
        break;
    }
    if (m_pdfInfo.status == -200) {
        rs = RS_DECODER_DISCONNECTED;
    } else if (m_pdfInfo.status == -99) {
        rs = RS_PDF417_NO_MEMORY_ERROR;
    }
    if (m_pdfInfo.timedOut != 0 || m_timeExceeded) {
        rs = RS_TIMED_OUT;
    }
    record->set_read_status(rs);
    // Only these two outcomes get the mid-height placeholder; the others use the corners stored in
    // symbol 0.
    if (rs == RS_TIMED_OUT || rs == RS_PDF417_NO_START_STOP_PATTERNS) {
        const uint32_t h = m_fovHeight;
        defaultCorners(*record, h - h / 2);
    } else {
        float yx[4][2];
        cornersOf(symbol->corners, yx);
        setCorners(*record, yx);
    }
    float* q = record->qualityBlock();
    const bool grades = m_params.gradesEnable != 0;
    // These three failures carry the complete quality block. The other cases start from -1 for
    // measures (words 0 to 9) and 0 for grades (words 10 to 18).
    if (grades && (rs == RS_TOO_MANY_REEDSOLOMON_ERRORS || rs == RS_PDF417_ERASE_LIMIT_ERROR ||
                   rs == RS_PDF417_ENCODING_ERROR)) {
        std::copy(std::begin(symbol->quality), std::end(symbol->quality), q);
    } else {
        std::fill(q, q + 10, -1.0f);
        std::fill(q + 10, q + 19, 0.0f);
        if (grades && (rs == RS_PDF417_NO_START_STOP_PATTERNS || rs == RS_PDF417_INDICATOR_DATA_ERROR ||
                       rs == RS_PDF417_GEOMETRY_ERROR)) {
            // For failures at the pattern, indicator or geometry stage only these eight words are
            // taken from the decoder: four measures and four entries of the grade range. The rest
            // keep the "no value" fill. With gradesEnable off, nothing is copied.
            for (int i : {0, 1, 2, 3, 10, 11, 12, 18}) {
                q[i] = symbol->quality[i];
            }
        }
    }
    insertInOrder(std::move(record));
}

// Best guesses sit in the list without being counted in numberFound, so the smaller of the two
// numbers is used: no reads and one guess gives 0. The minimum also keeps indices inside the list
// should the count be larger.
int BarcodeTool::GetNumberOfSymbols() const
{
    return static_cast<int>(std::min<size_t>(m_results.numberFound, m_results.symbols.size()));
}

// The pointer is borrowed: the record stays owned by m_results and is gone after reset_results. An
// index out of range gives null.
const BarcodeToolData* BarcodeTool::GetSymbol(int i) const
{
    if (i < 0 || i >= GetNumberOfSymbols()) {
        return nullptr;
    }
    return m_results.symbols[static_cast<size_t>(i)].get();
}

// Returns true when the index is bad, the reverse of resultIndexOk. The bound is the same as in
// GetNumberOfSymbols, so a caller that passes this check may index m_results.symbols directly.
bool BarcodeTool::indexFails(TY_COMM_TOOL_TOOL_DATA_ID id, int index, const char* negativeFormat) const
{
    const size_t count = std::min<size_t>(m_results.numberFound, m_results.symbols.size());
    return !resultIndexOk(TT_BARCODE, id, index, count, negativeFormat);
}

bool BarcodeTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int index)
{
    // The success flag is answered before the check below, so a script can still ask for it after
    // a failed run; the other integer results are refused then.
    if (id == TR_RESULT_SUCCESS) {
        value = m_results.success ? 1 : 0;
        return true;
    }
    if (!m_results.success) {
        return false;
    }
    switch (id) {
    case TR_RESULT_NUMBER_OF_BARCODES_FOUND:
        value = static_cast<int>(m_results.numberFound);
        return true;
    case TR_RESULT_NUMBER_OF_DATA_ELEMENTS_READ:
        if (indexFails(id, index,
                       "ERROR BarcodeTool::GetResult() - TCL syntax error, invalid array index (%d) \n")) {
            return false;
        }
        value = m_results.symbols[static_cast<size_t>(index)]->get_number_barcode_data_elements_read();
        return true;
    case TR_RESULT_MAX_TIME_EXCEEDED:
        value = m_results.max_time_exceeded ? 1 : 0;
        return true;
    default:
        printInvalidResult("ERROR BarcodeTool::GetResult() - Invalid int result id: %d (%s) \n", TT_BARCODE, id);
        return false;
    }
}

bool BarcodeTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int index, bool)
{
    if (!m_results.success) {
        return false;
    }
    if (id == TR_RESULT_EXECUTION_TIME) {
        // The stored time is in tenths of the reported unit: 125 is returned as 12.5.
        value = static_cast<float>(m_results.execution_time / 10.0);
        return true;
    }
    using Getter = float (BarcodeToolData::*)() const;
    // Maps each quality result id to the record getter that supplies it, so the lookup, index
    // checks and call are written once. A new float quality result needs only a row here.
    static const struct {
        TY_COMM_TOOL_TOOL_DATA_ID id;
        Getter getter;
    } kQuality[] = {
        {TR_RESULT_SYMBOL_CONTRAST, &BarcodeToolData::Get_Quality_Symbol_Contrast},
        {TR_RESULT_VERTICAL_PRINT_GROWTH, &BarcodeToolData::Get_Quality_Vertical_Print_Growth},
        {TR_RESULT_HORIZONTAL_PRINT_GROWTH, &BarcodeToolData::Get_Quality_Horizontal_Print_Growth},
        {TR_RESULT_AXIAL_NONUNIFORMITY, &BarcodeToolData::Get_Quality_Axial_Nonuniformity},
        {TR_RESULT_FIXED_PATTERN_DAMAGE, &BarcodeToolData::Get_Quality_Fixed_Pattern_Damage},
        {TR_RESULT_QZ_DAMAGE, &BarcodeToolData::Get_Quality_QZ_Damage},
        {TR_RESULT_GRID_NONUNIFORMITY, &BarcodeToolData::Get_Quality_Grid_Nonuniformity},
        {TR_RESULT_UNUSED_ERROR_CORRECTION, &BarcodeToolData::Get_Quality_Unused_Error_Correction},
        {TR_RESULT_MIN_REFLECTANCE, &BarcodeToolData::Get_Quality_Min_Reflectance},
        {TR_RESULT_MAX_REFLECTANCE, &BarcodeToolData::Get_Quality_Max_Reflectance},
        {TR_RESULT_GLOBAL_THRESHOLD, &BarcodeToolData::Get_Quality_Global_Threshold},
        {TR_RESULT_MIN_EDGE_CONTRAST, &BarcodeToolData::Get_Quality_Min_Edge_Contrast},
        {TR_RESULT_MODULATION, &BarcodeToolData::Get_Quality_Modulation},
        {TR_RESULT_DEFECTS, &BarcodeToolData::Get_Quality_Defects},
        {TR_RESULT_DECODABILITY, &BarcodeToolData::Get_Quality_Decodability},
        {TR_RESULT_WIDTH_HEIGHT_PROPORTION, &BarcodeToolData::Get_Quality_Width_Height_Proportion},
    };
    for (const auto& q : kQuality) {
        if (q.id != id) {
            continue;
        }
        // Best-guess records count here too: they explain a failed read.
        if (ToolResults::IsAnArray(TT_BARCODE, id) && index < 0) {
            std::printf("ERROR BarcodeTool::GetResult() - TCL syntax error, array result has invalid index (%d) \n",
                        index);
            return false;
        }
        // The bound is the full list size, not numberFound, so index 0 works when the list holds a
        // single best guess and no counted read. The negative test comes first because the cast
        // would turn -1 into a very large number.
        if (index < 0 || static_cast<size_t>(index) >= m_results.symbols.size()) {
            return false;
        }
        value = (m_results.symbols[static_cast<size_t>(index)].get()->*q.getter)();
        return true;
    }
    printInvalidResult("ERROR BarcodeTool::GetResult() - Invalid float result id: %d (%s)\n", TT_BARCODE, id);
    return false;
}

// Serves the two paired results. Symbol dimensions are returned as rows in x and columns in y;
// these are counts, so the rwc flag has no effect on them.
bool BarcodeTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT& value, int index, bool rwc)
{
    if (!m_results.success) {
        return false;
    }
    if (id != TR_RESULT_2D_SYMBOL_DIMENSIONS && id != TR_RESULT_COORDINATES_OF_BARCODES_FOUND) {
        printInvalidResult("ERROR BarcodeTool::GetResult() - Invalid POINT result id: %d (%s) \n", TT_BARCODE, id);
        return false;
    }
    if (indexFails(id, index,
                   "ERROR BarcodeTool::GetResult() - TCL syntax error, array result has invalid index (%d) \n")) {
        return false;
    }
    const BarcodeToolRecord& record = *m_results.symbols[static_cast<size_t>(index)];
    if (id == TR_RESULT_2D_SYMBOL_DIMENSIONS) {
        value.x = static_cast<float>(record.m_2dDimension.rows);
        value.y = static_cast<float>(record.m_2dDimension.columns);
        return true;
    }
    const TY_BARCODE_COORDINATES c = record.get_coordinates();
    // The reported location is the record's fourth corner, the same one readingKey sorts by, so
    // successive indices follow the reported positions in reading order, timed-out records aside.
    value.x = c.xy[6];
    value.y = c.xy[7];
    if (rwc) {
        converter().locationToRwc(value.x, value.y);
    }
    return true;
}

// The size is set to 0 before the id is checked, so a caller that ignores a false return still
// sees an empty array.
bool BarcodeTool::GetArraySize(TY_COMM_TOOL_TOOL_DATA_ID id, int& size)
{
    size = 0;
    if (id == TR_RESULT_NUMBER_OF_DATA_ELEMENTS_READ || id == TR_RESULT_COORDINATES_OF_BARCODES_FOUND) {
        size = static_cast<int>(m_results.numberFound);
        return true;
    }
    std::printf("ERROR BarcodeTool::GetArraySize() - Result %d is not an array\n", static_cast<int>(id));
    return false;
}

// The symbol number counts from 1, so 1 means symbols[0]. Returns 0 on success and 1 on failure;
// the location is zeroed and transRot set in both cases, so the outputs are defined even when
// there is no such symbol.
int BarcodeTool::GetMeasureLocation(Point& location, unsigned long which, TY_TRANS_ROT_DATA*& transRot, bool)
{
    location = Point{0.0, 0.0};
    transRot = m_results.relocation;
    if (!m_results.success || which < 1 || which > m_results.numberFound || which > m_results.symbols.size()) {
        return 1;
    }
    const TY_BARCODE_COORDINATES c = m_results.symbols[which - 1]->get_coordinates();
    location = Point{static_cast<double>(c.xy[6]), static_cast<double>(c.xy[7])};
    return 0;
}

// Limits a coordinate pair in place to the current image. Either pointer may be null to limit just
// one axis, and both values stay unchanged when there is no active source or it cannot give its
// field of view. The upper limit is inclusive: with a width of 640, an x of 700 becomes 640.
void BarcodeTool::testForFOVLimit(float* x, float* y) const
{
    ActiveImageSource* source = ActiveImageSource::current();
    int32_t width = 0;
    int32_t height = 0;
    if (source == nullptr || !source->getCurrentFov(width, height)) {
        return;
    }
    if (x != nullptr) {
        *x = std::clamp(*x, 0.0f, static_cast<float>(width));
    }
    if (y != nullptr) {
        *y = std::clamp(*y, 0.0f, static_cast<float>(height));
    }
}

}  // namespace lmsx
