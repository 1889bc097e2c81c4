// Images from outside, as the decoder kit's own readers get them: POSTNET,
// the Intelligent Mail barcode and Pharmacode in every reading direction. The first byte gives the width
// (1 to 256), the rest are the rows. Whatever they read must lie in the
// image and be digits.
#include <string>
#include <vector>

#include "BarcodeImageInput.h"
#include "FuzzHarness.h"
#include "barcode/ImbDecoder.h"
#include "barcode/OwnDecoders.h"
#include "barcode/tests/ZintSymbols.h"

using namespace lmsx;

namespace {

void checkSymbols(const barcode::OwnRead& read, int width, int height)
{
    for (const TL_Info& s : read.symbols) {
        fuzz::check(s.length > 0 && s.length < kLinearDataSize, "data length within the record");
        for (int i = 0; i < s.length; ++i) {
            fuzz::check(s.data[i] >= '0' && s.data[i] <= '9', "data are digits");
        }
        for (const auto& corner : s.corners) {
            fuzz::check(corner[0] >= 0 && corner[0] < height && corner[1] >= 0 && corner[1] < width,
                        "corners lie in the image");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::BarcodeImageInput input;
    if (!fuzz::readBarcodeImage(data, size, input)) {
        return 0;
    }
    const int width = input.width;
    const int height = input.height;
    const barcode::GreyImage image = barcode::viewRows(input.rows.data(), width, height);
    const barcode::Deadline none(0);
    checkSymbols(barcode::readPostnet(image, 3, none), width, height);
    checkSymbols(barcode::readImb(image, 3, none), width, height);
    for (int direction = 0; direction < 4; ++direction) {
        checkSymbols(barcode::readPharmacode(image, direction, 3, none), width, height);
    }
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    zint_symbols::Canvas postnet(200, 40);
    zint_symbols::paint(postnet, zint_symbols::make("POSTNET", "12345"), 2, 6, 100, 20);
    seeds.add("postnet-12345.bin", fuzz::barcodeImageBytes(postnet));
    zint_symbols::Canvas turned(48, 160);
    zint_symbols::paint(turned, zint_symbols::make("POSTNET", "12345"), 2, 6, 24, 80, 90);
    seeds.add("postnet-turned.bin", fuzz::barcodeImageBytes(turned));
    const zint_symbols::Modules imb = zint_symbols::make("USPS_IMAIL", "01234567094987654321-01234567891");
    zint_symbols::Canvas imbUpright(230, 30);
    zint_symbols::paint(imbUpright, imb, 1.5, 4, 115, 15);
    seeds.add("imb-upright.bin", fuzz::barcodeImageBytes(imbUpright));
    zint_symbols::Canvas imbTurned(30, 230);
    zint_symbols::paint(imbTurned, imb, 1.5, 4, 15, 115, 270);
    seeds.add("imb-turned.bin", fuzz::barcodeImageBytes(imbTurned));
    zint_symbols::Canvas pharma(120, 40);
    zint_symbols::paint(pharma, zint_symbols::make("PHARMA", "1234"), 2, 30, 60, 20);
    seeds.add("pharmacode-1234.bin", fuzz::barcodeImageBytes(pharma));
    seeds.add("blank.bin", fuzz::barcodeImageBytes(zint_symbols::Canvas(16, 16)));
}
