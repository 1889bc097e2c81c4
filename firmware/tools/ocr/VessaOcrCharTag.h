#pragma once
// One trained character of the OCR engine's font, and its 344-byte stored
// form. The stored form is big-endian (the sensor's own byte order), so a
// record is never copied to or from bytes as it lies in memory: use
// packCharTag and unpackCharTag.
#include <cstddef>
#include <cstdint>

namespace lmsx {

struct VessaOcrCharTag {
    static constexpr size_t STORED_SIZE = 344;
    static constexpr int TEXT_SIZE = 60;       // label and notice, with their NUL
    static constexpr int FEATURE_WORDS = 50;   // 25 row masks, then 25 column masks
    static constexpr uint32_t KIND = 0x8003;   // the layout word the engine writes
    static constexpr uint32_t GOLD_BIT = 0x100;

    unsigned char character = 0;
    unsigned char padding[3] = {};
    int32_t isPattern = 0;
    float height = 0.0f;
    float width = 0.0f;
    uint32_t kind = 0;
    char label[TEXT_SIZE] = {};
    char notice[TEXT_SIZE] = {};
    uint32_t pieces = 0;
    uint32_t features[FEATURE_WORDS] = {};

    // Whether the matchers consider the record: kind 0x8003, gold or not.
    bool matchable() const { return (kind & ~GOLD_BIT) == KIND; }
};

// Copies a text into a label or notice field: at most 59 characters and a NUL.
void copyCharTagText(char* to, const char* from);

// Writes the record's 344 stored bytes.
void packCharTag(const VessaOcrCharTag& record, unsigned char* out);
// Reads 344 stored bytes. Label and notice are terminated at their 60th byte,
// so a record from outside never carries an unterminated text.
void unpackCharTag(const unsigned char* in, VessaOcrCharTag& record);

}  // namespace lmsx
