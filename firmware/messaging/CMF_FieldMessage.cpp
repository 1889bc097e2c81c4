// Payloads made of 32-bit numbers and variants, in the class's order.
#include "messaging/CMF_FieldMessage.h"

#include <cstring>
#include <new>

#include "messaging/ByteOrder.h"

namespace lmsx {

namespace {

constexpr uint32_t kNumberSize = 4;

// Overwrites without freeing, so releaseFields() has to come first when the data are owned.
void emptyVariants(CMF_PayloadFields fields)
{
    for (const CMF_PayloadField& field : fields) {
        if (field.variant != nullptr) {
            *field.variant = CMF_Variant{};
        }
    }
}

}  // namespace

uint32_t CMF_FieldMessage::fieldsMarshalSize(CMF_PayloadFields fields)
{
    uint32_t size = msgHeaderLength;
    for (const CMF_PayloadField& field : fields) {
        // A total beyond 32 bits becomes UINT32_MAX instead of wrapping, and marshalNewFrame()
        // relies on that to refuse the allocation.
        size = addSizes(size, field.number != nullptr ? kNumberSize : field.variant->getMarshalSize());
    }
    return size;
}

uint32_t CMF_FieldMessage::marshalFields(uint8_t* buffer, CMF_PayloadFields fields)
{
    beginMarshal(buffer);
    for (const CMF_PayloadField& field : fields) {
        if (field.number != nullptr) {
            appendLong(*field.number);
        } else {
            appendVariant(*field.variant);
        }
    }
    return endMarshal(buffer);
}

uint8_t* CMF_FieldMessage::marshalNewFrame(CMF_PayloadFields fields)
{
    const uint32_t size = fieldsMarshalSize(fields);
    uint8_t* buffer = size == UINT32_MAX ? nullptr : new (std::nothrow) uint8_t[size];
    if (buffer != nullptr) {
        marshalFields(buffer, fields);
    }
    return buffer;
}

int32_t CMF_FieldMessage::unmarshalFields(const uint8_t* buffer, uint32_t size, CMF_PayloadFields fields)
{
    // The order matters. The release must see the old owner flag: setting it to 1 first would free
    // data that belong to the message's builder. Emptying the variants next keeps a later refuse()
    // from freeing the same data twice.
    releaseFields(fields);
    emptyVariants(fields);
    // Set before the first field is read, so that refuse() can free variants already filled when a
    // later field fails.
    m_owner = 1;
    const auto refuse = [&] {
        releaseFields(fields);
        emptyVariants(fields);
        return CMF_Variant::kRefused;
    };
    if (CMF_NetMessageHeader::toHost(buffer, size) < 0 || payloadLength > size - msgHeaderLength) {
        return refuse();
    }
    const uint8_t* at = buffer + msgHeaderLength;
    // Counts down the announced payload. For an event with 20 payload bytes, the two numbers take
    // 8 and leave 12 for both variants together.
    uint32_t remaining = payloadLength;
    int32_t lastVariant = 0;
    for (const CMF_PayloadField& field : fields) {
        if (field.number != nullptr) {
            if (remaining < kNumberSize) {
                return refuse();
            }
            *field.number = loadBE32(at);
            at += kNumberSize;
            remaining -= kNumberSize;
            continue;
        }
        // The variant may use no more than the remaining bytes and returns how many it took, which
        // is where the next field starts.
        lastVariant = field.variant->toHost(at, remaining);
        if (lastVariant < 0) {
            return refuse();
        }
        at += lastVariant;
        remaining -= static_cast<uint32_t>(lastVariant);
    }
    // Stays 0 for a list without variants.
    return lastVariant;
}

void CMF_FieldMessage::releaseFields(CMF_PayloadFields fields)
{
    if (m_owner == 0) {
        return;
    }
    for (const CMF_PayloadField& field : fields) {
        if (field.variant != nullptr) {
            field.variant->deleteArray();
        }
    }
}

CMF_Variant CMF_FieldMessage::longLongVariant(U_LONGLONG value)
{
    CMF_Variant variant;
    variant.tag = VT_U_LONGLONG;
    variant.value.u64 = value;
    return variant;
}

U_LONGLONG CMF_FieldMessage::longLongValue(const CMF_Variant& variant)
{
    // The value field's first eight bytes, as a tag-40 value lies in them.
    uint32_t words[2];
    static_assert(sizeof words == sizeof variant.value);
    // Copies the raw bytes, so the result does not depend on which member of the value was stored
    // last.
    std::memcpy(words, &variant.value, sizeof words);
    return U_LONGLONG{words[0], words[1]};
}

}  // namespace lmsx
