// OCR font blocks, which arrive inside stored inspections from the PC. The
// input is checked and loaded as a font block; a loaded font is walked,
// packed again and used for a read, whose text must stay within its buffer.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzHarness.h"
#include "messaging/ByteOrder.h"
#include "tools/ocr/OcrFontBlock.h"
#include "tools/ocr/VessaOcr.h"

using namespace lmsx;

namespace {

// A line of three bars for the read.
std::vector<unsigned char> barImage()
{
    std::vector<unsigned char> image(40 * 16, 255);
    // Bar k covers columns 5 + 12k to 8 + 12k, so the bars fill columns 5-8, 17-20 and 29-32 of
    // rows 3-12, dark on a 255 background.
    for (int bar = 0; bar < 3; ++bar) {
        for (int y = 3; y < 13; ++y) {
            for (int x = 5 + 12 * bar; x < 9 + 12 * bar; ++x) image[static_cast<size_t>(y) * 40 + x] = 0;
        }
    }
    return image;
}

// Teaches the engine the image's first bar and appends it to the font list. A null label takes the
// single-character overload, any other the string overload. The rectangle spans columns 0-11,
// which leaves out the second bar at column 17.
void train(VessaOcr& engine, const std::vector<unsigned char>& image, const char* label)
{
    engine.SetRGBAccess(-2);
    engine.SetIWidth(40);
    if (label != nullptr) {
        engine.OcrTrainChar(label, 0, image.data(), _srect{0, 11, 15, 0}, 0, 100, 0);
    } else {
        engine.OcrTrainChar('I', 0, image.data(), _srect{0, 11, 15, 0}, 0, 100, 0);
    }
    engine.AddToOcrList();
}

std::string blockBytes(const std::vector<unsigned char>& block) { return std::string(block.begin(), block.end()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VessaOcr engine;
    // Later steps read data + 4, so a short or refused input has to leave here.
    if (OcrFontBlock::load(data, size, engine) != OcrFontBlock::Status::Ok) {
        fuzz::check(engine.GetFontPtr() == nullptr, "a refused block loads nothing");
        return 0;
    }
    const size_t count = loadBE32(data + 4);
    // The header's count is in bytes, and a partial record at the end is dropped: 700 gives 2 *
    // 344 = 688.
    fuzz::check(static_cast<size_t>(engine.GetFontSize()) == count / 344 * 344, "whole records only");
    // The checks read CurrentChar(), not node, so they rely on GetFirstChar and GetNextChar moving
    // the engine's current character.
    for (VessaOcrFontNode* node = engine.GetFirstChar(); node != nullptr; node = engine.GetNextChar(node)) {
        fuzz::check(std::strlen(engine.CurrentChar().label) < 60, "label terminated");
        fuzz::check(std::strlen(engine.CurrentChar().notice) < 60, "notice terminated");
    }
    // The caller owns the packed block and releases it with free. Its first four bytes hold the
    // font size, big-endian.
    unsigned char* packed = engine.PackFont();
    fuzz::check(packed != nullptr && loadBE32(packed) == static_cast<uint32_t>(engine.GetFontSize()), "packs");
    std::free(packed);

    const std::vector<unsigned char> image = barImage();
    engine.SetRGBAccess(-2);
    // The width must match barImage's 40-pixel rows.
    engine.SetIWidth(40);
    engine.OcrSetConfidence(0.1f);
    char text[VessaOcr::TEXT_CAPACITY];
    const int read = engine.Read_Segmented(image.data(), _srect{0, 39, 15, 0}, 0, 100, text, 1, -1, 255);
    fuzz::check(read >= 0 && read <= 3, "at most one position per bar");
    // text starts uninitialised, so Read_Segmented has to terminate it even when it reads nothing.
    fuzz::check(std::strlen(text) < sizeof text, "text within its buffer");
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    const std::vector<unsigned char> image = barImage();
    {
        VessaOcr empty;
        seeds.add("empty.bfl", blockBytes(OcrFontBlock::make(empty)));
    }
    {
        VessaOcr font;
        train(font, image, nullptr);
        train(font, image, "LOT");
        seeds.add("char-and-pattern.bfl", blockBytes(OcrFontBlock::make(font)));
    }
    {
        VessaOcr font;
        // 59 characters and the NUL just fill the 60-byte label.
        train(font, image, std::string(59, 'P').c_str());
        std::vector<unsigned char> block = OcrFontBlock::make(font);
        // Skips the 8-byte header and 20 bytes of the first record, then overwrites two adjacent
        // 60-byte fields.
        std::memset(block.data() + 8 + 20, 'Q', 120);  // label and notice without a NUL
        seeds.add("unterminated.bfl", blockBytes(block));
        // Only the first header word changes, so this seed keeps the unterminated texts too.
        storeBE32(block.data(), 0);
        seeds.add("version0.bfl", blockBytes(block));
    }
}
