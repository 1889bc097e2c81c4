#pragma once
// The records the barcode tool makes, one per symbol: the fields every
// family shares (type, data, corners, read status, symbol type, dimensions)
// and one subclass per family that adds its block of quality values and
// grades in the decoder's word order. The script bindings and the output
// read them through BarcodeToolData.
#include <cstddef>
#include <cstdint>

#include "script/BarcodeToolData.h"

namespace lmsx {

// Barcode types beyond the families, as the tool's type list holds them.
constexpr TY_BARCODE_TYPE BARCODE_END_OF_LIST = static_cast<TY_BARCODE_TYPE>(0);
constexpr TY_BARCODE_TYPE BARCODE_CODE128 = static_cast<TY_BARCODE_TYPE>(5);
constexpr TY_BARCODE_TYPE BARCODE_CODE39 = static_cast<TY_BARCODE_TYPE>(6);
constexpr TY_BARCODE_TYPE BARCODE_CODABAR = static_cast<TY_BARCODE_TYPE>(7);
constexpr TY_BARCODE_TYPE BARCODE_2_OF_5 = static_cast<TY_BARCODE_TYPE>(8);
constexpr TY_BARCODE_TYPE BARCODE_EAN13 = static_cast<TY_BARCODE_TYPE>(9);
constexpr TY_BARCODE_TYPE BARCODE_EAN8 = static_cast<TY_BARCODE_TYPE>(10);
constexpr TY_BARCODE_TYPE BARCODE_DOTPEENED = static_cast<TY_BARCODE_TYPE>(11);
constexpr TY_BARCODE_TYPE BARCODE_UPCE = static_cast<TY_BARCODE_TYPE>(12);
constexpr TY_BARCODE_TYPE BARCODE_POSTNET = static_cast<TY_BARCODE_TYPE>(13);
constexpr TY_BARCODE_TYPE BARCODE_IMB = static_cast<TY_BARCODE_TYPE>(14);
constexpr TY_BARCODE_TYPE BARCODE_PHARMACODE = static_cast<TY_BARCODE_TYPE>(15);

// Read statuses the tool sets (the script writer's words READ_...).
enum BarcodeReadStatus : int32_t {
    RS_OK = 0,
    RS_BAD_TIMING_PATTERN = 1,
    RS_TOO_MANY_REEDSOLOMON_ERRORS = 2,
    RS_DATAMATRIX_NOT_FOUND = 3,
    RS_DECODER_DISCONNECTED = 4,
    RS_TIMED_OUT = 5,
    RS_LINEAR_SYMBOL_BARS_NOT_FOUND = 6,
    RS_POOR_IMAGE_QUALITY = 7,
    RS_LINEAR_INVALID_CHECKSUM = 8,
    RS_LINEAR_UNABLE_TO_VERIFY = 9,
    RS_LINEAR_QUIET_ZONE_VIOLATED = 10,
    RS_PDF417_NO_START_STOP_PATTERNS = 11,
    RS_PDF417_ERASE_LIMIT_ERROR = 12,
    RS_PDF417_ENCODING_ERROR = 13,
    RS_PDF417_INDICATOR_DATA_ERROR = 14,
    RS_PDF417_GEOMETRY_ERROR = 15,
    RS_PDF417_NO_MEMORY_ERROR = 16,
    RS_UNKNOWN = 17,
};

// Symbol types (the script writer's words).
enum BarcodeSymbolType : int32_t {
    ST_UNKNOWN = 0,
    ST_ANY = 1,
    ST_CODE128 = 2,
    ST_ECC200 = 8,
    ST_PDF417 = 9,
};

// The symbol type of a linear decoder symbology code.
TY_SYMBOL_TYPE symbolTypeOfLinearCode(int32_t code);

// The grade truncated to a whole number: 'A' for 4, 'B' 3, 'C' 2, 'D' 1,
// 'F' any other (0, -1 for not graded, out of range).
char gradeLetter(float grade);

class BarcodeToolRecord : public BarcodeToolData {
public:
    static constexpr size_t DATA_SIZE = 6234;

    TY_BARCODE_TYPE get_barcode_type() const override { return m_type; }
    void set_barcode_type(TY_BARCODE_TYPE type) { m_type = type; }
    // When size is below the length: size - 1 characters and a 0, answering
    // size; otherwise the whole text and its 0, answering the length.
    size_t get_ascii_barcode_data(unsigned char* buffer, size_t size) const override;
    // The data compared with `compare` where `mask` holds '1' (whole when
    // the mask is missing or of another length); true when equal.
    bool is_ascii_barcode_data_same(const char* compare, const char* mask) const;
    // min(size, length) bytes; their count.
    size_t get_barcode_data(unsigned char* buffer, size_t size) const override;
    // Keeps at most DATA_SIZE - 1 bytes, so that the terminator always
    // follows the data within the buffer.
    void set_barcode_data(const unsigned char* data, size_t length);
    int32_t get_number_barcode_data_elements_read() const override
    {
        return static_cast<int32_t>(m_length);
    }
    TY_BARCODE_COORDINATES get_coordinates() const override { return m_corners; }
    void set_coordinates(const TY_BARCODE_COORDINATES& corners) { m_corners = corners; }
    TY_READ_STATUS get_read_status() const override { return m_readStatus; }
    void set_read_status(TY_READ_STATUS status) { m_readStatus = status; }
    void set_read_status(BarcodeReadStatus status) { m_readStatus = static_cast<TY_READ_STATUS>(status); }
    TY_SYMBOL_TYPE get_symbol_type() const override { return m_symbolType; }
    void set_symbol_type(TY_SYMBOL_TYPE type) { m_symbolType = type; }

    // The block of quality values and grades, in the family's word order.
    virtual float* qualityBlock() = 0;
    virtual size_t qualityWords() const = 0;

    // The grades as letters (gradeLetter); a grade the family does not
    // measure answers 'F'.
    char Get_Quality_Overall_Grade_Letter() const { return gradeLetter(Get_Quality_Overall_Grade()); }
    char Get_Quality_Decode_Grade_Letter() const { return gradeLetter(Get_Quality_Decode_Grade()); }
    char Get_Quality_Symbol_Contrast_Grade_Letter() const { return gradeLetter(Get_Quality_Symbol_Contrast_Grade()); }
    char Get_Quality_Axial_Nonuniformity_Grade_Letter() const
    {
        return gradeLetter(Get_Quality_Axial_Nonuniformity_Grade());
    }
    char Get_Quality_Grid_Nonuniformity_Grade_Letter() const
    {
        return gradeLetter(Get_Quality_Grid_Nonuniformity_Grade());
    }
    char Get_Quality_Fixed_Pattern_Damage_Grade_Letter() const
    {
        return gradeLetter(Get_Quality_Fixed_Pattern_Damage_Grade());
    }
    char Get_Quality_QZ_Damage_Grade_Letter() const { return gradeLetter(Get_Quality_QZ_Damage_Grade()); }
    char Get_Quality_Unused_Error_Correction_Grade_Letter() const
    {
        return gradeLetter(Get_Quality_Unused_Error_Correction_Grade());
    }
    char Get_Quality_Modulation_Grade_Letter() const { return gradeLetter(Get_Quality_Modulation_Grade()); }
    char Get_Quality_Min_Reflectance_Grade_Letter() const { return gradeLetter(Get_Quality_Min_Reflectance_Grade()); }
    char Get_Quality_Min_Edge_Contrast_Grade_Letter() const
    {
        return gradeLetter(Get_Quality_Min_Edge_Contrast_Grade());
    }
    char Get_Quality_Defects_Grade_Letter() const { return gradeLetter(Get_Quality_Defects_Grade()); }
    char Get_Quality_Decodability_Grade_Letter() const { return gradeLetter(Get_Quality_Decodability_Grade()); }

protected:
    explicit BarcodeToolRecord(TY_BARCODE_TYPE type) : m_type(type) {}
    BarcodeToolRecord(const BarcodeToolRecord&) = default;
    BarcodeToolRecord& operator=(const BarcodeToolRecord&) = default;
    float word(size_t i) const { return const_cast<BarcodeToolRecord*>(this)->qualityBlock()[i]; }

private:
    TY_BARCODE_TYPE m_type;
    unsigned char m_data[DATA_SIZE] = {};
    size_t m_length = 0;
    TY_BARCODE_COORDINATES m_corners;
    TY_READ_STATUS m_readStatus = READ_UNKNOWN;
    TY_SYMBOL_TYPE m_symbolType = SYMBOL_UNKNOWN;
};

class BarcodeToolDataMatrixData : public BarcodeToolRecord {
public:
    static constexpr size_t WORDS = 17;
    BarcodeToolDataMatrixData() : BarcodeToolRecord(BARCODE_DATAMATRIX) {}
    // Copies the quality block and every shared field of source (nothing
    // when source is this record).
    void copy_to(const BarcodeToolDataMatrixData& source)
    {
        if (&source != this) {
            *this = source;
        }
    }
    float* qualityBlock() override { return m_quality; }
    size_t qualityWords() const override { return WORDS; }

    float Get_Quality_Symbol_Contrast() const override { return word(0); }
    float Get_Quality_Axial_Nonuniformity() const override { return word(1); }
    float Get_Quality_Fixed_Pattern_Damage() const override { return word(2); }
    float Get_Quality_QZ_Damage() const override { return word(3); }
    float Get_Quality_Grid_Nonuniformity() const override { return word(4); }
    float Get_Quality_Unused_Error_Correction() const override { return word(5); }
    float Get_Quality_Vertical_Print_Growth() const override { return word(6); }
    float Get_Quality_Horizontal_Print_Growth() const override { return word(7); }
    float Get_Quality_Symbol_Contrast_Grade() const override { return word(8); }
    float Get_Quality_Axial_Nonuniformity_Grade() const override { return word(9); }
    float Get_Quality_Grid_Nonuniformity_Grade() const override { return word(10); }
    float Get_Quality_Fixed_Pattern_Damage_Grade() const override { return word(11); }
    float Get_Quality_QZ_Damage_Grade() const override { return word(12); }
    float Get_Quality_Unused_Error_Correction_Grade() const override { return word(13); }
    float Get_Quality_Modulation_Grade() const override { return word(14); }
    float Get_Quality_Decode_Grade() const override { return word(15); }
    float Get_Quality_Overall_Grade() const override { return word(16); }

private:
    // The 17 words, then 16 reserved bytes, all zeroed.
    float m_quality[WORDS + 4] = {};
};

class BarcodeToolLinearData : public BarcodeToolRecord {
public:
    static constexpr size_t WORDS = 19;
    BarcodeToolLinearData() : BarcodeToolRecord(BARCODE_LINEAR) {}
    // Copies the quality block and every shared field of source (nothing
    // when source is this record).
    void copy_to(const BarcodeToolLinearData& source)
    {
        if (&source != this) {
            *this = source;
        }
    }
    float* qualityBlock() override { return m_quality; }
    size_t qualityWords() const override { return WORDS; }

    float Get_Quality_Symbol_Contrast() const override { return word(0); }
    float Get_Quality_Min_Reflectance() const override { return word(1); }
    float Get_Quality_Max_Reflectance() const override { return word(2); }
    float Get_Quality_Global_Threshold() const override { return word(3); }
    float Get_Quality_Min_Edge_Contrast() const override { return word(4); }
    float Get_Quality_Modulation() const override { return word(5); }
    float Get_Quality_Defects() const override { return word(6); }
    float Get_Quality_Decodability() const override { return word(7); }
    float Get_Quality_Decode_Grade() const override { return word(8); }
    float Get_Quality_Symbol_Contrast_Grade() const override { return word(9); }
    float Get_Quality_Min_Reflectance_Grade() const override { return word(10); }
    float Get_Quality_Min_Edge_Contrast_Grade() const override { return word(11); }
    float Get_Quality_Modulation_Grade() const override { return word(12); }
    float Get_Quality_Defects_Grade() const override { return word(13); }
    float Get_Quality_Decodability_Grade() const override { return word(14); }
    float Get_Quality_Overall_Grade() const override { return word(15); }
    float Get_Quality_Rb_ECmin() const override { return word(16); }
    float Get_Quality_Rs_ECmin() const override { return word(17); }
    float Get_Quality_ERN_max() const override { return word(18); }

private:
    float m_quality[WORDS] = {};
};

class BarcodeToolPDF417Data : public BarcodeToolRecord {
public:
    static constexpr size_t WORDS = 19;
    BarcodeToolPDF417Data() : BarcodeToolRecord(BARCODE_PDF417) {}
    // Copies the quality block and every shared field of source (nothing
    // when source is this record).
    void copy_to(const BarcodeToolPDF417Data& source)
    {
        if (&source != this) {
            *this = source;
        }
    }
    float* qualityBlock() override { return m_quality; }
    size_t qualityWords() const override { return WORDS; }

    float Get_Quality_Symbol_Contrast() const override { return word(0); }
    float Get_Quality_Min_Reflectance() const override { return word(1); }
    float Get_Quality_Max_Reflectance() const override { return word(2); }
    float Get_Quality_Global_Threshold() const override { return word(3); }
    float Get_Quality_Min_Edge_Contrast() const override { return word(4); }
    float Get_Quality_Modulation() const override { return word(5); }
    float Get_Quality_Defects() const override { return word(6); }
    float Get_Quality_Decodability() const override { return word(7); }
    float Get_Quality_Width_Height_Proportion() const override { return word(8); }
    float Get_Quality_Unused_Error_Correction() const override { return word(9); }
    float Get_Quality_Decode_Grade() const override { return word(10); }
    float Get_Quality_Symbol_Contrast_Grade() const override { return word(11); }
    float Get_Quality_Min_Reflectance_Grade() const override { return word(12); }
    float Get_Quality_Min_Edge_Contrast_Grade() const override { return word(13); }
    float Get_Quality_Modulation_Grade() const override { return word(14); }
    float Get_Quality_Defects_Grade() const override { return word(15); }
    float Get_Quality_Decodability_Grade() const override { return word(16); }
    float Get_Quality_Unused_Error_Correction_Grade() const override { return word(17); }
    float Get_Quality_Overall_Grade() const override { return word(18); }

private:
    float m_quality[WORDS] = {};
};

}  // namespace lmsx
