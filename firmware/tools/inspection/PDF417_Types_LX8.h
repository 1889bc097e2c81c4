#pragma once
// The one way the barcode tool reaches the kit's PDF417 decoder: its
// connection and the per-tool options object that forwards decodes and
// read-backs to the kit. The oldest platform's kit has no PDF417 decoder:
// its build of this interface connects none and reads nothing.
#include "barcode/BarcodeKit.h"

namespace lmsx {

// Connects the kit's PDF417 decoder for a field of view of width x height;
// what the kit returns (0: no decoder).
int Connect_PDF417_Decoder_LX8(int width, int height);
void Disconnect_PDF417_Decoder_LX8();

class TPDF417_Options_LX8 {
public:
    explicit TPDF417_Options_LX8(TPDF417_OptMode options);
    virtual ~TPDF417_Options_LX8();
    TPDF417_Options_LX8(const TPDF417_Options_LX8&) = delete;
    TPDF417_Options_LX8& operator=(const TPDF417_Options_LX8&) = delete;

    // Height, width and the row table of the image; what the kit returns.
    int DecodeBits(int height, int width, unsigned char** rows);
    const TPDF417_ImageInfo* GetPDF417_ImageInfo();
    const TPDF417_Info* GetPDF417_Info(int i);

private:
    // The kit's TPDF417_Options, untyped: even a null typed pointer that is
    // deleted names the kit's class (the sanitizers' type checks), which the
    // older build, without the kit, must not.
    [[maybe_unused]] void* m_options = nullptr;  // unread in the older build, whose methods do without the kit
};

}  // namespace lmsx
