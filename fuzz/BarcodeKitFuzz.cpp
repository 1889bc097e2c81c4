// Images from outside, as the decoder kit's ZXing-cpp path gets them: the
// linear decoder of type ANY (each scan line alone, the crossed-edge cells
// that choose where to look for matrix symbols) and the dot-peened
// DataMatrix search (the measured dot pitch). The first byte gives the width
// (1 to 256), the rest are the rows. Whatever they read must fit its record.
#include <string>
#include <vector>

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

std::string imageBytes(const zint_symbols::Canvas& canvas)
{
    std::string bytes(1, static_cast<char>(canvas.width - 1));
    bytes.append(canvas.pixels.begin(), canvas.pixels.end());
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const int width = data[0] + 1;
    const int height = static_cast<int>((size - 1) / static_cast<size_t>(width));
    if (height == 0) {
        return 0;
    }
    std::vector<unsigned char> pixels(data + 1, data + 1 + static_cast<size_t>(width) * height);
    std::vector<unsigned char*> rows;
    for (int y = 0; y < height; ++y) {
        rows.push_back(pixels.data() + static_cast<size_t>(y) * width);
    }
    decodeLinear(width, height, rows.data());
    decodeDotPeened(width, height, rows.data());
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    zint_symbols::Canvas code128(200, 60);
    zint_symbols::paint(code128, zint_symbols::make("CODE128", "LMSX-42"), 1.5, 40, 100, 30);
    seeds.add("code128.bin", imageBytes(code128));
    zint_symbols::Canvas upce(120, 120);
    zint_symbols::paint(upce, zint_symbols::make("UPCE", "0123456"), 1, 40, 60, 60, 45);
    seeds.add("upce-turned-45.bin", imageBytes(upce));
    zint_symbols::Canvas itf(220, 80);
    zint_symbols::paint(itf, zint_symbols::make("C25INTER", "12345678"), 1.5, 40, 110, 40, 30);
    seeds.add("itf-turned-30.bin", imageBytes(itf));
    zint_symbols::Canvas dots(120, 120);
    zint_symbols::paintDots(dots, zint_symbols::make("DATAMATRIX", "LMSX"), 7, 4, 60, 60);
    seeds.add("datamatrix-dots.bin", imageBytes(dots));
}
