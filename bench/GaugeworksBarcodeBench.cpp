// The barcode tool reading one Code 128 and one DataMatrix in a 640 x 480
// image, beside ZXing-cpp's ReadBarcodes on the same image with the same
// formats (in the _OpenCV slot of the pair). Ours runs the whole tool
// execution: rectangle, image copy into pool buffers, decode, records.
// Both must read the same text.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <string>

#include "BenchImages.h"
#include "barcode/tests/ZintSymbols.h"
#include "tools/inspection/ActiveImageSource.h"
#include "tools/inspection/BarcodeTool.h"
#include "tools/inspection/ToolImagePool.h"

namespace lmsx::bench {
namespace {

void vgaOnly(benchmark::internal::Benchmark* b) { b->Args({640, 480}); }

class FrameSource : public ActiveImageSource {
public:
    const Image<unsigned char>* gray = nullptr;
    const Image<unsigned char>* getGrayImage() override { return gray; }
    const Image<RGBPixel>* getRGBImage() override { return nullptr; }
    bool getCurrentFov(int32_t& w, int32_t& h) override
    {
        w = gray->width;
        h = gray->height;
        return true;
    }
    bool putImage(const unsigned char*, int32_t, int32_t) override { return false; }
};

struct Symbol {
    const char* zintType;
    const char* data;
    double module;
    double rowHeight;
    TY_BARCODE_TYPE type;
    ZXing::BarcodeFormat format;
};

constexpr Symbol kCode128{"CODE128", "LMSX-BENCH-0042", 2, 80, BARCODE_CODE128, ZXing::BarcodeFormat::Code128};
constexpr Symbol kDataMatrix{"DATAMATRIX", "Lumisight bench DataMatrix 0042", 4, 4, BARCODE_DATAMATRIX,
                             ZXing::BarcodeFormat::DataMatrix};

template <const Symbol& S>
class BarcodeRead {
public:
    explicit BarcodeRead(const benchmark::State& state)
        : canvas_(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))),
          gray_(canvas_.width, canvas_.height, canvas_.pixels.data(), false)
    {
        zint_symbols::paint(canvas_, zint_symbols::make(S.zintType, S.data), S.module, S.module * S.rowHeight,
                            canvas_.width / 2.0, canvas_.height / 2.0);
        source_.gray = &gray_;
        ActiveImageSource::setCurrent(&source_);
        ToolImagePool::getInstance(static_cast<uint32_t>(canvas_.width), static_cast<uint32_t>(canvas_.height),
                                   false);
        TY_BARCODE_TOOL_PARAMS p;
        p.right = canvas_.width - 1;
        p.bottom = canvas_.height - 1;
        p.numberToFind = 1;
        p.decoderMode = 1;
        p.barcodeColour = 1;
        p.typeCount = 1;
        p.types = {S.type};
        tool_.initialize(p);
        hints_.setFormats(S.format);
        hints_.setTryHarder(true);
    }
    ~BarcodeRead() { ActiveImageSource::setCurrent(nullptr); }

    void ours() { tool_.execute(&identity_); }
    void opencv()
    {
        const ZXing::ImageView view(canvas_.pixels.data(), canvas_.width, canvas_.height, ZXing::ImageFormat::Lum);
        results_ = ZXing::ReadBarcodes(view, hints_);
    }
    std::string mismatch()
    {
        if (tool_.GetNumberOfSymbols() != 1 || results_.size() != 1) {
            return "symbol counts differ";
        }
        unsigned char text[256] = {};
        tool_.GetSymbol(0)->get_ascii_barcode_data(text, sizeof text);
        return results_[0].text() == reinterpret_cast<const char*>(text) ? "" : "texts differ";
    }

private:
    zint_symbols::Canvas canvas_;
    Image<unsigned char> gray_;
    FrameSource source_;
    BarcodeTool tool_{"bench"};
    TY_TRANS_ROT_DATA identity_;
    ZXing::DecodeHints hints_;
    ZXing::Results results_;
};

[[maybe_unused]] const bool code128 = registerCase<BarcodeRead<kCode128>>("BarcodeCode128", vgaOnly);
[[maybe_unused]] const bool dataMatrix = registerCase<BarcodeRead<kDataMatrix>>("BarcodeDataMatrix", vgaOnly);

}  // namespace
}  // namespace lmsx::bench
