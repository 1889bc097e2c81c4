#include "tools/ocr/VessaOcrCharTag.h"

#include <bit>
#include <cstring>

#include "messaging/ByteOrder.h"

namespace lmsx {

namespace {

constexpr size_t kLabelOffset = 20;
constexpr size_t kNoticeOffset = 80;
constexpr size_t kPiecesOffset = 140;
constexpr size_t kFeaturesOffset = 144;

}  // namespace

static_assert(sizeof(VessaOcrCharTag) == VessaOcrCharTag::STORED_SIZE, "record keeps its stored size");

void copyCharTagText(char* to, const char* from)
{
    const size_t length = strnlen(from, VessaOcrCharTag::TEXT_SIZE - 1);
    std::memcpy(to, from, length);
    to[length] = '\0';
}

void packCharTag(const VessaOcrCharTag& record, unsigned char* out)
{
    out[0] = record.character;
    std::memcpy(out + 1, record.padding, 3);
    storeBE32(out + 4, static_cast<uint32_t>(record.isPattern));
    storeBE32(out + 8, std::bit_cast<uint32_t>(record.height));
    storeBE32(out + 12, std::bit_cast<uint32_t>(record.width));
    storeBE32(out + 16, record.kind);
    std::memcpy(out + kLabelOffset, record.label, VessaOcrCharTag::TEXT_SIZE);
    std::memcpy(out + kNoticeOffset, record.notice, VessaOcrCharTag::TEXT_SIZE);
    storeBE32(out + kPiecesOffset, record.pieces);
    for (int k = 0; k < VessaOcrCharTag::FEATURE_WORDS; ++k) {
        storeBE32(out + kFeaturesOffset + 4 * k, record.features[k]);
    }
}

void unpackCharTag(const unsigned char* in, VessaOcrCharTag& record)
{
    record.character = in[0];
    std::memcpy(record.padding, in + 1, 3);
    record.isPattern = static_cast<int32_t>(loadBE32(in + 4));
    record.height = std::bit_cast<float>(loadBE32(in + 8));
    record.width = std::bit_cast<float>(loadBE32(in + 12));
    record.kind = loadBE32(in + 16);
    std::memcpy(record.label, in + kLabelOffset, VessaOcrCharTag::TEXT_SIZE);
    std::memcpy(record.notice, in + kNoticeOffset, VessaOcrCharTag::TEXT_SIZE);
    record.label[VessaOcrCharTag::TEXT_SIZE - 1] = '\0';
    record.notice[VessaOcrCharTag::TEXT_SIZE - 1] = '\0';
    record.pieces = loadBE32(in + kPiecesOffset);
    for (int k = 0; k < VessaOcrCharTag::FEATURE_WORDS; ++k) {
        record.features[k] = loadBE32(in + kFeaturesOffset + 4 * k);
    }
}

}  // namespace lmsx
