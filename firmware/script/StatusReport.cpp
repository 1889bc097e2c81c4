// Status words and their texts.
#include "script/StatusReport.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "script/ToolResultIds.h"

namespace lmsx {

namespace {

// texts[code] for a code below count, else the family's fallback.
template <size_t N>
const char* pick(const char* const (&texts)[N], unsigned char code, const char* other)
{
    // N is deduced from the array, so adding a text to a table widens the accepted codes with no
    // separate count to keep in step.
    return code < N ? texts[code] : other;
}

}  // namespace

// The casts come before the shifts because an unsigned char would be promoted to a signed int,
// which a component of 0x80 or more would overflow at 24 bits. Component 0x12, STATREP_OK (6) and
// specific code 3 give 0x12060300; the low byte stays 0.
StatusReport::StatusReport(unsigned char component, StatRepGenCodeType generic,
                           unsigned char specific)
    : m_word(static_cast<uint32_t>(component) << 24 | static_cast<uint32_t>(generic) << 16 |
             static_cast<uint32_t>(specific) << 8),
      m_valid(1)
{
}

// The result of SetStatus is dropped: after a rejected text the members keep their defaults, word
// 0 and not valid, so the flag is what tells failure.
StatusReport::StatusReport(const char* text)
{
    SetStatus(text);
}

bool StatusReport::SetStatus(const char* text)
{
    if (text == nullptr) {
        return false;
    }
    const size_t length = std::strlen(text);
    // The whole text is checked before a member changes, so a rejected text leaves the earlier
    // status in place. The check also keeps signs, blanks and an "0x" prefix away from strtoul,
    // which would accept them.
    for (size_t i = 0; i < length; ++i) {
        if (std::isxdigit(static_cast<unsigned char>(text[i])) == 0) {
            return false;
        }
    }
    // Each digit shifts the word by four bits: only the last eight count.
    const char* last8 = text + (length > 8 ? length - 8 : 0);
    // Eight digits at most fit 32 bits, so strtoul cannot saturate: "1234567890" is read from
    // "34567890" and gives 0x34567890.
    m_word = static_cast<uint32_t>(std::strtoul(last8, nullptr, 16));
    m_valid = 1;
    return true;
}

bool StatusReport::GetStatusString(char* buffer, size_t size) const
{
    // Eight digits and the terminator need nine bytes.
    if (buffer == nullptr || size <= 8 || m_valid == 0) {
        return false;
    }
    // The zero padding keeps the width fixed: word 0x00060300 becomes "00060300", which SetStatus
    // reads back as the same word.
    std::snprintf(buffer, size, "%08X", static_cast<unsigned>(m_word));
    return true;
}

bool StatusReport::IsToolStatus() const
{
    // This tests bit 31, the top bit of the component: 0x7F still counts as a tool, 0x80 does not.
    // The valid flag plays no part, so a default report with word 0 gives true.
    return static_cast<int32_t>(m_word) >= 0;
}

const char* StatusReport::GetVerboseGenericStatus() const
{
    // Without this check a default report, whose generic code is 0, would come out as "Unknown".
    if (m_valid == 0) {
        return "No_Status";
    }
    switch (GetGenericCode()) {
        case STATREP_ROI_OUT_OF_FOV:
            return "Tool ROI is out of FOV";
        case STATREP_TIMEOUT:
            return "Tool Timeout";
        case STATREP_TOOL_FAILED:
            return "Tool Failed";
        case STATREP_INSPECTION_STOPPED:
            return "Inspection stopped";
        case STATREP_OK:
            return "Ok";
        case STATREP_NOT_INITIALIZED:
            return "Tool is not initialized";
        // The code is a raw byte of the word and may match no enumerator; 0, 4 and everything
        // above 7 end up here.
        default:
            return "Unknown";
    }
}

const char* StatusReport::GetVerboseSpecificStatus() const
{
    if (m_valid == 0) {
        return "No Status";
    }
    const unsigned char specific = GetSpecificCode();
    // The component is the reporting tool's type.
    switch (GetComponentId()) {
        case TT_MATH:
            return getMathVerboseSpecificStatus(specific);
        case TT_COORDINATE:
            return getCoordinateVerboseSpecificStatus(specific);
        case TT_BARCODE:
            return getBarcodeVerboseSpecificStatus(specific);
        case TT_OCR:
            return getOcrVerboseSpecificStatus(specific);
        case TT_BEAD:
            return getBeadVerboseSpecificStatus(specific);
        case TT_COMM:
            return getCommVerboseSpecificStatus(specific);
        case TT_PROFILE_LINE:
            return getLineDetectVerboseSpecificStatus(specific);
        case TT_PROFILE_CIRCLE:
            return getCircleDetectVerboseSpecificStatus(specific);
        // This text and the default one are fixed and do not depend on the specific code.
        case TT_STR:
            return "Unknown string tool status";
        default:
            return "Unknown tool status";
    }
}

const char* StatusReport::getMathVerboseSpecificStatus(unsigned char specific)
{
    // The position in the table is the specific code, so a text inserted in the middle would shift
    // the meaning of those after it. Code 2 gives the text for input 1; codes from 7 up give the
    // fallback. The texts are literals, so the returned pointer stays valid.
    static const char* const texts[] = {
        "Math tool executed",
        "Wrong number of inputs for selected operation",
        "Unable to retrieve results for input 1",
        "Unable to retrieve results for input 2",
        "Unable to retrieve results for specified input",
        "Input operands not specified",
        "Result accumulation buffer not full yet",
    };
    return pick(texts, specific, "Unknown math tool status");
}

const char* StatusReport::getCoordinateVerboseSpecificStatus(unsigned char specific)
{
    // Codes 0 to 5, with one text for each of the x, y and angle inputs at 2, 3 and 4.
    static const char* const texts[] = {
        "Coordinate tool executed",
        "Wrong number of inputs",
        "Unable to retrieve results for x input",
        "Unable to retrieve results for y input",
        "Unable to retrieve results for angle input",
        "Unable to retrieve results for specified input.",
    };
    return pick(texts, specific, "Unknown Coordinate tool status");
}

const char* StatusReport::getBarcodeVerboseSpecificStatus(unsigned char specific)
{
    // Only codes 0 and 1 have a text; from 2 up the fallback is returned.
    static const char* const texts[] = {
        "Barcode tool executed",
        "Unknown barcode detected",
    };
    return pick(texts, specific, "Unknown barcode tool status");
}

const char* StatusReport::getOcrVerboseSpecificStatus(unsigned char specific)
{
    // Codes 0 to 3 in order; 4 and above get the fallback.
    static const char* const texts[] = {
        "OCR tool executed",
        "Untrained OCR character encountered",
        "OCV fielding update failed",
        "OCR read error",
    };
    return pick(texts, specific, "Unknown OCR tool status");
}

const char* StatusReport::getBeadVerboseSpecificStatus(unsigned char specific)
{
    // The same condition has different codes in different families: a sampling error is 2 here but
    // 3 for Line Detect and Circle Detect, and low annotation resources are 5 here but 2 there.
    static const char* const texts[] = {
        "Bead tool executed",
        "Invalid Bead ROI",
        "Error during Bead sampling",
        "Error inspecting bead",
        "Not enough resources to run Bead Tool",
        "Bead Annotations not generated due to low annotation resources",
    };
    return pick(texts, specific, "Unknown Bead Tool status");
}

const char* StatusReport::getCommVerboseSpecificStatus(unsigned char specific)
{
    // Codes 0 to 4; a code of 3 or 4 concerns RCC rather than the port or the buffer.
    static const char* const texts[] = {
        "Comm tool executed",
        "Output buffer overflow",
        "Port is not connected",
        "Selected Comm tool output port is used by RCC",
        "RCC is disabled",
    };
    return pick(texts, specific, "Unknown Comm Tool status");
}

const char* StatusReport::getLineDetectVerboseSpecificStatus(unsigned char specific)
{
    // Codes 0 to 4, in the same order as the Circle Detect table.
    static const char* const texts[] = {
        "Line Detect tool executed",
        "Invalid Line Detect ROI",
        "Line Detect Annotations not generated due to low annotation resources",
        "Error during Line Detect sampling",
        "Out of memory",
    };
    return pick(texts, specific, "Unknown Line Detect Tool status");
}

const char* StatusReport::getCircleDetectVerboseSpecificStatus(unsigned char specific)
{
    static const char* const texts[] = {
        "Circle Detect tool executed",
        "Invalid Circle Detect ROI",
        "Circle Detect Annotations not generated due to low annotation resources",
        "Error during Circle Detect sampling",
        "Out of memory",
    };
    return pick(texts, specific, "Unknown Circle Detect Tool status");
}

}  // namespace lmsx
