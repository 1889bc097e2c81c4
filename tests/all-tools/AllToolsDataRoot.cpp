// lmsx-all-tools-root: lays out the every-tool inspection on a sensor's data
// root (after scripts/install-flash and the choice of a colour imager head):
// the camera file with the given TCP port as comm port ip1, inspection 1
// with the script, the OCR tool's font and the colour match's reference
// image (the scene as the head's mosaic), and the scene as the only image. It writes what the
// scene was drawn with, one "name value..." line each, to the facts file,
// for the test to check the tools' results against.
//
//   lmsx-all-tools-root <data-root> <script> <ip1 port> <facts file>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "SampleLayout.h"
#include "barcode/tests/ZintSymbols.h"
#include "bindings/tests/ToolScene.h"
#include "sensorhw/ImagerHead.h"
#include "tools/ocr/OcrFontBlock.h"
#include "tools/ocr/tests/OcrTestSupport.h"
#include "vision/ImageProcessing/BayerConversions.h"
#include "vision/ImageProcessing/IO/BMPFormat.h"
#include "vision/ImageProcessing/IO/BMPWriter.h"
#include "vision/ImageProcessing/IO/ImageIOResult.h"
#include "vxworks/ioLib.h"

namespace {

using lmsx::test::tool_shim::Scene;

// The colour tools need a colour head: the 752x480 one, whose pixel array
// starts on a blue site; the scene fills the left 640 columns of its view.
constexpr const char* kHead = "micron752-colour";
constexpr lmsx::BayerStartColor kHeadStartColor = lmsx::BAYER_B;
constexpr const char* kReferenceBlock = "RefImage1.bmp";

// The scene's parts, as the script places its tools on them.
constexpr int kBandLeft = 450;  // the locate tool was taught the band's edge at 400
constexpr int kGreyLevel = 200;
constexpr int kRed[] = {200, 40, 40};
constexpr int kLeftDisc[] = {120, 200, 40};  // centre x, centre y, radius
constexpr int kRightDisc[] = {420, 200, 25};
constexpr int kBeadTop = 425;
constexpr int kBeadWidth = 10;
constexpr const char* kBarcodeData = "LMSX-42";
constexpr int kBarcodeLeft = 10;
constexpr int kBarcodeTop = 275;
constexpr int kBarcodeWidth = 260;
constexpr int kBarcodeHeight = 90;
// The OCR line and font as the OCR binding's tests make them.
constexpr const char* kCharset = "0123456789ABCDEFGHJKLMNPRSTUVXYZ";
constexpr const char* kOcrLine = "AB12CD34";
constexpr int kPointSize = 32;
constexpr int kCellWidth = 48;
constexpr int kLineLeft = 340;
constexpr int kLineTop = 280;
constexpr int kLineWidth = 240;
constexpr int kLineHeight = 64;

bool fail(const char* what)
{
    std::fprintf(stderr, "lmsx-all-tools-root: %s\n", what);
    return false;
}

bool drawScene(Scene& scene)
{
    lmsx::zint_symbols::Canvas symbol(kBarcodeWidth, kBarcodeHeight);
    const lmsx::zint_symbols::Modules modules = lmsx::zint_symbols::make("CODE128", kBarcodeData);
    if (modules.rows.empty()) {
        return fail("zint made no symbol");
    }
    lmsx::zint_symbols::paint(symbol, modules, 2, 60, kBarcodeWidth / 2.0, kBarcodeHeight / 2.0);
    const ocrtest::GreyImage line = ocrtest::render(kOcrLine, kLineWidth, kLineHeight, kPointSize);
    if (line.width != kLineWidth || line.height != kLineHeight) {
        return fail(("ImageMagick rendered no text line: " + line.problem).c_str());
    }
    scene.rect(kBandLeft, 0, 639, 59, 230)
        .rect(100, 70, 179, 119, kGreyLevel)
        .rect(200, 70, 279, 119, kRed[0], kRed[1], kRed[2])
        .rect(300, 70, 379, 119, 40, 60, 200)
        .disc(kLeftDisc[0], kLeftDisc[1], kLeftDisc[2], 220)
        .disc(kRightDisc[0], kRightDisc[1], kRightDisc[2], 220)
        .paste(kBarcodeLeft, kBarcodeTop, kBarcodeWidth, kBarcodeHeight, symbol.pixels.data())
        .paste(kLineLeft, kLineTop, kLineWidth, kLineHeight, line.pixels.data())
        .rect(0, 380, 639, 479, 220)
        .rect(60, kBeadTop, 420, kBeadTop + kBeadWidth - 1, 40);
    return true;
}

// The scene as the head's mosaic of its whole view (the scene at its top
// left, as the head shows an image), in a BMP file's bytes.
bool mosaicOf(const Scene& scene, const sensorhw::ImagerHeadInfo& head, std::string& block)
{
    lmsx::Image<lmsx::RGBPixel> rgb(head.width, head.height, lmsx::RGBPixel());
    for (int y = 0; y < std::min<int>(head.height, lmsx::test::tool_shim::kSceneHeight); ++y) {
        for (int x = 0; x < std::min<int>(head.width, lmsx::test::tool_shim::kSceneWidth); ++x) {
            const uint8_t* pixel = &scene.rgb[(static_cast<size_t>(y) * lmsx::test::tool_shim::kSceneWidth + x) * 3];
            rgb.pixels[static_cast<size_t>(y) * head.width + x] = lmsx::RGBPixel(pixel[0], pixel[1], pixel[2]);
        }
    }
    lmsx::BayerImage mosaic(kHeadStartColor, head.width, head.height);
    lmsx::rgbToBayer(rgb, mosaic);
    block.assign(lmsx::computeBMPSize(mosaic), '\0');
    return lmsx::writeImageToBMPBuffer(mosaic, reinterpret_cast<unsigned char*>(block.data()),
                                       static_cast<uint32_t>(block.size())) == lmsx::IMAGE_IO_OK ||
           fail("the reference image could not be written");
}

bool trainFont(std::string& block)
{
    lmsx::VessaOcr trainer;
    const ocrtest::GreyImage cells =
        ocrtest::renderCells(kCharset, kCellWidth, kLineHeight, kPointSize, ocrtest::kFont);
    if (!ocrtest::trainCells(trainer, cells, kCharset, kCellWidth)) {
        return fail(("the OCR font could not be trained: " + cells.problem).c_str());
    }
    const std::vector<unsigned char> bytes = lmsx::OcrFontBlock::make(trainer);
    block.assign(bytes.begin(), bytes.end());
    return !block.empty() || fail("the OCR font block is empty");
}

bool writeFacts(const std::string& path)
{
    std::ofstream facts(path);
    facts << "band_edge " << kBandLeft << "\n"
          << "grey " << kGreyLevel << "\n"
          << "red " << kRed[0] << " " << kRed[1] << " " << kRed[2] << "\n"
          << "left_disc " << kLeftDisc[0] << " " << kLeftDisc[1] << " " << kLeftDisc[2] << "\n"
          << "right_disc " << kRightDisc[0] << " " << kRightDisc[1] << " " << kRightDisc[2] << "\n"
          << "bead_width " << kBeadWidth << "\n"
          << "barcode " << kBarcodeData << "\n"
          << "ocr " << kOcrLine << "\n";
    return facts.good() || fail("the facts file could not be written");
}

std::string readFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: lmsx-all-tools-root <data-root> <script> <ip1 port> <facts file>\n");
        return 64;
    }
    const std::string root = argv[1];
    const std::string script = readFile(argv[2]);
    const long port = std::strtol(argv[3], nullptr, 10);
    if (script.empty() || port <= 0 || port > 65535) {
        std::fprintf(stderr, "lmsx-all-tools-root: no script in %s, or no port number in \"%s\"\n", argv[2], argv[3]);
        return 64;
    }
    if (!ocrtest::canRender()) {
        std::fprintf(stderr, "lmsx-all-tools-root: ImageMagick or DejaVu Sans Mono missing\n");
        return 77;
    }
    volumeSetDataRoot(root);
    sensorhw::ImagerHead& imager = sensorhw::ImagerHead::instance();
    if (!imager.loadSetting(root) || std::string(imager.head().name) != kHead) {
        std::fprintf(stderr, "lmsx-all-tools-root: the imager head of %s is not %s\n", root.c_str(), kHead);
        return 64;
    }
    const std::filesystem::path images = std::filesystem::path(root) / "images";
    std::filesystem::create_directories(images);
    Scene scene(40);
    std::string font;
    std::string reference;
    bool laidOut = trainFont(font) && drawScene(scene) && mosaicOf(scene, imager.head(), reference);
    if (laidOut) {
        lmsx::test::camhal_support::writeBmp((images / "scene.bmp").string(), scene.picture());
        std::vector<lmsx::sample::DataBlock> blocks(2);
        blocks[0].name = "font.bfl";
        blocks[0].bytes = std::move(font);
        blocks[1].name = kReferenceBlock;
        blocks[1].bytes = std::move(reference);
        laidOut = lmsx::sample::writeCameraFile(static_cast<uint32_t>(port)) &&
                  lmsx::sample::storeInspection("all tools", script, blocks) && writeFacts(argv[4]);
    }
    if (!laidOut) {
        std::fprintf(stderr, "lmsx-all-tools-root: the inspection could not be laid out on %s\n", root.c_str());
        return 1;
    }
    std::printf("lmsx-all-tools-root: every-tool inspection 1 laid out on %s (ip1 port %ld)\n", root.c_str(), port);
    return 0;
}
