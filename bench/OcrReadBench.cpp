// Reading a 20-character line with a trained font on a 640 x 480 frame: the
// whole frame as the read rectangle, and a tool-sized rectangle around the line. Font and line are rendered by ImageMagick with
// DejaVu Sans Mono, as in the engine's tests. The "char" counter gives the
// time per character. There is no OpenCV counterpart to pair it with.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/ocr/VessaOcr.h"

namespace lmsx::bench {
namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr const char* kCharset = "0123456789ABCDEFGHJKLMNPRSTUVXYZ";
constexpr const char* kLine = "AB12CD34EF56GH78JK90";

std::vector<unsigned char> render(const std::string& text, int width, int height)
{
    const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                                " xc:white -font " + kFont + " -pointsize 32 -fill black -gravity center -annotate +0+0 '" +
                                text + "' -colorspace gray -depth 8 gray:- 2>/dev/null";
    std::vector<unsigned char> pixels;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return pixels;
    unsigned char chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) pixels.insert(pixels.end(), chunk, chunk + n);
    pclose(pipe);
    if (pixels.size() != static_cast<size_t>(width) * height) pixels.clear();
    return pixels;
}

bool trainFont(VessaOcr& engine)
{
    for (const char* c = kCharset; *c != '\0'; ++c) {
        const std::vector<unsigned char> glyph = render(std::string(1, *c), 48, 64);
        if (glyph.empty()) return false;
        engine.SetRGBAccess(-2);
        engine.SetIWidth(48);
        engine.OcrTrainChar(static_cast<unsigned char>(*c), 0, glyph.data(), _srect{0, 47, 63, 0}, 0, 128, 0);
        engine.AddToOcrList();
    }
    return true;
}

void readLine(benchmark::State& state, int adaptive, _srect rect)
{
    VessaOcr engine;
    const std::vector<unsigned char> frame = render(kLine, 640, 480);
    if (frame.empty() || !trainFont(engine)) {
        state.SkipWithError("ImageMagick or DejaVu Sans Mono missing");
        return;
    }
    // As the OCR/OCV tool sets the engine up.
    engine.SetSubChar(26);
    engine.OcrSetConfidence(0.70f);
    engine.SetAdapt(adaptive, 1, 16);
    engine.UseAltThresh(1);
    engine.SetRGBAccess(-2);
    engine.SetIWidth(640);
    char text[VessaOcr::TEXT_CAPACITY];
    const int hi = adaptive != 0 ? 255 : 128;
    if (engine.Read_Segmented(frame.data(), rect, 0, hi, text, 1, -1, 255) != 20 || std::string(text) != kLine) {
        state.SkipWithError(("misread: " + std::string(text)).c_str());
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.Read_Segmented(frame.data(), rect, 0, hi, text, 1, -1, 255));
    }
    state.counters["char"] =
        benchmark::Counter(20.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate |
                                                                             benchmark::Counter::kInvert);
}

constexpr _srect kFrame{0, 639, 479, 0};
constexpr _srect kAroundLine{100, 539, 269, 210};  // 440 x 60

void BM_OcrRead_Frame_FixedLevels(benchmark::State& state) { readLine(state, 0, kFrame); }
void BM_OcrRead_Frame_AdaptiveLevels(benchmark::State& state) { readLine(state, 1, kFrame); }
void BM_OcrRead_Line_FixedLevels(benchmark::State& state) { readLine(state, 0, kAroundLine); }
void BM_OcrRead_Line_AdaptiveLevels(benchmark::State& state) { readLine(state, 1, kAroundLine); }

BENCHMARK(BM_OcrRead_Frame_FixedLevels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OcrRead_Frame_AdaptiveLevels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OcrRead_Line_FixedLevels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OcrRead_Line_AdaptiveLevels)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lmsx::bench
