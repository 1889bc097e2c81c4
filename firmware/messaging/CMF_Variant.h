#pragma once
// CMF_Variant: the tagged value every message carries, and its big-endian
// wire form (2-byte tag first).
#include <cstdint>

namespace lmsx {

class CMF_VariantArray;

// The 64-bit unsigned value of tag 40: two 32-bit words, high word first.
struct U_LONGLONG {
    uint32_t high = 0;
    uint32_t low = 0;
    friend bool operator==(const U_LONGLONG&, const U_LONGLONG&) = default;
};

// Type tags (OLE VARTYPE numbering; VT_ARRAY | tag is an array of that type).
// The tag field is a plain 16-bit number: tags outside this list are carried
// as a bare tag.
enum CMF_VariantTag : uint16_t {
    VT_EMPTY = 0,
    VT_I2 = 2,            // int16_t
    VT_I4 = 3,            // int32_t
    VT_R4 = 4,            // float
    VT_R8 = 5,            // double
    VT_I1 = 16,           // int8_t
    VT_UI1 = 17,          // uint8_t
    VT_UI2 = 18,          // uint16_t
    VT_UI4 = 19,          // uint32_t
    VT_LPSTR = 30,        // char*, count characters (0: zero-terminated)
    VT_U_LONGLONG = 40,   // U_LONGLONG
    VT_ARRAY = 0x2000,
    VT_ARRAY_I2 = 0x2002,       // int16_t[count]
    VT_ARRAY_I4 = 0x2003,       // int32_t[count]
    VT_ARRAY_R4 = 0x2004,       // float[count]
    VT_ARRAY_R8 = 0x2005,       // double[count]
    VT_ARRAY_VARIANT = 0x200C,  // CMF_VariantArray*, count variants
    VT_ARRAY_I1 = 0x2010,       // char[count], handled like a string
    VT_ARRAY_UI1 = 0x2011,      // uint8_t[count]; a null pointer is the image placeholder
    VT_ARRAY_UI2 = 0x2012,      // uint16_t[count]
    VT_ARRAY_UI4 = 0x2013,      // uint32_t[count]
    VT_ARRAY_U_LONGLONG = 0x2028,  // U_LONGLONG[count]
};

// The 8-byte value field: a scalar starts at its first byte; strings and
// arrays are a pointer to their data.
union CMF_VariantValue {
    uint64_t raw;  // all eight bytes, for clearing
    int8_t i8;
    uint8_t u8;
    int16_t i16;
    uint16_t u16;
    int32_t i32;
    uint32_t u32;
    float f32;
    double f64;
    U_LONGLONG u64;
    void* data;
    char* str;       // VT_LPSTR, VT_ARRAY_I1
    uint8_t* bytes;  // VT_ARRAY_UI1
    int16_t* i16s;
    uint16_t* u16s;
    int32_t* i32s;
    uint32_t* u32s;
    float* f32s;
    double* f64s;
    U_LONGLONG* u64s;
    CMF_VariantArray* array;  // VT_ARRAY_VARIANT
};

// A tagged value. Users set tag, count and value field by field; a default
// variant is empty (tag 0, count 0, no data). Copying a variant copies these
// fields only, never the data they point at.
//
// Ownership: string and array data are allocated with new[] of the element
// type of the tag (char for VT_LPSTR and VT_ARRAY_I1, a CMF_VariantArray
// object for VT_ARRAY_VARIANT) and freed by whoever owns the message with
// deleteArray().
struct CMF_Variant {
    // Nested arrays deeper than this are refused when read from a frame.
    static constexpr int kMaxNesting = 16;
    // toHost's result for input that is refused.
    static constexpr int32_t kRefused = -1;

    uint16_t tag = VT_EMPTY;
    // Elements of an array, characters of a string (0: take the length of the
    // zero-terminated data when marshalling). A negative count marshals as 0.
    int32_t count = 0;
    CMF_VariantValue value{};

    // Bytes of the wire form. For VT_LPSTR and VT_ARRAY_I1 with count 0 it
    // first stores the string length into count. An image placeholder counts
    // 6. A size beyond 32 bits reads UINT32_MAX.
    uint32_t getMarshalSize();

    // Writes the wire form at buffer, which holds getMarshalSize() bytes.
    // Returns the bytes it accounts for: an image placeholder of count n
    // writes 6 bytes and returns n + 6.
    uint32_t toNet(uint8_t* buffer);

    // Reads one variant from the first `size` bytes of buffer into this
    // object, allocating its data; the previous contents are overwritten, not
    // freed. Returns the bytes consumed, or kRefused when a count, length or
    // nesting depth does not fit the bytes that remain or a nested allocation
    // fails; a refused variant is left empty and holds no allocation. When a
    // string or element array cannot be allocated, its bytes are skipped and
    // its pointer stays null.
    int32_t toHost(const uint8_t* buffer, uint32_t size);

    // For VT_LPSTR and every tag with VT_ARRAY: frees the data (a nested
    // CMF_VariantArray loses its table, not the variants in it) and sets the
    // pointer to null. Does nothing for other tags.
    void deleteArray();

    // The elements of an array of `arrayTag` holding at least `minCount` of
    // them, or null (another tag, too few, no data).
    template <class T>
    const T* elementsOf(uint16_t arrayTag, int32_t minCount) const
    {
        if (tag != arrayTag || count < minCount || value.data == nullptr) {
            return nullptr;
        }
        return static_cast<const T*>(value.data);
    }

    // Variants of one scalar, and a new[] array of 32-bit unsigned values
    // copied from `values` (owned by whoever receives the variant).
    static CMF_Variant ofU16(uint16_t v);
    static CMF_Variant ofU32(uint32_t v);
    static CMF_Variant ofI32(int32_t v);
    static CMF_Variant ofU32Array(const uint32_t* values, int32_t count);
    // One integer of an 8-, 16- or 32-bit integer tag, cut to the tag's width.
    static CMF_Variant ofScalar(uint16_t tag, uint32_t value);

    static void toNetFloat(float value, uint8_t* at);
    static float toHostFloat(const uint8_t* at);
    static void toNetDouble(double value, uint8_t* at);
    static double toHostDouble(const uint8_t* at);

private:
    friend class CMF_VariantArray;
    uint64_t wireSize();
    uint8_t* writeTo(uint8_t* at, uint64_t& accounted);
    int32_t readFrom(const uint8_t* buffer, uint32_t size, int depth);
};

}  // namespace lmsx
