#pragma once
// The status a tool leaves after a run: one 32-bit word packing the
// reporting component (the tool's TOOLTYPE), a code common to all tools and a
// code of the tool family, and whether the word holds a status at all.
// Plain C++: the updater compiles it too.
#include <cstddef>
#include <cstdint>

namespace lmsx {

// The generic code, bits 16-23 of the word.
enum StatRepGenCodeType : uint8_t {
    STATREP_ROI_OUT_OF_FOV = 1,
    STATREP_TIMEOUT = 2,
    STATREP_TOOL_FAILED = 3,
    STATREP_INSPECTION_STOPPED = 5,
    STATREP_OK = 6,
    STATREP_NOT_INITIALIZED = 7,
};

class StatusReport {
public:
    // Word 0, not valid.
    StatusReport() = default;
    // That word, valid.
    explicit StatusReport(uint32_t word) : m_word(word), m_valid(1) {}
    // component << 24 | generic << 16 | specific << 8, valid.
    StatusReport(unsigned char component, StatRepGenCodeType generic, unsigned char specific);
    // Not valid, then SetStatus(text).
    explicit StatusReport(const char* text);

    // Takes a text of hexadecimal digits (either case; only the last eight
    // count) as the word and makes the report valid; an empty text gives
    // word 0. False, changing nothing, for any other character or null.
    bool SetStatus(const char* text);
    // "%08lX" of the word into buffer; false, leaving the buffer untouched,
    // when size is 8 or less or the report is not valid.
    bool GetStatusString(char* buffer, size_t size) const;
    // True when the word read as a signed 32-bit number is 0 or more.
    bool IsToolStatus() const;

    // The whole word, whatever the valid flag says.
    uint32_t GetWord() const { return m_word; }
    // Bits 24-31, 16-23 and 8-15 of the word, whatever the valid flag says.
    unsigned char GetComponentId() const { return static_cast<unsigned char>(m_word >> 24); }
    StatRepGenCodeType GetGenericCode() const
    {
        return static_cast<StatRepGenCodeType>((m_word >> 16) & 0xFFu);
    }
    unsigned char GetSpecificCode() const { return static_cast<unsigned char>(m_word >> 8); }

    // Constant texts: "No_Status" (generic) and "No Status" (specific) for a
    // report that is not valid.
    const char* GetVerboseGenericStatus() const;
    const char* GetVerboseSpecificStatus() const;

    // The specific texts of each tool family by specific code.
    static const char* getMathVerboseSpecificStatus(unsigned char specific);
    static const char* getCoordinateVerboseSpecificStatus(unsigned char specific);
    static const char* getBarcodeVerboseSpecificStatus(unsigned char specific);
    static const char* getOcrVerboseSpecificStatus(unsigned char specific);
    static const char* getBeadVerboseSpecificStatus(unsigned char specific);
    static const char* getCommVerboseSpecificStatus(unsigned char specific);
    static const char* getLineDetectVerboseSpecificStatus(unsigned char specific);
    static const char* getCircleDetectVerboseSpecificStatus(unsigned char specific);

private:
    uint32_t m_word = 0;
    int32_t m_valid = 0;  // 0: no status
};

}  // namespace lmsx
