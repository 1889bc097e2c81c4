#pragma once
// Common parts of CIP explicit messages: general status codes, the logical
// path of a request, and the request and answer as the objects see them.
#include <cstddef>
#include <cstdint>

#include "fieldbuskit/EipWire.h"

// General status codes (CIP Vol. 1, Appendix B).
enum EipCipStatus : uint8_t {
    kCipSuccess = 0x00,
    kCipConnectionFailure = 0x01,
    kCipPathSegmentError = 0x04,
    kCipPathUnknown = 0x05,
    kCipServiceNotSupported = 0x08,
    kCipObjectStateConflict = 0x0C,
    kCipAttributeNotSettable = 0x0E,
    kCipReplyTooLarge = 0x11,
    kCipNotEnoughData = 0x13,
    kCipAttributeNotSupported = 0x14,
    kCipTooMuchData = 0x15,
    kCipEmbeddedServiceError = 0x1E,
    kCipInvalidParameter = 0x20,
    kCipPathSizeInvalid = 0x26,
};

// Common service codes (CIP Vol. 1, Appendix A).
enum EipCipService : uint8_t {
    kCipGetAttributesAll = 0x01,
    kCipMultipleServicePacket = 0x0A,
    kCipGetAttributeSingle = 0x0E,
    kCipSetAttributeSingle = 0x10,
};

// Object classes the adapter serves.
enum EipCipClass : uint16_t {
    kCipIdentityClass = 0x01,
    kCipMessageRouterClass = 0x02,
    kCipAssemblyClass = 0x04,
    kCipConnectionManagerClass = 0x06,
    kCipPcccClass = 0x67,
    kCipTcpIpClass = 0xF5,
    kCipEthernetLinkClass = 0xF6,
};

// The logical path of a request; a segment the path does not carry reads 0
// with its flag clear.
struct EipCipPath {
    uint16_t classId = 0;
    uint16_t instance = 0;
    uint16_t attribute = 0;
    bool hasClass = false;
    bool hasInstance = false;
    bool hasAttribute = false;
};

struct EipCipRequest {
    uint8_t service = 0;
    EipCipPath path;
    const uint8_t* data = nullptr;  // request data after the path
    size_t dataSize = 0;
};

// Room for one answer's data: the largest is a 240-word assembly.
constexpr size_t kCipMaxAnswerData = 504;

// What an object answers: a status, up to two extended status words and
// the answer data written into data.
struct EipCipAnswer {
    EipCipAnswer() : data(buffer, sizeof buffer) {}
    EipCipAnswer(const EipCipAnswer&) = delete;
    EipCipAnswer& operator=(const EipCipAnswer&) = delete;

    void fail(uint8_t general, int extendedStatus = -1)
    {
        status = general;
        extendedSize = 0;
        if (extendedStatus >= 0) {
            extended[extendedSize++] = static_cast<uint16_t>(extendedStatus);
        }
    }

    // Drops the data written so far (an answer that failed after writing).
    void clearData() { data = EipWriter(buffer, sizeof buffer); }

    uint8_t status = kCipSuccess;
    uint8_t extendedSize = 0;
    uint16_t extended[2] = {};
    uint8_t buffer[kCipMaxAnswerData];
    EipWriter data;
};

// The value of a logical segment (CIP Vol. 1, C-1.4.2) whose first byte is
// segment: 8-bit, or a pad byte and 16-bit; false for other formats.
bool eipReadLogicalValue(EipReader& in, uint8_t segment, uint16_t& value);

// Parses a Message Router request (service, path size in words, path,
// data). On a malformed request returns false with the status to answer.
bool eipParseCipRequest(const uint8_t* bytes, size_t size, EipCipRequest& request, uint8_t& status);

// Writes the Message Router answer to a request of the given service.
void eipWriteCipAnswer(uint8_t service, const EipCipAnswer& answer, EipWriter& out);

// An attribute's value written as the Get services send it: returns false
// when the attribute does not exist. Used by the objects with fixed attribute lists.
using EipAttributeWriter = bool (*)(const void* object, uint16_t attribute, EipWriter& out);

// Serves Get_Attribute_Single and Get_Attributes_All (the attributes listed
// in all, in order) of one instance; any other service is not supported and
// any set is refused.
void eipServeAttributes(const EipCipRequest& request, const void* object, EipAttributeWriter write, const uint16_t* all,
                        size_t allCount, EipCipAnswer& answer);
