#pragma once
// The linear decoder of the older decoder kit, which the oldest platform's
// firmware used: one options object per tool, and one decoder connected for a
// field of view. Only the R7 product module's stubs define it. Its plain
// functions share names with the current kit's (barcode/BarcodeKit.h), so the
// two never meet in one program and this header includes only the option
// record the two kits share.
#include "barcode/TL_OptMode.h"

struct TL_ImageInfo;
struct TL_Info;

int Connect_L_Decoder(int width, int height);
void Disconnect_L_Decoder();

class TL_Options {
public:
    explicit TL_Options(TL_OptMode options);
    virtual ~TL_Options();
    TL_Options(const TL_Options&) = delete;
    TL_Options& operator=(const TL_Options&) = delete;

    void fill_lq(int line, void* first, void* second, void* third);
    void fill_sl(int line, void* scan);
    void initSL(int lines);
    void initLQ(int lines);
    // Decodes height packed rows of width pixels; the number of symbols read.
    int DecodeBits(int height, int width, unsigned char** rows);
    const TL_ImageInfo* GetL_ImageInfo();
    const TL_Info* GetL_Info(int i);
};
