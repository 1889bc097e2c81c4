// The product table and its lookups.
#include "boot/modloader/ProductID.h"

#include <cstring>
#include <new>

namespace lmsx {

namespace {

// One row of the product table: the text compared in lookups and the base name of the product's
// module file. The rows stand in ProductEnum order, so row 11 must be R8 TARN because R8_TARN_ENUM
// is 11.
struct ProductNames {
    const char* text;
    const char* fileName;
};

// Indexed by ProductEnum. The lookups read these texts, not the constants'
// heap copies, so a copy that could not be made does not hide a product.
constexpr ProductNames kProducts[ProductID::INVALID_PRODUCT_ENUM] = {
    {"Vorn", "R7Vorn"},
    {"Kestrel", "Kestrel"},
    {"KestrelQuay", "KestrelQuay"},
    {"KestrelAV", "KestrelAV"},
    {"KestrelAI", "KestrelAI"},
    {"Kestrel Color", "KestrelColor"},
    {"Kestrel Color Quay", "KestrelColorQuay"},
    {"Kestrel Color 13", "KestrelColor13"},
    {"Kestrel 1.3", "Kestrel13"},
    {"Kestrel Quay 1.3", "KestrelQuay13"},
    {"R8 SONY", "R8Sony"},
    {"R8 TARN", "R8Tarn"},
    {"R8 FENN", "R8Fenn"},
    {"R8 MOOR", "R8Moor"},
    {"R8 TARN 1.3", "R8Tarn13"},
    {"R8 FENN 1.3", "R8Fenn13"},
    {"R8 MOOR 1.3", "R8Moor13"},
    {"R8 QUAY", "R8Quay"},
    {"R8 QUAY 1.3", "R8Quay13"},
    {"R8 DALE", "R8DALE"},
    {"R8 DALE 1.3", "R8DALE13"},
    {"R8 DALEQUAY", "R8DALEQUAY"},
    {"R8 DALEQUAY 1.3", "R8DALEQUAY13"},
    {"R8 Color Dale", "R8ColorDale"},
    {"R8 Color Dale Quay", "R8ColorDaleQuay"},
    {"R8 Color Dale 1.3", "R8ColorDale13"},
    {"Vorn QUIX", "VornQuix"},
    {"R8 TARN QUIX", "R8TarnQuix"},
    {"R8 TARN 1.3 QUIX", "R8Tarn13Quix"},
    {"R8 FENN QUIX", "R8FennQuix"},
    {"R8 FENN 1.3 QUIX", "R8Fenn13Quix"},
};

// Returned in place of a null pointer, so callers can build a path from the result without a
// check.
constexpr const char* kInvalidFileName = "invalid file";

// Guards both table accesses by number: 0 to 30 pass, while -1 and INVALID_PRODUCT_ENUM (31) do
// not.
bool isProduct(int value)
{
    return value >= 0 && value < ProductID::INVALID_PRODUCT_ENUM;
}

// The caller owns the returned array and must release it with delete[].
char* copyOf(const char* text)
{
    if (text == nullptr) {
        return nullptr;
    }
    // One more than the length, for the terminator: "Vorn" takes 5 bytes, and the memcpy below
    // carries the terminator along.
    const size_t size = std::strlen(text) + 1;
    // The nothrow form gives null when memory is short, so constructing a constant at load does
    // not throw; the object then simply has no text.
    char* copy = new (std::nothrow) char[size];
    if (copy != nullptr) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

}  // namespace

ProductID::ProductID(const char* text) : m_text(copyOf(text)) {}

// Copies the characters and not the pointer, since each object's destructor frees its own array. A
// source without text gives a copy without text.
ProductID::ProductID(const ProductID& other) : m_text(copyOf(other.m_text)) {}

ProductID::~ProductID()
{
    // Deleting null does nothing, so an object without text needs no check.
    delete[] m_text;
}

// True for product texts alone: group texts and null both end at INVALID_PRODUCT_ENUM and give
// false.
bool ProductID::FindProductID(const char* text)
{
    return GetEnumFromString(text) != INVALID_PRODUCT_ENUM;
}

// Walks the table from row 0 and returns the row's index as the enumeration value. "R8 TARN" gives
// 11, but "R8Tarn", its file name, and "r8 tarn" give 31.
ProductID::ProductEnum ProductID::GetEnumFromString(const char* text)
{
    if (text == nullptr) {
        return INVALID_PRODUCT_ENUM;
    }
    // Each of the 31 rows must have a text, because strcmp reads it unchecked; a new enumerator
    // before INVALID_PRODUCT_ENUM needs its row in the same place.
    for (int value = 0; value < INVALID_PRODUCT_ENUM; ++value) {
        if (std::strcmp(kProducts[value].text, text) == 0) {
            return static_cast<ProductEnum>(value);
        }
    }
    return INVALID_PRODUCT_ENUM;
}

const ProductID& ProductID::GetProductIDFromEnum(int value)
{
    // Holds addresses in ProductEnum order, which must match kProducts: entry 26 is R7_VORN_QUIX,
    // as row 26 is "Vorn QUIX". The address of a constant is valid even before that constant is
    // constructed.
    static const ProductID* const constants[INVALID_PRODUCT_ENUM] = {
        &R7_VORN, &KESTREL, &KESTREL_QUAY, &KESTREL_AV, &KESTREL_AI,
        &KESTREL_COLOR, &KESTREL_COLOR_QUAY, &KESTREL_COLOR_13, &KESTREL_13, &KESTREL_QUAY_13,
        &R8_SONY, &R8_TARN, &R8_FENN, &R8_MOOR, &R8_TARN_13,
        &R8_FENN_13, &R8_MOOR_13, &R8_QUAY, &R8_QUAY_13, &R8_DALE,
        &R8_DALE_13, &R8_DALE_QUAY, &R8_DALE_QUAY_13, &R8_COLOR_DALE, &R8_COLOR_DALE_QUAY,
        &R8_COLOR_DALE_13, &R7_VORN_QUIX, &R8_TARN_QUIX, &R8_TARN_13_QUIX, &R8_FENN_QUIX,
        &R8_FENN_13_QUIX,
    };
    // The fallback is a real product, so a caller that must tell a bad value apart has to check
    // the range itself.
    return isProduct(value) ? *constants[value] : R8_SONY;
}

const char* ProductID::GetFileNameFromEnum(int value)
{
    return isProduct(value) ? kProducts[value].fileName : kInvalidFileName;
}

// Products first, then groups: constructed in this order when the module loads.
const ProductID ProductID::R7_VORN(kProducts[R7_VORN_ENUM].text);
// kProducts is a compile-time constant, so the texts are in place before any of these constructors
// runs.
const ProductID ProductID::KESTREL(kProducts[KESTREL_ENUM].text);
const ProductID ProductID::KESTREL_QUAY(kProducts[KESTREL_QUAY_ENUM].text);
const ProductID ProductID::KESTREL_AV(kProducts[KESTREL_AV_ENUM].text);
const ProductID ProductID::KESTREL_AI(kProducts[KESTREL_AI_ENUM].text);
const ProductID ProductID::KESTREL_COLOR(kProducts[KESTREL_COLOR_ENUM].text);
const ProductID ProductID::KESTREL_COLOR_QUAY(kProducts[KESTREL_COLOR_QUAY_ENUM].text);
const ProductID ProductID::KESTREL_COLOR_13(kProducts[KESTREL_COLOR_13_ENUM].text);
const ProductID ProductID::KESTREL_13(kProducts[KESTREL_13_ENUM].text);
const ProductID ProductID::KESTREL_QUAY_13(kProducts[KESTREL_QUAY_13_ENUM].text);
const ProductID ProductID::R8_SONY(kProducts[R8_SONY_ENUM].text);
const ProductID ProductID::R8_TARN(kProducts[R8_TARN_ENUM].text);
const ProductID ProductID::R8_FENN(kProducts[R8_FENN_ENUM].text);
const ProductID ProductID::R8_MOOR(kProducts[R8_MOOR_ENUM].text);
const ProductID ProductID::R8_TARN_13(kProducts[R8_TARN_13_ENUM].text);
const ProductID ProductID::R8_FENN_13(kProducts[R8_FENN_13_ENUM].text);
const ProductID ProductID::R8_MOOR_13(kProducts[R8_MOOR_13_ENUM].text);
const ProductID ProductID::R8_QUAY(kProducts[R8_QUAY_ENUM].text);
const ProductID ProductID::R8_QUAY_13(kProducts[R8_QUAY_13_ENUM].text);
const ProductID ProductID::R8_DALE(kProducts[R8_DALE_ENUM].text);
const ProductID ProductID::R8_DALE_13(kProducts[R8_DALE_13_ENUM].text);
const ProductID ProductID::R8_DALE_QUAY(kProducts[R8_DALE_QUAY_ENUM].text);
const ProductID ProductID::R8_DALE_QUAY_13(kProducts[R8_DALE_QUAY_13_ENUM].text);
const ProductID ProductID::R8_COLOR_DALE(kProducts[R8_COLOR_DALE_ENUM].text);
const ProductID ProductID::R8_COLOR_DALE_QUAY(kProducts[R8_COLOR_DALE_QUAY_ENUM].text);
const ProductID ProductID::R8_COLOR_DALE_13(kProducts[R8_COLOR_DALE_13_ENUM].text);
const ProductID ProductID::R7_VORN_QUIX(kProducts[R7_VORN_QUIX_ENUM].text);
const ProductID ProductID::R8_TARN_QUIX(kProducts[R8_TARN_QUIX_ENUM].text);
const ProductID ProductID::R8_TARN_13_QUIX(kProducts[R8_TARN_13_QUIX_ENUM].text);
const ProductID ProductID::R8_FENN_QUIX(kProducts[R8_FENN_QUIX_ENUM].text);
const ProductID ProductID::R8_FENN_13_QUIX(kProducts[R8_FENN_13_QUIX_ENUM].text);

// Group texts are written here and not in kProducts, which is why GetEnumFromString("Unknown R8")
// gives INVALID_PRODUCT_ENUM.
const ProductID ProductID::UNKNOWN("Unknown Lumisight");
const ProductID ProductID::R8_LOW_RES("R8 128x100");
const ProductID ProductID::R8_VGA("R8 640x480");
const ProductID ProductID::R8_HIGH_RES("R8 1.3");
const ProductID ProductID::R8("Unknown R8");
const ProductID ProductID::KESTREL_GROUP("Unknown Kestrel");

}  // namespace lmsx
