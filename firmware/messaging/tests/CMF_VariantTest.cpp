// Wire form of variants: golden bytes, round trips and ownership.
#include "messaging/CMF_Variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "messaging/CMF_VariantArray.h"
#include "WireBytes.h"

namespace lmsx {
namespace {

using test::Bytes;
using test::hexBytes;

// Checks the wire form of variants against hand-worked bytes in both directions, then counts,
// ownership and floating-point bit patterns. The builders scalar, array, text and nested make
// variants as a sender would, and kEveryTag pairs them with the expected bytes for both the
// marshalling and the reading test. Ownership differs by origin: a built variant goes to
// freeBuilt, which also frees nested children, while a received one is freed whole by a single
// deleteArray.
CMF_Variant scalar(uint16_t tag, void (*set)(CMF_VariantValue&))
{
    CMF_Variant v;
    v.tag = tag;
    set(v.value);
    return v;
}

// T has to match the element type of the tag, and callers name it because literals such as {1, -1}
// would be deduced as int. The count is in elements, not bytes. The data belongs to the caller,
// who releases it with freeBuilt.
template <typename T>
CMF_Variant array(uint16_t tag, std::initializer_list<T> elements)
{
    CMF_Variant v;
    v.tag = tag;
    v.count = static_cast<int32_t>(elements.size());
    T* data = new T[elements.size()];
    std::copy(elements.begin(), elements.end(), data);
    v.value.data = data;
    return v;
}

// The count stays 0 unless given, so a count of 3 on the wire for "abc" has to come from measuring
// the text. VT_ARRAY_I1 is built this way too: "hi" is expected to marshal with a count of 2.
CMF_Variant text(uint16_t tag, const char* s, int32_t count = 0)
{
    CMF_Variant v;
    v.tag = tag;
    v.count = count;
    v.value.str = new char[std::strlen(s) + 1];
    std::strcpy(v.value.str, s);
    return v;
}

// A nested array built by a sender: the array does not own its variants.
CMF_Variant nested(std::initializer_list<CMF_Variant> children)
{
    CMF_Variant v;
    v.tag = VT_ARRAY_VARIANT;
    v.value.array = new CMF_VariantArray;
    for (const CMF_Variant& child : children) {
        // The elements of the initializer list are gone once the call ends, so the array is given
        // heap copies, which freeBuilt deletes.
        v.value.array->Add(new CMF_Variant(child));
    }
    v.count = static_cast<int32_t>(v.value.array->GetSize());
    return v;
}

// Frees what the builders above allocated, children first.
void freeBuilt(CMF_Variant& v)
{
    if (v.tag == VT_ARRAY_VARIANT && v.value.array != nullptr) {
        // Children must go while the array can still be walked, as it holds the pointers to them.
        for (uint32_t i = 0; i < v.value.array->GetSize(); ++i) {
            freeBuilt(*v.value.array->GetVariant(i));
            delete v.value.array->GetVariant(i);
        }
    }
    v.deleteArray();
}

// Field by field, including the data a pointer leads to.
bool sameValue(const CMF_Variant& a, const CMF_Variant& b)
{
    // Counts take part, so a built string equals a received one only after its count has been
    // settled.
    if (a.tag != b.tag || a.count != b.count) {
        return false;
    }
    switch (a.tag) {
    case VT_I1:
    case VT_UI1: return a.value.u8 == b.value.u8;
    case VT_I2:
    case VT_UI2: return a.value.u16 == b.value.u16;
    case VT_I4:
    case VT_UI4: return a.value.u32 == b.value.u32;
    // Floating-point values are compared by their bits, so a NaN equals itself and -0.0 differs
    // from 0.0.
    case VT_R4: return std::memcmp(&a.value.f32, &b.value.f32, 4) == 0;
    case VT_R8: return std::memcmp(&a.value.f64, &b.value.f64, 8) == 0;
    case VT_U_LONGLONG: return a.value.u64 == b.value.u64;
    case VT_LPSTR:
    case VT_ARRAY_I1:
    // Compares count bytes and leaves the terminator out; ReadStringIsTerminated checks that one.
    case VT_ARRAY_UI1: return std::memcmp(a.value.data, b.value.data, static_cast<size_t>(a.count)) == 0;
    case VT_ARRAY_I2:
    case VT_ARRAY_UI2: return std::memcmp(a.value.data, b.value.data, 2 * static_cast<size_t>(a.count)) == 0;
    case VT_ARRAY_I4:
    case VT_ARRAY_UI4:
    case VT_ARRAY_R4: return std::memcmp(a.value.data, b.value.data, 4 * static_cast<size_t>(a.count)) == 0;
    case VT_ARRAY_R8:
    case VT_ARRAY_U_LONGLONG: return std::memcmp(a.value.data, b.value.data, 8 * static_cast<size_t>(a.count)) == 0;
    case VT_ARRAY_VARIANT: {
        const uint32_t n = a.value.array->GetSize();
        // Sizes are compared first so that the index in the loop is valid for both arrays.
        if (n != b.value.array->GetSize()) {
            return false;
        }
        for (uint32_t i = 0; i < n; ++i) {
            if (!sameValue(*a.value.array->GetVariant(i), *b.value.array->GetVariant(i))) {
                return false;
            }
        }
        return true;
    }
    // Tags without a value, such as VT_EMPTY and 7, are equal once tag and count agree.
    default: return true;
    }
}

struct WireCase {
    const char* name;
    // A function rather than a ready variant, because each test frees what it gets and needs a
    // fresh one.
    std::function<CMF_Variant()> make;
    const char* wire;
};

// One case per tag of the wire table, with hand-worked bytes.
const WireCase kEveryTag[] = {
    {"empty", [] { return CMF_Variant{}; }, "00 00"},
    {"i16", [] { return scalar(VT_I2, [](CMF_VariantValue& v) { v.i16 = -2; }); }, "00 02 FF FE"},
    {"i32", [] { return scalar(VT_I4, [](CMF_VariantValue& v) { v.i32 = 5; }); }, "00 03 00 00 00 05"},
    {"float 1.0", [] { return scalar(VT_R4, [](CMF_VariantValue& v) { v.f32 = 1.0f; }); }, "00 04 3F 80 00 00"},
    {"double 1.0", [] { return scalar(VT_R8, [](CMF_VariantValue& v) { v.f64 = 1.0; }); },
     "00 05 3F F0 00 00 00 00 00 00"},
    {"i8", [] { return scalar(VT_I1, [](CMF_VariantValue& v) { v.i8 = -1; }); }, "00 10 FF"},
    {"u8", [] { return scalar(VT_UI1, [](CMF_VariantValue& v) { v.u8 = 0xAB; }); }, "00 11 AB"},
    {"u16", [] { return scalar(VT_UI2, [](CMF_VariantValue& v) { v.u16 = 0x1234; }); }, "00 12 12 34"},
    {"u32 1234", [] { return scalar(VT_UI4, [](CMF_VariantValue& v) { v.u32 = 1234; }); }, "00 13 00 00 04 D2"},
    {"string abc", [] { return text(VT_LPSTR, "abc"); }, "00 1E 00 00 00 03 61 62 63"},
    {"u64 1:2", [] { return scalar(VT_U_LONGLONG, [](CMF_VariantValue& v) { v.u64 = {1, 2}; }); },
     "00 28 00 00 00 01 00 00 00 02"},
    {"i16 array", [] { return array<int16_t>(VT_ARRAY_I2, {1, -1}); }, "20 02 00 00 00 02 00 01 FF FF"},
    {"i32 array", [] { return array<int32_t>(VT_ARRAY_I4, {-2}); }, "20 03 00 00 00 01 FF FF FF FE"},
    {"float array", [] { return array<float>(VT_ARRAY_R4, {-2.0f, 0.5f}); },
     "20 04 00 00 00 02 C0 00 00 00 3F 00 00 00"},
    {"double array", [] { return array<double>(VT_ARRAY_R8, {-0.0}); }, "20 05 00 00 00 01 80 00 00 00 00 00 00 00"},
    {"empty nested", [] { return nested({}); }, "20 0C 00 00 00 00"},
    {"nested", [] { return nested({scalar(VT_UI2, [](CMF_VariantValue& v) { v.u16 = 7; }), text(VT_LPSTR, "x")}); },
     "20 0C 00 00 00 02 00 12 00 07 00 1E 00 00 00 01 78"},
    {"nested in nested", [] { return nested({nested({CMF_Variant{}})}); }, "20 0C 00 00 00 01 20 0C 00 00 00 01 00 00"},
    {"i8 array", [] { return text(VT_ARRAY_I1, "hi"); }, "20 10 00 00 00 02 68 69"},
    {"byte array", [] { return array<uint8_t>(VT_ARRAY_UI1, {0, 0xFF, 0x10}); }, "20 11 00 00 00 03 00 FF 10"},
    {"u16 array", [] { return array<uint16_t>(VT_ARRAY_UI2, {0xBEEF}); }, "20 12 00 00 00 01 BE EF"},
    {"u32 array", [] { return array<uint32_t>(VT_ARRAY_UI4, {1, 0xCAFEBABE}); },
     "20 13 00 00 00 02 00 00 00 01 CA FE BA BE"},
    {"u64 array", [] { return array<U_LONGLONG>(VT_ARRAY_U_LONGLONG, {{3, 4}}); },
     "20 28 00 00 00 01 00 00 00 03 00 00 00 04"},
    {"tag without value", [] {
         CMF_Variant v;
         v.tag = 7;
         return v;
     },
     "00 07"},
};

TEST(CMF_VariantWire, EveryTagMarshalsToItsBytes)
{
    for (const WireCase& c : kEveryTag) {
        SCOPED_TRACE(c.name);
        CMF_Variant v = c.make();
        const Bytes expected = hexBytes(c.wire);
        EXPECT_EQ(v.getMarshalSize(), expected.size());
        // Four extra bytes of 0xEE follow the expected size; the first of them shows whether toNet
        // wrote too far.
        Bytes out(expected.size() + 4, 0xEE);
        EXPECT_EQ(v.toNet(out.data()), expected.size());
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(expected.size())), expected);
        EXPECT_EQ(out[expected.size()], 0xEE) << "wrote past its size";
        freeBuilt(v);
    }
}

TEST(CMF_VariantWire, EveryTagReadsBackAsBuilt)
{
    for (const WireCase& c : kEveryTag) {
        SCOPED_TRACE(c.name);
        CMF_Variant built = c.make();
        built.getMarshalSize();  // settles a string's count
        const Bytes wire = hexBytes(c.wire);
        CMF_Variant read;
        // The result is the number of bytes consumed, which must be the whole wire. On a mismatch
        // the test stops before sameValue follows pointers that may not be there.
        ASSERT_EQ(read.toHost(wire.data(), static_cast<uint32_t>(wire.size())), static_cast<int32_t>(wire.size()));
        EXPECT_TRUE(sameValue(read, built));
        read.deleteArray();
        freeBuilt(built);
    }
}

// A value of a wider word cut to the tag's width, as posted integers are.
TEST(CMF_VariantWire, ScalarOfATagTakesItsWidth)
{
    const struct {
        uint16_t tag;
        const char* wire;
    } cases[] = {
        {VT_I1, "00 10 F8"},          {VT_UI1, "00 11 F8"},          {VT_I2, "00 02 FF F8"},
        {VT_UI2, "00 12 FF F8"},      {VT_I4, "00 03 FF FF FF F8"}, {VT_UI4, "00 13 FF FF FF F8"},
    };
    for (const auto& c : cases) {
        // The word is -8 in 32 bits. One-byte tags keep F8, two-byte tags FF F8, and signed and
        // unsigned tags of one width give the same bytes.
        CMF_Variant v = CMF_Variant::ofScalar(c.tag, 0xFFFFFFF8u);
        const Bytes expected = hexBytes(c.wire);
        Bytes out(expected.size(), 0);
        // Stops the test on a mismatch, because out has the expected size and a longer variant
        // would be written past its end.
        ASSERT_EQ(v.getMarshalSize(), expected.size()) << c.wire;
        v.toNet(out.data());
        EXPECT_EQ(out, expected) << c.wire;
    }
}

TEST(CMF_VariantWire, StringCountIsTakenFromTheText)
{
    CMF_Variant v = text(VT_LPSTR, "abc");
    // Two bytes of tag, four of count and three of text.
    EXPECT_EQ(v.getMarshalSize(), 9u);
    EXPECT_EQ(v.count, 3);

    CMF_Variant w = text(VT_LPSTR, "abc");
    uint8_t out[9];
    // Here toNet runs without getMarshalSize before it, so it has to settle the count itself.
    EXPECT_EQ(w.toNet(out), 9u);
    EXPECT_EQ(w.count, 3);
    freeBuilt(v);
    freeBuilt(w);
}

TEST(CMF_VariantWire, ReadStringIsTerminated)
{
    const Bytes wire = hexBytes("00 1E 00 00 00 03 61 62 63");
    CMF_Variant v;
    ASSERT_EQ(v.toHost(wire.data(), static_cast<uint32_t>(wire.size())), 9);
    EXPECT_EQ(v.count, 3);
    // The wire has no zero byte after "abc", so the terminator has to be added by the reader.
    EXPECT_STREQ(v.value.str, "abc");
    v.deleteArray();
}

TEST(CMF_VariantWire, ImagePlaceholderAnnouncesBytesItDoesNotWrite)
{
    CMF_Variant v;
    v.tag = VT_ARRAY_UI1;
    v.count = 1000;
    // The variant has a count but no data. Its size is the 6 bytes of tag and count, while toNet
    // returns 6 + 1000 = 1006 and leaves the bytes from the seventh on untouched. For such a
    // variant the result of toNet is therefore not the number of bytes written.
    EXPECT_EQ(v.getMarshalSize(), 6u);
    Bytes out(8, 0xEE);
    EXPECT_EQ(v.toNet(out.data()), 1006u);
    EXPECT_EQ(out, hexBytes("20 11 00 00 03 E8 EE EE"));
}

// Counts that do not describe the data the variant holds must not lead the
// marshaller astray.
TEST(CMF_VariantWire, InconsistentCountsMarshalWhatIsThere)
{
    struct Case {
        const char* name;
        CMF_Variant variant;
        const char* wire;
    };
    CMF_Variant negative = array<int32_t>(VT_ARRAY_I4, {1});
    negative.count = -3;
    CMF_Variant noText;
    noText.tag = VT_LPSTR;
    noText.count = 5;
    // The array holds one child while the count says 9; the wire must carry the array's own size,
    // 1.
    CMF_Variant wrongNested = nested({CMF_Variant{}});
    wrongNested.count = 9;
    const Case cases[] = {
        {"negative count", negative, "20 03 00 00 00 00"},
        {"string without data", noText, "00 1E 00 00 00 00"},
        {"nested count differs from its array", wrongNested, "20 0C 00 00 00 01 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Marshalling may change the count, so it works on a copy of the constant case.
        CMF_Variant v = c.variant;
        const Bytes expected = hexBytes(c.wire);
        EXPECT_EQ(v.getMarshalSize(), expected.size());
        Bytes out(expected.size());
        EXPECT_EQ(v.toNet(out.data()), expected.size());
        EXPECT_EQ(out, expected);
    }
    // The string without data allocated nothing, so two variants are left to free.
    freeBuilt(negative);
    freeBuilt(wrongNested);
}

TEST(CMF_VariantOwnership, DeleteArrayFreesOnlyStringsAndArrays)
{
    CMF_Variant s = text(VT_LPSTR, "abc");
    s.deleteArray();
    // The pointer is cleared when the text is freed, which is what makes the second call harmless.
    EXPECT_EQ(s.value.str, nullptr);
    s.deleteArray();  // a second call finds nothing to free

    // A scalar shares its storage with the pointers, so deleteArray must go by the tag: these bits
    // taken as an address would be freed.
    CMF_Variant n = scalar(VT_UI4, [](CMF_VariantValue& v) { v.u32 = 0xDEADBEEF; });
    n.deleteArray();
    EXPECT_EQ(n.value.u32, 0xDEADBEEFu);
}

// A nested array received from a frame owns what was read into it, so one
// deleteArray on the received variant frees the whole tree.
TEST(CMF_VariantOwnership, ReceivedNestedArrayIsFreedWhole)
{
    // Two elements: the string "x", and a nested array whose one element is a u32 array holding 9.
    // That gives allocations at three levels for one deleteArray to free.
    const Bytes wire = hexBytes("20 0C 00 00 00 02 00 1E 00 00 00 01 78 20 0C 00 00 00 01 20 13 00 00 00 01 00 00 00 09");
    CMF_Variant v;
    ASSERT_EQ(v.toHost(wire.data(), static_cast<uint32_t>(wire.size())), static_cast<int32_t>(wire.size()));
    ASSERT_EQ(v.value.array->GetSize(), 2u);
    EXPECT_STREQ(v.value.array->GetVariant(0)->value.str, "x");
    const CMF_Variant* inner = v.value.array->GetVariant(1)->value.array->GetVariant(0);
    EXPECT_EQ(inner->tag, VT_ARRAY_UI4);
    EXPECT_EQ(inner->value.u32s[0], 9u);
    v.deleteArray();  // the leak checker fails the test when anything stays behind
    EXPECT_EQ(v.value.array, nullptr);
}

TEST(CMF_VariantFloat, BitPatternsTravelBigEndian)
{
    // Includes values that a conversion through arithmetic could change: negative zero, NaN,
    // infinity and the smallest denormal, whose bits are 00000001.
    const float values[] = {1.0f, -0.0f, std::nanf(""), INFINITY, 1e-45f};
    for (float f : values) {
        uint8_t at[4];
        CMF_Variant::toNetFloat(f, at);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        EXPECT_EQ(at[0], bits >> 24);
        EXPECT_EQ(at[3], bits & 0xFF);
        const float back = CMF_Variant::toHostFloat(at);
        // Compared as bytes, since a NaN is unequal to itself and -0.0 compares equal to 0.0.
        EXPECT_EQ(std::memcmp(&back, &f, 4), 0);
    }
    uint8_t at[8];
    CMF_Variant::toNetDouble(-2.5, at);
    // -2.5 is -1.25 x 2: the sign and the biased exponent 1024 give C00, and the fraction 0.25
    // gives the 4 that follows.
    EXPECT_EQ(Bytes(at, at + 8), hexBytes("C0 04 00 00 00 00 00 00"));
    EXPECT_EQ(CMF_Variant::toHostDouble(at), -2.5);
}

}  // namespace
}  // namespace lmsx
