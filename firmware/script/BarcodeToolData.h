#pragma once
// One symbol read by the barcode tool, as the script writers and the result
// output see it: the barcode tool derives one class per code family from it
// and overrides what that family provides. Every measure and grade that a
// class does not provide answers -1.0.
// Plain C++: the updater compiles it too.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lmsx {

enum TY_BARCODE_TYPE : int32_t {
    BARCODE_UNKNOWN = 0,
    BARCODE_ANY = 1,
    BARCODE_DATAMATRIX = 2,
    BARCODE_PDF417 = 3,
    BARCODE_LINEAR = 4,
};

// 0 read, 1..16 the decoder's failures, 17 unknown (not set), 18 no symbol.
enum TY_READ_STATUS : int32_t { READ_OK = 0, READ_UNKNOWN = 17, READ_NO_SYMBOL_FOUND = 18 };

// 0 unknown .. 13 Pharmacode, the symbologies the tool reads.
enum TY_SYMBOL_TYPE : int32_t { SYMBOL_UNKNOWN = 0, SYMBOL_PHARMACODE = 13 };

// The four corner points of a symbol, each x then y, image pixels.
struct TY_BARCODE_COORDINATES {
    float xy[8] = {};
};

// The two dimensions of a two-dimensional symbol in stored order; -1 when none.
struct TY_BARCODE_2D_DIMENSION {
    int32_t rows = -1;
    int32_t columns = -1;
};

class BarcodeToolData {
public:
    virtual ~BarcodeToolData() = default;

    virtual TY_BARCODE_TYPE get_barcode_type() const = 0;
    // Copies the decoded data as a zero-terminated text, cut to size - 1
    // bytes; returns the bytes copied (0 for size 0).
    virtual size_t get_ascii_barcode_data(unsigned char* buffer, size_t size) const = 0;
    // Copies the decoded bytes, without terminator, at most size of them;
    // returns the count. A symbol that keeps only its text form answers
    // that text.
    virtual size_t get_barcode_data(unsigned char* buffer, size_t size) const
    {
        if (buffer == nullptr || size == 0) {
            return 0;
        }
        get_ascii_barcode_data(buffer, size);
        return strnlen(reinterpret_cast<const char*>(buffer), size);
    }
    virtual int32_t get_number_barcode_data_elements_read() const = 0;
    virtual TY_BARCODE_COORDINATES get_coordinates() const = 0;
    virtual TY_READ_STATUS get_read_status() const = 0;
    virtual TY_SYMBOL_TYPE get_symbol_type() const = 0;

    virtual float Get_Quality_Symbol_Contrast() const { return -1.0f; }
    virtual float Get_Quality_Vertical_Print_Growth() const { return -1.0f; }
    virtual float Get_Quality_Horizontal_Print_Growth() const { return -1.0f; }
    virtual float Get_Quality_Axial_Nonuniformity() const { return -1.0f; }
    virtual float Get_Quality_Grid_Nonuniformity() const { return -1.0f; }
    virtual float Get_Quality_Unused_Error_Correction() const { return -1.0f; }
    virtual float Get_Quality_Min_Reflectance() const { return -1.0f; }
    virtual float Get_Quality_Max_Reflectance() const { return -1.0f; }
    virtual float Get_Quality_Global_Threshold() const { return -1.0f; }
    virtual float Get_Quality_Min_Edge_Contrast() const { return -1.0f; }
    virtual float Get_Quality_Modulation() const { return -1.0f; }
    virtual float Get_Quality_Fixed_Pattern_Damage() const { return -1.0f; }
    virtual float Get_Quality_QZ_Damage() const { return -1.0f; }
    virtual float Get_Quality_Defects() const { return -1.0f; }
    virtual float Get_Quality_Decodability() const { return -1.0f; }
    virtual float Get_Quality_Width_Height_Proportion() const { return -1.0f; }
    virtual float Get_Quality_Rb_ECmin() const { return -1.0f; }
    virtual float Get_Quality_Rs_ECmin() const { return -1.0f; }
    virtual float Get_Quality_ERN_max() const { return -1.0f; }

    // Numeric grades: 4 (A) to 0 (F), -1 when the grade does not apply.
    virtual float Get_Quality_Overall_Grade() const { return -1.0f; }
    virtual float Get_Quality_Decode_Grade() const { return -1.0f; }
    virtual float Get_Quality_Symbol_Contrast_Grade() const { return -1.0f; }
    virtual float Get_Quality_Axial_Nonuniformity_Grade() const { return -1.0f; }
    virtual float Get_Quality_Grid_Nonuniformity_Grade() const { return -1.0f; }
    virtual float Get_Quality_Fixed_Pattern_Damage_Grade() const { return -1.0f; }
    virtual float Get_Quality_QZ_Damage_Grade() const { return -1.0f; }
    virtual float Get_Quality_Unused_Error_Correction_Grade() const { return -1.0f; }
    virtual float Get_Quality_Modulation_Grade() const { return -1.0f; }
    virtual float Get_Quality_Min_Reflectance_Grade() const { return -1.0f; }
    virtual float Get_Quality_Min_Edge_Contrast_Grade() const { return -1.0f; }
    virtual float Get_Quality_Defects_Grade() const { return -1.0f; }
    virtual float Get_Quality_Decodability_Grade() const { return -1.0f; }

    // Read directly, as the tool stores it.
    TY_BARCODE_2D_DIMENSION m_2dDimension;
};

}  // namespace lmsx
