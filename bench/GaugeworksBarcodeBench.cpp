// The barcode tool reading one Code 128 and one DataMatrix in a 640 x 480
// image, beside ZXing-cpp's ReadBarcodes on the same image with the same
// formats (in the _OpenCV slot of the pair). Ours runs the whole tool
// execution: rectangle, image copy into pool buffers, decode, records.
// Both must read the same text.
//
// Then the tool searching for any type in an image of a Code 128, an EAN-13
// or an Intelligent Mail barcode, beside the tool told the symbol's type
// (the _Typed side), and each type that "any" tries read alone (unpaired).
// A new tool each time: with no type found last, "any" tries the
// DataMatrix, dot-peened and linear passes (and the postal ones) in turn.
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

constexpr Symbol kEan13{"EANX", "400638133393", 2, 30, BARCODE_EAN13, ZXing::BarcodeFormat::EAN13};
constexpr Symbol kImb{"USPS_IMAIL", "01234567094987654321-01234567891", 3, 3, BARCODE_IMB,
                      ZXing::BarcodeFormat::None};

// An image with the symbol in its middle, shown to the tools.
class SymbolFrame {
public:
    SymbolFrame(int width, int height, const Symbol& s)
        : canvas(width, height), gray(canvas.width, canvas.height, canvas.pixels.data(), false)
    {
        zint_symbols::paint(canvas, zint_symbols::make(s.zintType, s.data), s.module, s.module * s.rowHeight,
                            canvas.width / 2.0, canvas.height / 2.0);
        source_.gray = &gray;
        ActiveImageSource::setCurrent(&source_);
        ToolImagePool::getInstance(static_cast<uint32_t>(canvas.width), static_cast<uint32_t>(canvas.height),
                                   false);
    }
    SymbolFrame(const benchmark::State& state, const Symbol& s)
        : SymbolFrame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), s)
    {
    }
    ~SymbolFrame() { ActiveImageSource::setCurrent(nullptr); }
    SymbolFrame(const SymbolFrame&) = delete;
    SymbolFrame& operator=(const SymbolFrame&) = delete;

    // The whole image, one symbol of either colour wanted, robust mode.
    TY_BARCODE_TOOL_PARAMS params(TY_BARCODE_TYPE type) const
    {
        TY_BARCODE_TOOL_PARAMS p;
        p.right = canvas.width - 1;
        p.bottom = canvas.height - 1;
        p.numberToFind = 1;
        p.decoderMode = 1;
        p.typeCount = 1;
        p.types = {type};
        return p;
    }

    zint_symbols::Canvas canvas;
    Image<unsigned char> gray;

private:
    FrameSource source_;
};

// The first symbol's text ("" for none).
std::string firstText(BarcodeTool& tool)
{
    if (tool.GetNumberOfSymbols() < 1) {
        return "";
    }
    unsigned char text[256] = {};
    tool.GetSymbol(0)->get_ascii_barcode_data(text, sizeof text);
    return reinterpret_cast<const char*>(text);
}

// The text a new tool of that type reads in the frame ("" for none).
std::string readAs(const SymbolFrame& frame, TY_BARCODE_TYPE type)
{
    BarcodeTool tool("bench");
    TY_TRANS_ROT_DATA identity;
    return tool.initialize(frame.params(type)) && tool.execute(&identity) ? firstText(tool) : "";
}

template <const Symbol& S>
class BarcodeRead {
public:
    explicit BarcodeRead(const benchmark::State& state) : frame_(state, S)
    {
        TY_BARCODE_TOOL_PARAMS p = frame_.params(S.type);
        p.barcodeColour = 1;
        tool_.initialize(p);
        hints_.setFormats(S.format);
        hints_.setTryHarder(true);
    }

    void ours() { tool_.execute(&identity_); }
    void opencv()
    {
        const zint_symbols::Canvas& c = frame_.canvas;
        const ZXing::ImageView view(c.pixels.data(), c.width, c.height, ZXing::ImageFormat::Lum);
        results_ = ZXing::ReadBarcodes(view, hints_);
    }
    std::string mismatch()
    {
        if (tool_.GetNumberOfSymbols() != 1 || results_.size() != 1) {
            return "symbol counts differ";
        }
        return results_[0].text() == firstText(tool_) ? "" : "texts differ";
    }

private:
    SymbolFrame frame_;
    BarcodeTool tool_{"bench"};
    TY_TRANS_ROT_DATA identity_;
    ZXing::DecodeHints hints_;
    ZXing::Results results_;
};

template <const Symbol& S>
class AnyRead {
public:
    explicit AnyRead(const benchmark::State& state) : frame_(state, S) {}
    static const char* label() { return "ours: any type, none found before; reference: the symbol's type"; }

    void ours() { any_ = readAs(frame_, BARCODE_ANY); }
    void opencv() { typed_ = readAs(frame_, S.type); }
    std::string mismatch() const
    {
        return typed_.empty() ? "the typed read reads nothing" : any_ == typed_ ? "" : "texts differ";
    }

private:
    SymbolFrame frame_;
    std::string any_;
    std::string typed_;
};

// Arguments: the symbol (0 Code 128, 1 EAN-13, 2 Intelligent Mail) and the
// type read.
void BM_BarcodeTriedType(benchmark::State& state)
{
    static constexpr const Symbol* kSymbols[] = {&kCode128, &kEan13, &kImb};
    const SymbolFrame frame(640, 480, *kSymbols[state.range(0)]);
    const auto type = static_cast<TY_BARCODE_TYPE>(state.range(1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(readAs(frame, type));
    }
}
// The types "any" tries before it reads each symbol.
BENCHMARK(BM_BarcodeTriedType)
    ->ArgsProduct({{0, 1}, {BARCODE_DATAMATRIX, BARCODE_DOTPEENED, BARCODE_LINEAR}})
    ->Args({2, BARCODE_DATAMATRIX})
    ->Args({2, BARCODE_DOTPEENED})
    ->Args({2, BARCODE_LINEAR})
    ->Args({2, BARCODE_POSTNET})
    ->Args({2, BARCODE_IMB})
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    ->MinTime(kMinSecondsPerRepetition)
    ->Unit(benchmark::kMillisecond);

[[maybe_unused]] const bool code128 = registerCase<BarcodeRead<kCode128>>("BarcodeCode128", vgaOnly);
[[maybe_unused]] const bool dataMatrix = registerCase<BarcodeRead<kDataMatrix>>("BarcodeDataMatrix", vgaOnly);
[[maybe_unused]] const bool anyCode128 = registerCase<AnyRead<kCode128>>("BarcodeAnyCode128", vgaOnly, "Typed");
[[maybe_unused]] const bool anyEan13 = registerCase<AnyRead<kEan13>>("BarcodeAnyEan13", vgaOnly, "Typed");
[[maybe_unused]] const bool anyImb = registerCase<AnyRead<kImb>>("BarcodeAnyImb", vgaOnly, "Typed");

}  // namespace
}  // namespace lmsx::bench
