// Images from outside, as the decoder kit's ZXing-cpp path gets them: the
// linear decoder of type ANY (each scan line alone, the crossed-edge cells
// that choose where to look for matrix symbols) and the dot-peened
// DataMatrix search (the measured dot pitch). The first byte gives the width
// (1 to 256), the rest are the rows. Whatever they read must fit its record.
#include <string>
#include <vector>

#include "BarcodeImageInput.h"
#include "FuzzHarness.h"
#include "barcode/BarcodeKit.h"
#include "barcode/tests/ZintSymbols.h"

using namespace lmsx;

namespace {

void decodeLinear(int width, int height, unsigned char** rows)
{
    void* decoder = Connect_L_Decoder(height, width);
    TL_OptMode mode;
    mode.symbolsToRead = 4;
    void* options = Create_L_Options(decoder, mode);
    const int read = DecodeBitsF(options, height, width, rows);
    for (int i = 0; i < read; ++i) {
        const TL_Info* s = GetL_Info(options, i);
        fuzz::check(s != nullptr && s->length >= 0 && s->length < kLinearDataSize, "linear data within the record");
    }
    Delete_L_Options(options);
    Disconnect_L_Decoder(decoder);
}

void decodeDotPeened(int width, int height, unsigned char** rows)
{
    Connect_DM_Decoder(width, height);
    TDM_OptMode mode;
    mode.symbolsToRead = 1;
    mode.dotPeened = 1;
    TDM_Options options(mode);
    const int read = options.DecodeBitsF(height, width, rows);
    for (int i = 0; i < read; ++i) {
        const TDM_Info* s = options.GetDM_Info(i);
        fuzz::check(s != nullptr && s->length >= 0 && s->length <= kDmDataSize, "matrix data within the record");
    }
    Disconnect_DM_Decoder();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::BarcodeImageInput input;
    if (!fuzz::readBarcodeImage(data, size, input)) {
        return 0;
    }
    decodeLinear(input.width, input.height, input.rows.data());
    decodeDotPeened(input.width, input.height, input.rows.data());
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    zint_symbols::Canvas code128(200, 60);
    zint_symbols::paint(code128, zint_symbols::make("CODE128", "LMSX-42"), 1.5, 40, 100, 30);
    seeds.add("code128.bin", fuzz::barcodeImageBytes(code128));
    zint_symbols::Canvas upce(120, 120);
    zint_symbols::paint(upce, zint_symbols::make("UPCE", "0123456"), 1, 40, 60, 60, 45);
    seeds.add("upce-turned-45.bin", fuzz::barcodeImageBytes(upce));
    zint_symbols::Canvas itf(220, 80);
    zint_symbols::paint(itf, zint_symbols::make("C25INTER", "12345678"), 1.5, 40, 110, 40, 30);
    seeds.add("itf-turned-30.bin", fuzz::barcodeImageBytes(itf));
    zint_symbols::Canvas dots(120, 120);
    zint_symbols::paintDots(dots, zint_symbols::make("DATAMATRIX", "LMSX"), 7, 4, 60, 60);
    seeds.add("datamatrix-dots.bin", fuzz::barcodeImageBytes(dots));
}
