#pragma once
// The products a sensor can be: each named by its enumeration value, its
// product text (what the sensor reports and the updater compares) and its
// product file name (the base name of its product module on flash). Texts
// and file names are compared exactly. Plain C++: the updater compiles it too.
namespace lmsx {

class ProductID {
public:
    enum ProductEnum : int {
        R7_VORN_ENUM = 0,
        KESTREL_ENUM = 1,
        KESTREL_QUAY_ENUM = 2,
        KESTREL_AV_ENUM = 3,
        KESTREL_AI_ENUM = 4,
        KESTREL_COLOR_ENUM = 5,
        KESTREL_COLOR_QUAY_ENUM = 6,
        KESTREL_COLOR_13_ENUM = 7,
        KESTREL_13_ENUM = 8,
        KESTREL_QUAY_13_ENUM = 9,
        R8_SONY_ENUM = 10,
        R8_TARN_ENUM = 11,
        R8_FENN_ENUM = 12,
        R8_MOOR_ENUM = 13,
        R8_TARN_13_ENUM = 14,
        R8_FENN_13_ENUM = 15,
        R8_MOOR_13_ENUM = 16,
        R8_QUAY_ENUM = 17,
        R8_QUAY_13_ENUM = 18,
        R8_DALE_ENUM = 19,
        R8_DALE_13_ENUM = 20,
        R8_DALE_QUAY_ENUM = 21,
        R8_DALE_QUAY_13_ENUM = 22,
        R8_COLOR_DALE_ENUM = 23,
        R8_COLOR_DALE_QUAY_ENUM = 24,
        R8_COLOR_DALE_13_ENUM = 25,
        R7_VORN_QUIX_ENUM = 26,
        R8_TARN_QUIX_ENUM = 27,
        R8_TARN_13_QUIX_ENUM = 28,
        R8_FENN_QUIX_ENUM = 29,
        R8_FENN_13_QUIX_ENUM = 30,
        INVALID_PRODUCT_ENUM = 31,
    };

    // A heap copy of text; none for null (or when the copy cannot be made).
    explicit ProductID(const char* text);
    ProductID(const ProductID& other);
    ProductID& operator=(const ProductID& other) = delete;
    ~ProductID();

    // The product text; null when none.
    operator const char*() const { return m_text; }

    static bool FindProductID(const char* text);
    // INVALID_PRODUCT_ENUM when text is no product text (group texts are not).
    static ProductEnum GetEnumFromString(const char* text);
    // R8_SONY for a value outside 0 to 30.
    static const ProductID& GetProductIDFromEnum(int value);
    // "invalid file" for a value outside 0 to 30.
    static const char* GetFileNameFromEnum(int value);

    static const ProductID R7_VORN;
    static const ProductID KESTREL;
    static const ProductID KESTREL_QUAY;
    static const ProductID KESTREL_AV;
    static const ProductID KESTREL_AI;
    static const ProductID KESTREL_COLOR;
    static const ProductID KESTREL_COLOR_QUAY;
    static const ProductID KESTREL_COLOR_13;
    static const ProductID KESTREL_13;
    static const ProductID KESTREL_QUAY_13;
    static const ProductID R8_SONY;
    static const ProductID R8_TARN;
    static const ProductID R8_FENN;
    static const ProductID R8_MOOR;
    static const ProductID R8_TARN_13;
    static const ProductID R8_FENN_13;
    static const ProductID R8_MOOR_13;
    static const ProductID R8_QUAY;
    static const ProductID R8_QUAY_13;
    static const ProductID R8_DALE;
    static const ProductID R8_DALE_13;
    static const ProductID R8_DALE_QUAY;
    static const ProductID R8_DALE_QUAY_13;
    static const ProductID R8_COLOR_DALE;
    static const ProductID R8_COLOR_DALE_QUAY;
    static const ProductID R8_COLOR_DALE_13;
    static const ProductID R7_VORN_QUIX;
    static const ProductID R8_TARN_QUIX;
    static const ProductID R8_TARN_13_QUIX;
    static const ProductID R8_FENN_QUIX;
    static const ProductID R8_FENN_13_QUIX;
    // Product groups: a text, but no enumeration value or file name.
    static const ProductID UNKNOWN;
    static const ProductID R8_LOW_RES;
    static const ProductID R8_VGA;
    static const ProductID R8_HIGH_RES;
    static const ProductID R8;
    static const ProductID KESTREL_GROUP;

private:
    char* m_text;
};

}  // namespace lmsx
