// The barcode item's PLC words: whole-run values at their location, and
// per-symbol values in `count` slots from it, so that the PLC sees a fixed
// layout whatever the number of symbols found.
#include <cstdint>
#include <cstring>

#include "tools/output/CommToolDataBarcode.h"
#include "tools/output/CommToolDataHelpers.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// The cast through uint32_t keeps the 32-bit pattern of a negative value: -1 becomes 0xFFFFFFFF,
// and is not sign-extended where unsigned long has 64 bits.
unsigned long plcWord(int value) { return static_cast<uint32_t>(value); }

}  // namespace

void CommToolDataBarcode::StorePlcData()
{
    for (const TY_COMM_TOOL_TOOL_DATA& directive : m_directives) {
        // Only these pass silently; a negative location goes on to the table,
        // which refuses it with its message.
        if (directive.location == 0 || directive.location > PLC_WORDS || directive.count == 0) {
            continue;
        }
        // The check sits after the skip, so an item whose directives are all passed over prints no
        // message. The first directive that gets this far without a results record ends the whole
        // call, statistics and text directives included.
        if (m_results == nullptr) {
            conPrintf("CommToolDataBarcode::StorePlcData() - ERROR:  NULL results ptr \n");
            return;
        }
        const bool runValid = GetSuccess() != 0;
        switch (directive.type) {
        case COMM_TOOL_RESULT:
            storeResult(directive);
            break;
        case COMM_TOOL_STAT:
            // Without the statistics record only this directive is dropped; the break leaves the
            // switch and the loop goes on to the next one.
            if (m_stats == nullptr) {
                break;
            }
            if (directive.id == TR_RESULT_EXECUTION_TIME_MIN) {
                PutPlcData(directive.location, GetExecTimeMin(), runValid);
            } else if (directive.id == TR_RESULT_EXECUTION_TIME_MAX) {
                PutPlcData(directive.location, GetExecTimeMax(), runValid);
            }
            break;
        case COMM_TOOL_TEXT:
            storeTextDirective(directive);
            break;
        default:
            break;
        }
    }
}

// Whole-run ids store one word and return; the remaining ids are laid out per symbol. The success
// word is stored as valid even after a failed run, so that the PLC can read the failure itself,
// while the other whole-run words depend on runValid.
void CommToolDataBarcode::storeResult(const TY_COMM_TOOL_TOOL_DATA& directive)
{
    const int location = directive.location;
    const bool runValid = GetSuccess() != 0;
    switch (directive.id) {
    case TR_RESULT_SUCCESS:
        PutPlcData(location, plcWord(GetSuccess()), true);
        return;
    case TR_RESULT_NUMBER_OF_BARCODES_FOUND:
        PutPlcData(location, plcWord(GetNumBarcodesFound()), runValid);
        return;
    case TR_RESULT_MAX_TIME_EXCEEDED:
        PutPlcData(location, plcWord(GetMaxTimeExceeded()), runValid);
        return;
    case TR_RESULT_EXECUTION_TIME:
        PutPlcData(location, GetExecTime(), runValid);
        return;
    default:
        break;
    }
    if (perSymbolLabel(directive.id) == nullptr) {
        return;
    }
    // Room for one text in words, by integer division: a length of 10 gives 10 / 4 + 2 = 4 words,
    // and a length of 0 still gives 2.
    const int textWords = directive.length / 4 + 2;
    const int64_t step = slotWords(directive.id, textWords);
    const PlcListRun run{location, directive.count, step, PlcRunEnd::BEFORE_OUTSIDE};
    storePlcListRun(run, [&](int i, int start) { storeSymbolSlot(directive.id, start, textWords, i); });
}

// The sizes here must match what storeSymbolSlot writes for the same id. If a two-word value were
// given a step of 1, each symbol would overwrite the second word of the one before it.
int CommToolDataBarcode::slotWords(TY_COMM_TOOL_TOOL_DATA_ID id, int textWords)
{
    switch (id) {
    case TR_RESULT_2D_SYMBOL_DIMENSIONS:
    case TR_RESULT_COORDINATES_OF_BARCODES_FOUND:
        return 2;
    case TR_RESULT_NUMBER_OF_DATA_ELEMENTS_READ:
        return 1;
    default:
        return isMetric(id) ? 1 : textWords;
    }
}

void CommToolDataBarcode::storeSymbolSlot(TY_COMM_TOOL_TOOL_DATA_ID id, int location, int words,
                                          int index)
{
    // Slots past the last symbol found are still written, as invalid. The getters below accept
    // such an index and give zeros for it.
    const bool valid = index < symbolCount();
    switch (id) {
    case TR_RESULT_NUMBER_OF_DATA_ELEMENTS_READ:
        PutPlcData(location, plcWord(GetNumElementsRead(index)), valid);
        return;
    case TR_RESULT_2D_SYMBOL_DIMENSIONS: {
        const TY_BARCODE_2D_DIMENSION dimensions = GetSymbolDimensions(index);
        PutPlcData(location, plcWord(dimensions.rows), valid);
        PutPlcData(location + 1, plcWord(dimensions.columns), valid);
        return;
    }
    case TR_RESULT_COORDINATES_OF_BARCODES_FOUND:
        PutPlcData(location, GetBarcodeCoordinates(index), valid);
        return;
    default:
        break;
    }
    if (isMetric(id)) {
        PutPlcData(location, measure(id, index), valid);
        return;
    }
    // This test has to come before the text code: for an index past the symbols found, symbol()
    // and word() give null, which the code below would dereference or pass to strlen.
    if (!valid) {
        // Beyond the symbols found the text is not read: the slot is cleared.
        PutPlcData(location, "", 0, words, false);
        return;
    }
    if (id == TR_RESULT_DATA_READ_FROM_BARCODE) {
        unsigned char work[DATA_BUFFER_SIZE];
        symbol(index)->get_ascii_barcode_data(work, sizeof work);
        // The last byte is forced to zero so that strlen stops inside the buffer even when the
        // data fills it. At most DATA_BUFFER_SIZE - 1 = 6233 characters can therefore be passed
        // on.
        work[sizeof work - 1] = 0;
        const char* text = reinterpret_cast<const char*>(work);
        PutPlcData(location, text, static_cast<int>(std::strlen(text)), words, true);
        return;
    }
    const char* text = word(id, index);
    PutPlcData(location, text, static_cast<int>(std::strlen(text)), words, true);
}

}  // namespace lmsx
