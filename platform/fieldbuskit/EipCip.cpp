/*
 * Turns raw request bytes into a service, a logical path and a data range, and turns an object's
 * answer back into bytes. eipParseCipRequest() comes first, an object then fills an EipCipAnswer,
 * directly or through eipServeAttributes(), and eipWriteCipAnswer() frames the result.
 */
#include "fieldbuskit/EipCip.h"

namespace {

// Logical segment types (bits 2 to 4 of the segment byte).
constexpr uint8_t kLogicalClass = 0x20;
constexpr uint8_t kLogicalInstance = 0x24;
constexpr uint8_t kLogicalAttribute = 0x30;

// A repeated segment kind replaces the earlier value; a kind other than these three fails the
// whole path.
bool parsePath(EipReader path, EipCipPath& out)
{
    while (path.remaining() > 0) {
        const uint8_t segment = path.u8();
        uint16_t value = 0;
        if (!eipReadLogicalValue(path, segment, value)) {
            return false;
        }
        switch (segment & 0xFC) {
        case kLogicalClass:
            out.classId = value;
            out.hasClass = true;
            break;
        case kLogicalInstance:
            out.instance = value;
            out.hasInstance = true;
            break;
        case kLogicalAttribute:
            out.attribute = value;
            out.hasAttribute = true;
            break;
        default: return false;
        }
    }
    return true;
}

}  // namespace

bool eipReadLogicalValue(EipReader& in, uint8_t segment, uint16_t& value)
{
    // The low two bits give the format: 24 70 reads as 112, and 25 00 70 00 skips the pad byte and
    // reads as 112 too.
    if ((segment & 0x03) == 0) {
        value = in.u8();
    } else if ((segment & 0x03) == 1) {
        in.skip(1);
        value = in.u16();
    } else {
        return false;
    }
    return in.good();
}

bool eipParseCipRequest(const uint8_t* bytes, size_t size, EipCipRequest& request, uint8_t& status)
{
    EipReader reader(bytes, size);
    request.service = reader.u8();
    const size_t pathSize = size_t(reader.u8()) * 2;
    const uint8_t* path = reader.bytes(pathSize);
    if (!reader.good()) {
        // Under two bytes even the service and path size are incomplete; otherwise the announced
        // path runs past the end.
        status = size < 2 ? kCipNotEnoughData : kCipPathSizeInvalid;
        return false;
    }
    if (!parsePath(EipReader(path, pathSize), request.path) || !request.path.hasClass) {
        status = kCipPathSegmentError;
        return false;
    }
    request.data = reader.here();
    request.dataSize = reader.remaining();
    return true;
}

void eipWriteCipAnswer(uint8_t service, const EipCipAnswer& answer, EipWriter& out)
{
    // The top bit marks a reply: service 0x0E is answered as 0x8E.
    out.u8(static_cast<uint8_t>(service | 0x80));
    out.u8(0);
    out.u8(answer.status);
    out.u8(answer.extendedSize);
    for (uint8_t i = 0; i < answer.extendedSize; ++i) {
        out.u16(answer.extended[i]);
    }
    out.bytes(answer.buffer, answer.data.size());
}

void eipServeAttributes(const EipCipRequest& request, const void* object, EipAttributeWriter write, const uint16_t* all,
                        size_t allCount, EipCipAnswer& answer)
{
    switch (request.service) {
    case kCipGetAttributesAll:
        for (size_t i = 0; i < allCount; ++i) {
            write(object, all[i], answer.data);
        }
        return;
    case kCipGetAttributeSingle:
        if (!request.path.hasAttribute || !write(object, request.path.attribute, answer.data)) {
            answer.fail(kCipAttributeNotSupported);
        }
        return;
    case kCipSetAttributeSingle:
        // The writer runs only to learn whether the attribute exists; clearData() then drops the
        // value it wrote, so the refusal carries no data.
        answer.fail(request.path.hasAttribute && write(object, request.path.attribute, answer.data)
                        ? kCipAttributeNotSettable
                        : kCipAttributeNotSupported);
        answer.clearData();
        return;
    default: answer.fail(kCipServiceNotSupported);
    }
}
