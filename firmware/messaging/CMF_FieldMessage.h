#pragma once
// CMF_FieldMessage: base of the message classes whose payload is a fixed list
// of 32-bit numbers and variants (events, features, images, annotations, error
// reports, remote-command-channel configurations). It marshals, reads and
// frees such a list, and holds the owner flag.
#include <cstdint>
#include <span>

#include "messaging/CMF_NetMessageHeader.h"
#include "messaging/CMF_Variant.h"

namespace lmsx {

// One part of a payload: a 32-bit number (signed numbers travel as their
// two's complement) or a variant.
struct CMF_PayloadField {
    CMF_PayloadField(uint32_t* number) : number(number) {}
    CMF_PayloadField(int32_t* number) : number(reinterpret_cast<uint32_t*>(number)) {}
    CMF_PayloadField(CMF_Variant* variant) : variant(variant) {}

    uint32_t* number = nullptr;
    CMF_Variant* variant = nullptr;
};

// A class lists its payload as a std::array of fields, in wire order.
using CMF_PayloadFields = std::span<const CMF_PayloadField>;

// Ownership: the owner flag is 0 after every constructor and 1 after toHost.
// When it is set, the destructor frees the data of every variant of the
// payload (CMF_Variant::deleteArray); when clear it frees nothing, the data
// being whoever built the message's.
class CMF_FieldMessage : public CMF_NetMessageHeader {
public:
    void setOwner(int owner) override { m_owner = owner; }
    int getOwner() const { return m_owner; }

protected:
    CMF_FieldMessage() = default;
    explicit CMF_FieldMessage(uint32_t type) : CMF_NetMessageHeader(type) {}

    // msgHeaderLength + 4 per number + each variant's wire size (UINT32_MAX
    // when beyond 32 bits).
    static uint32_t fieldsMarshalSize(CMF_PayloadFields fields);
    // Marshals the frame at buffer; returns the frame size the header
    // announces (an image placeholder counts its pixels).
    uint32_t marshalFields(uint8_t* buffer, CMF_PayloadFields fields);
    // Allocates a frame (new[], nothrow) and marshals into it; null when the
    // allocation fails or the frame would pass 32 bits.
    uint8_t* marshalNewFrame(CMF_PayloadFields fields);
    // Reads a whole frame of `size` bytes: the header, then the fields, all
    // within `size` and the announced payload length (bytes after the last
    // field are ignored). Data this message owned before are freed first. Sets
    // the owner flag. Returns the byte count of the last variant read, or
    // CMF_Variant::kRefused: then every variant is empty and nothing stays
    // allocated.
    int32_t unmarshalFields(const uint8_t* buffer, uint32_t size, CMF_PayloadFields fields);
    // The destructors' part: frees the variants' data when the owner flag is set.
    void releaseFields(CMF_PayloadFields fields);

    // A tag-40 variant holding value.
    static CMF_Variant longLongVariant(U_LONGLONG value);
    // A variant's 8-byte value as U_LONGLONG, whatever its tag.
    static U_LONGLONG longLongValue(const CMF_Variant& variant);

    int m_owner = 0;
};

// The marshalling operations of a class whose payload is the list its
// fields() gives (the class befriends this base).
template <typename Derived>
class CMF_FieldListMessage : public CMF_FieldMessage {
public:
    uint8_t* toNet() override { return marshalNewFrame(self().fields()); }
    uint32_t getMarshalSize() override { return fieldsMarshalSize(self().fields()); }
    // Marshals the frame at buffer (getMarshalSize() bytes); returns the frame
    // size the header announces.
    uint32_t toNet(uint8_t* buffer) { return marshalFields(buffer, self().fields()); }
    // Reads a frame of `size` bytes (see unmarshalFields).
    int32_t toHost(const uint8_t* buffer, uint32_t size) { return unmarshalFields(buffer, size, self().fields()); }

protected:
    using CMF_FieldMessage::CMF_FieldMessage;

private:
    Derived& self() { return static_cast<Derived&>(*this); }
};

}  // namespace lmsx
