// Wire form of variants: tag, then the value; every number big-endian.
#include "messaging/CMF_Variant.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

#include "messaging/ByteOrder.h"
#include "messaging/CMF_VariantArray.h"

namespace lmsx {

namespace {

// How a tag's value travels after the tag.
enum class Kind {
    Bare,      // nothing
    Scalar,    // widthOf(tag) bytes
    String,    // count, then count characters
    Elements,  // count, then count elements of widthOf(tag) bytes
    Bytes,     // count, then count bytes, or nothing for the image placeholder
    Nested,    // count, then count variants
};

// Clamps where a plain cast would cut: 4294967301 bytes would become 5.
uint32_t saturate32(uint64_t size)
{
    return size > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                       : static_cast<uint32_t>(size);
}

// Elements or characters the variant really marshals: a negative count, or
// data that are not there, marshal none.
uint32_t marshalCount(const CMF_Variant& v)
{
    if (v.count <= 0 || v.value.data == nullptr) {
        return 0;
    }
    return static_cast<uint32_t>(v.count);
}

// Writes element i of an array of Kind::Elements; i must be below the count. Signed values keep
// their bit pattern, so -2 in a VT_ARRAY_I2 goes out as FF FE.
void putElement(uint8_t* at, const CMF_Variant& v, uint32_t i)
{
    switch (v.tag) {
    case VT_ARRAY_I2: storeBE16(at, static_cast<uint16_t>(v.value.i16s[i])); break;
    case VT_ARRAY_UI2: storeBE16(at, v.value.u16s[i]); break;
    case VT_ARRAY_I4: storeBE32(at, static_cast<uint32_t>(v.value.i32s[i])); break;
    case VT_ARRAY_UI4: storeBE32(at, v.value.u32s[i]); break;
    case VT_ARRAY_R4: CMF_Variant::toNetFloat(v.value.f32s[i], at); break;
    case VT_ARRAY_R8: CMF_Variant::toNetDouble(v.value.f64s[i], at); break;
    case VT_ARRAY_U_LONGLONG:
        storeBE32(at, v.value.u64s[i].high);
        storeBE32(at + 4, v.value.u64s[i].low);
        break;
    default: break;
    }
}

// Reverse of putElement. It switches on v.tag, so readFrom sets the tag and the storage before
// calling it.
void getElement(const uint8_t* at, CMF_Variant& v, uint32_t i)
{
    switch (v.tag) {
    case VT_ARRAY_I2: v.value.i16s[i] = static_cast<int16_t>(loadBE16(at)); break;
    case VT_ARRAY_UI2: v.value.u16s[i] = loadBE16(at); break;
    case VT_ARRAY_I4: v.value.i32s[i] = static_cast<int32_t>(loadBE32(at)); break;
    case VT_ARRAY_UI4: v.value.u32s[i] = loadBE32(at); break;
    case VT_ARRAY_R4: v.value.f32s[i] = CMF_Variant::toHostFloat(at); break;
    case VT_ARRAY_R8: v.value.f64s[i] = CMF_Variant::toHostDouble(at); break;
    case VT_ARRAY_U_LONGLONG: v.value.u64s[i] = U_LONGLONG{loadBE32(at), loadBE32(at + 4)}; break;
    default: break;
    }
}

// Allocates the element storage of an array tag, null when memory is short.
void* allocateElements(uint16_t tag, uint32_t n)
{
    // Each array is created with the element type that deleteArray later uses, because new[] and
    // delete[] must agree on it.
    switch (tag) {
    case VT_ARRAY_I2: return new (std::nothrow) int16_t[n];
    case VT_ARRAY_UI2: return new (std::nothrow) uint16_t[n];
    case VT_ARRAY_I4: return new (std::nothrow) int32_t[n];
    case VT_ARRAY_UI4: return new (std::nothrow) uint32_t[n];
    case VT_ARRAY_R4: return new (std::nothrow) float[n];
    case VT_ARRAY_R8: return new (std::nothrow) double[n];
    case VT_ARRAY_U_LONGLONG: return new (std::nothrow) U_LONGLONG[n];
    case VT_ARRAY_UI1: return new (std::nothrow) uint8_t[n];
    default: return nullptr;
    }
}

// Writes exactly widthOf(tag) bytes, the number wireSize has counted for the scalar.
void writeScalar(uint8_t* at, const CMF_Variant& v)
{
    switch (v.tag) {
    case VT_I1: at[0] = static_cast<uint8_t>(v.value.i8); break;
    case VT_UI1: at[0] = v.value.u8; break;
    case VT_I2: storeBE16(at, static_cast<uint16_t>(v.value.i16)); break;
    case VT_UI2: storeBE16(at, v.value.u16); break;
    case VT_I4: storeBE32(at, static_cast<uint32_t>(v.value.i32)); break;
    case VT_UI4: storeBE32(at, v.value.u32); break;
    case VT_R4: CMF_Variant::toNetFloat(v.value.f32, at); break;
    case VT_R8: CMF_Variant::toNetDouble(v.value.f64, at); break;
    case VT_U_LONGLONG:
        storeBE32(at, v.value.u64.high);
        storeBE32(at + 4, v.value.u64.low);
        break;
    default: break;
    }
}

// The caller must have set v.tag and checked that widthOf(v.tag) bytes are there.
void readScalar(const uint8_t* at, CMF_Variant& v)
{
    switch (v.tag) {
    case VT_I1: v.value.i8 = static_cast<int8_t>(at[0]); break;
    case VT_UI1: v.value.u8 = at[0]; break;
    case VT_I2: v.value.i16 = static_cast<int16_t>(loadBE16(at)); break;
    case VT_UI2: v.value.u16 = loadBE16(at); break;
    case VT_I4: v.value.i32 = static_cast<int32_t>(loadBE32(at)); break;
    case VT_UI4: v.value.u32 = loadBE32(at); break;
    case VT_R4: v.value.f32 = CMF_Variant::toHostFloat(at); break;
    case VT_R8: v.value.f64 = CMF_Variant::toHostDouble(at); break;
    case VT_U_LONGLONG: v.value.u64 = U_LONGLONG{loadBE32(at), loadBE32(at + 4)}; break;
    default: break;
    }
}

// Chooses the layout for wireSize, writeTo and readFrom alike, which keeps sizing, writing and
// reading in step. A new tag that carries a value needs a case here, in widthOf and in the
// switches that move, allocate or free its data; without one here it travels as its 2 tag bytes
// only.
Kind kindOf(uint16_t tag)
{
    switch (tag) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_R4:
    case VT_R8:
    case VT_U_LONGLONG: return Kind::Scalar;
    case VT_LPSTR:
    case VT_ARRAY_I1: return Kind::String;
    case VT_ARRAY_I2:
    case VT_ARRAY_UI2:
    case VT_ARRAY_I4:
    case VT_ARRAY_UI4:
    case VT_ARRAY_R4:
    case VT_ARRAY_R8:
    case VT_ARRAY_U_LONGLONG: return Kind::Elements;
    case VT_ARRAY_UI1: return Kind::Bytes;
    case VT_ARRAY_VARIANT: return Kind::Nested;
    default: return Kind::Bare;
    }
}

// Bytes of one scalar, element or character on the wire. VT_ARRAY_VARIANT gives 0, so readFrom
// must finish nested arrays before it divides by the width.
uint32_t widthOf(uint16_t tag)
{
    switch (tag) {
    case VT_I1:
    case VT_UI1:
    case VT_ARRAY_I1:
    case VT_ARRAY_UI1:
    case VT_LPSTR: return 1;
    case VT_I2:
    case VT_UI2:
    case VT_ARRAY_I2:
    case VT_ARRAY_UI2: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
    case VT_ARRAY_I4:
    case VT_ARRAY_UI4:
    case VT_ARRAY_R4: return 4;
    case VT_R8:
    case VT_U_LONGLONG:
    case VT_ARRAY_R8:
    case VT_ARRAY_U_LONGLONG: return 8;
    default: return 0;
    }
}

}  // namespace

// Counts in 64 bits the bytes writeTo will write: 2 for the tag, 4 for a count if there is one,
// then the data. A VT_ARRAY_I4 of 3 elements takes 2 + 4 + 3 * 4 = 18.
uint64_t CMF_Variant::wireSize()
{
    switch (kindOf(tag)) {
    case Kind::Scalar: return 2 + widthOf(tag);
    case Kind::String:
        // Count 0 with data present means zero-terminated text, so the length is measured and
        // kept: "abc" sets count to 3 and gives 9 bytes. The cap is there because count is signed.
        if (count == 0 && value.str != nullptr) {
            count = static_cast<int32_t>(std::min<size_t>(std::strlen(value.str), std::numeric_limits<int32_t>::max()));
        }
        return 6 + uint64_t{marshalCount(*this)};
    case Kind::Elements: return 6 + uint64_t{marshalCount(*this)} * widthOf(tag);
    case Kind::Bytes: return 6 + uint64_t{marshalCount(*this)};
    // Sized from the array object and not from count, as writeTo also takes the number of variants
    // from the object.
    case Kind::Nested: return 6 + (value.array != nullptr ? value.array->wireSize() : 0);
    case Kind::Bare: break;
    }
    return 2;
}

uint32_t CMF_Variant::getMarshalSize() { return saturate32(wireSize()); }

// Returns the position behind the bytes written and adds to accounted what the variant stands for.
// The caller's buffer must hold wireSize() bytes.
uint8_t* CMF_Variant::writeTo(uint8_t* at, uint64_t& accounted)
{
    const uint64_t written = wireSize();  // also settles a string's count
    storeBE16(at, tag);
    uint8_t* cursor = at + 2;
    switch (kindOf(tag)) {
    case Kind::Scalar: writeScalar(cursor, *this); break;
    case Kind::String:
    case Kind::Bytes: {
        const uint32_t n = marshalCount(*this);
        // marshalCount gives 0 for a placeholder, so the raw count is tested before the normal
        // path, which would send 0 and lose the image size.
        if (tag == VT_ARRAY_UI1 && value.bytes == nullptr && count > 0) {
            // Image placeholder: the pixels follow the frame from elsewhere.
            storeBE32(cursor, static_cast<uint32_t>(count));
            accounted += 6 + uint64_t(static_cast<uint32_t>(count));
            return cursor + 4;
        }
        storeBE32(cursor, n);
        if (n != 0) {
            std::memcpy(cursor + 4, value.data, n);
        }
        break;
    }
    case Kind::Elements: {
        const uint32_t n = marshalCount(*this);
        const uint32_t width = widthOf(tag);
        storeBE32(cursor, n);
        for (uint32_t i = 0; i < n; ++i) {
            // The index is widened first; with 8-byte elements a 32-bit offset would wrap to 0 at
            // i = 536870912.
            putElement(cursor + 4 + uint64_t{i} * width, *this, i);
        }
        break;
    }
    case Kind::Nested: {
        // The count written is the number of variants that follow, whatever
        // the builder left in count, so that the frame stays readable.
        const uint32_t n = value.array != nullptr ? value.array->GetSize() : 0;
        storeBE32(cursor, n);
        // Kept apart from written, so that what the nested variants account for does not shift the
        // write position.
        uint64_t inner = 0;
        if (value.array != nullptr) {
            value.array->writeTo(cursor + 4, inner);
        }
        accounted += 6 + inner;
        // written - 6 is the size of the nested variants alone, so this equals at + written.
        return cursor + 4 + (written - 6);
    }
    case Kind::Bare: break;
    }
    accounted += written;
    return at + written;
}

uint32_t CMF_Variant::toNet(uint8_t* buffer)
{
    uint64_t accounted = 0;
    // The end position is dropped; appendVariant moves its cursor by getMarshalSize() instead.
    writeTo(buffer, accounted);
    return saturate32(accounted);
}

int32_t CMF_Variant::toHost(const uint8_t* buffer, uint32_t size)
{
    // The bytes consumed are returned as int32_t with -1 for refusal, so input beyond 2147483647
    // bytes is not looked at.
    const uint32_t limit = std::min<uint32_t>(size, std::numeric_limits<int32_t>::max());
    return readFrom(buffer, limit, 0);
}

// Tests each length against the bytes that remain before using it, and fills in the variant only
// after the tests for its kind have passed, so a refusal leaves it in the empty state set first.
// depth is the number of arrays around this variant, 0 when called from toHost.
int32_t CMF_Variant::readFrom(const uint8_t* buffer, uint32_t size, int depth)
{
    *this = CMF_Variant{};
    if (buffer == nullptr || size < 2) {
        return kRefused;
    }
    const uint16_t readTag = loadBE16(buffer);
    const uint8_t* at = buffer + 2;
    const uint32_t remaining = size - 2;
    const Kind kind = kindOf(readTag);
    // A bare tag has no length to go by, so just its 2 bytes are consumed and the tag is kept.
    if (kind == Kind::Bare) {
        tag = readTag;
        return 2;
    }
    const uint32_t width = widthOf(readTag);
    if (kind == Kind::Scalar) {
        if (remaining < width) {
            return kRefused;
        }
        // Set before readScalar, which picks the union member by it.
        tag = readTag;
        readScalar(at, *this);
        return static_cast<int32_t>(2 + width);
    }
    if (remaining < 4) {
        return kRefused;
    }
    const uint32_t n = loadBE32(at);
    at += 4;
    const uint32_t available = remaining - 4;

    if (kind == Kind::Nested) {
        // Every nested variant takes at least its 2 tag bytes.
        if (depth >= kMaxNesting || n > available / 2) {
            return kRefused;
        }
        auto* nested = new (std::nothrow) CMF_VariantArray;
        if (nested == nullptr) {
            return kRefused;
        }
        // Set before the read, so the flag already holds if a failed read deletes the array below.
        nested->m_ownsVariants = true;
        // The bound on n above keeps the cast from going negative. With depth counted from 0,
        // arrays may be nested 16 deep and a 17th is refused, which limits the recursion.
        const int32_t used = nested->readFrom(at, available, static_cast<int32_t>(n), depth + 1);
        if (used < 0) {
            delete nested;
            return kRefused;
        }
        tag = readTag;
        count = static_cast<int32_t>(n);
        value.array = nested;
        return static_cast<int32_t>(6 + static_cast<uint32_t>(used));
    }

    // Strings and element arrays: the whole value must be in the frame.
    if (n > available / width) {
        return kRefused;
    }
    // Cannot wrap, because n was compared with available / width. Testing the product instead
    // would let n = 536870912 with width 8 through, as it wraps to 0.
    const uint32_t bytes = n * width;
    tag = readTag;
    count = static_cast<int32_t>(n);
    if (kind == Kind::String) {
        // The extra byte holds a terminator that is not on the wire. Even an empty string gets
        // one, so wireSize can run strlen on it when count is 0. Widening n first keeps the + 1
        // from wrapping.
        char* text = new (std::nothrow) char[size_t{n} + 1];
        if (text != nullptr) {
            std::memcpy(text, at, n);
            text[n] = '\0';
        }
        value.str = text;
    } else if (n != 0) {
        // An empty array never gets here: it keeps a null pointer and, with count 0, is marshalled
        // as an empty array and not as a placeholder.
        value.data = allocateElements(readTag, n);
        // Single bytes have no byte order and are copied in one go; wider elements are converted
        // one at a time.
        if (value.data != nullptr && kind == Kind::Bytes) {
            std::memcpy(value.bytes, at, n);
        } else if (value.data != nullptr) {
            for (uint32_t i = 0; i < n; ++i) {
                getElement(at + uint64_t{i} * width, *this, i);
            }
        }
    }
    // The data count as consumed even when no storage was found, so that whatever follows is read
    // from the right offset. Three VT_ARRAY_UI2 elements give 6 + 6 = 12.
    return static_cast<int32_t>(6 + bytes);
}

CMF_Variant CMF_Variant::ofU16(uint16_t v)
{
    CMF_Variant variant;
    variant.tag = VT_UI2;
    variant.value.u16 = v;
    return variant;
}

CMF_Variant CMF_Variant::ofU32(uint32_t v)
{
    CMF_Variant variant;
    variant.tag = VT_UI4;
    variant.value.u32 = v;
    return variant;
}

CMF_Variant CMF_Variant::ofI32(int32_t v)
{
    CMF_Variant variant;
    variant.tag = VT_I4;
    variant.value.i32 = v;
    return variant;
}

// Signed tags are stored through the unsigned member of the same width, which holds the same bits:
// VT_I2 with 0xFFFE reads back as -2. Higher bits are dropped, so 70000 as VT_UI2 becomes 4464.
CMF_Variant CMF_Variant::ofScalar(uint16_t tag, uint32_t value)
{
    CMF_Variant variant;
    variant.tag = tag;
    switch (tag) {
    case VT_I1:
    case VT_UI1:
        variant.value.u8 = static_cast<uint8_t>(value);
        break;
    case VT_I2:
    case VT_UI2:
        variant.value.u16 = static_cast<uint16_t>(value);
        break;
    default:
        variant.value.u32 = value;
        break;
    }
    return variant;
}

CMF_Variant CMF_Variant::ofU32Array(const uint32_t* values, int32_t count)
{
    CMF_Variant variant;
    variant.tag = VT_ARRAY_UI4;
    variant.count = count;
    // count must not be negative, as the cast would make it a huge size. Unlike the allocations in
    // readFrom, this one throws when memory is short. The receiver frees it with deleteArray.
    variant.value.u32s = new uint32_t[static_cast<size_t>(count)];
    std::copy(values, values + count, variant.value.u32s);
    return variant;
}

void CMF_Variant::deleteArray()
{
    // Other tags keep a number in the union, which must not be taken for a pointer. VT_LPSTR is
    // named separately because it lacks the VT_ARRAY bit.
    if ((tag & VT_ARRAY) == 0 && tag != VT_LPSTR) {
        return;
    }
    switch (tag) {
    case VT_LPSTR:
    case VT_ARRAY_I1: delete[] value.str; break;
    case VT_ARRAY_I2: delete[] value.i16s; break;
    case VT_ARRAY_UI2: delete[] value.u16s; break;
    case VT_ARRAY_I4: delete[] value.i32s; break;
    case VT_ARRAY_UI4: delete[] value.u32s; break;
    case VT_ARRAY_R4: delete[] value.f32s; break;
    case VT_ARRAY_R8: delete[] value.f64s; break;
    case VT_ARRAY_U_LONGLONG: delete[] value.u64s; break;
    case VT_ARRAY_VARIANT: delete value.array; break;
    default: delete[] value.bytes; break;  // other array tags hold uint8_t[]
    }
    // A second call then deletes null, which does nothing, but other shallow copies still hold the
    // old pointer. tag and count stay, so a freed VT_ARRAY_UI1 with a positive count now has the
    // form of an image placeholder.
    value.raw = 0;
}

// Sends the bit pattern, not a converted number: 1.0f goes out as 3F 80 00 00.
void CMF_Variant::toNetFloat(float value, uint8_t* at) { storeBE32(at, std::bit_cast<uint32_t>(value)); }

float CMF_Variant::toHostFloat(const uint8_t* at) { return std::bit_cast<float>(loadBE32(at)); }

void CMF_Variant::toNetDouble(double value, uint8_t* at)
{
    const auto bits = std::bit_cast<uint64_t>(value);
    // High word first, so the 8 bytes form one big-endian number: 1.0 starts with 3F F0.
    storeBE32(at, static_cast<uint32_t>(bits >> 32));
    storeBE32(at + 4, static_cast<uint32_t>(bits));
}

double CMF_Variant::toHostDouble(const uint8_t* at)
{
    // The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return std::bit_cast<double>((uint64_t{loadBE32(at)} << 32) | loadBE32(at + 4));
}

}  // namespace lmsx
