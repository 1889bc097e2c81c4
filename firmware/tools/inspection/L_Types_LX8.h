#pragma once
// The one way the barcode tool reaches the kit's linear and postal decoder:
// the system's single decoder handle, its connection, and the per-tool
// options object that forwards decodes and read-backs to the kit.
#include "barcode/BarcodeKit.h"

namespace lmsx {

// Connects the kit's linear decoder for a field of view of width x height
// (the kit takes height first). 1 when the kit gave a decoder; 0 when it
// gave none, or when a decoder was already connected (nothing is done).
int Connect_L_Decoder_LX8(int width, int height);
// Releases the decoder, when one is connected, and clears the handle.
void Disconnect_L_Decoder_LX8();

class TL_Options_LX8 {
public:
    // Copies the option record and creates the kit's options on the held
    // decoder (a null handle while none is connected).
    explicit TL_Options_LX8(TL_OptMode options);
    virtual ~TL_Options_LX8();
    TL_Options_LX8(const TL_Options_LX8&) = delete;
    TL_Options_LX8& operator=(const TL_Options_LX8&) = delete;

    // Height, width and the row table of the image; what the kit returns.
    int DecodeBits(int height, int width, unsigned char** rows);
    const TL_ImageInfo* GetL_ImageInfo();
    const TL_Info* GetL_Info(int i);

private:
    void* m_options = nullptr;
};

}  // namespace lmsx
