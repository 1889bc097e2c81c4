// lmsx-sample: lays out a sample inspection on a sensor's data root, for
// `make run` and the end-to-end tests. On a data root without stored
// inspection 1 it writes
//   - the camera file: inspecting on trigger edges with inspection 1 enabled;
//     every I/O pin and the system lines sourcing (a high level is on), pin 1
//     the pass and pin 2 the fail output, the others inputs;
//   - inspection 1 ("sample"): the given script as its Inspect.tcl;
//   - two grey 640x480 images in images/ when it holds none.
// A data root that holds inspection 1 is left as it is.
//
//   lmsx-sample <data-root> <script>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "storage/InspContainer.h"
#include "vision/ImageProcessing/IO/BMPWriter.h"
#include "vision/ImageProcessing/IO/ImageIOResult.h"
#include "vision/ImageProcessing/Image.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/ioLib.h"

namespace {

constexpr const char* kInspection = "/Tffs0/InspRoot/Insp0001.ins";
constexpr const char* kCameraFile = "/Tffs0/lmsx.cam";
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

bool onVolume(const char* name)
{
    const std::optional<std::string> path = volumeResolve(name);
    return path.has_value() && std::filesystem::exists(*path);
}

// A grey image whose level rises from left to right, from `low` to `high`.
bool writeGreyBmp(const std::string& path, uint8_t low, uint8_t high)
{
    lmsx::Image<unsigned char> image(kWidth, kHeight);
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            image.pixels[y * kWidth + x] = static_cast<unsigned char>(low + (high - low) * x / (kWidth - 1));
        }
    }
    return lmsx::writeImageToBMPFile(image, std::fopen(path.c_str(), "wb")) == lmsx::IMAGE_IO_OK;
}

bool writeCameraFile()
{
    lmsx::LMSXFileIO* file = lmsx::LMSXFileIO::Instance();
    if (onVolume(kCameraFile)) {
        file->Load();
    }
    file->SetCameraMode(lmsx::FILEIO_CAMERA_INSPECT);
    file->SetEnabledState(1);
    file->SetEnabledInspection(1);
    file->set_trigger_mode(lmsx::TRIGGER_TRIGGERED);
    // On the R8 board the inputs take the system lines' physical type.
    bool ok = file->set_trigger_port_physical_type(lmsx::IO_PNP) && file->set_product_port_physical_type(lmsx::IO_PNP);
    const lmsx::IO_TYPE pins[] = {lmsx::IO_INPUT, lmsx::IO_PASS, lmsx::IO_FAIL,
                                  lmsx::IO_INPUT, lmsx::IO_INPUT, lmsx::IO_INPUT};
    for (int32_t pin = 0; pin < lmsx::NUM_IO_PINS; ++pin) {
        ok = file->set_io_configuration(lmsx::IO_CONFIG_STRUCT{pin, lmsx::IO_PNP, pins[pin]}) && ok;
    }
    return file->Save(true) == 1 && ok;
}

bool storeInspection(const std::string& script)
{
    ioMkdir("/Tffs0/InspRoot");
    lmsx::InspectionContainer container(kInspection, lmsx::InspectionContainer::Replace);
    return container.SetInspectionName("sample") &&
           container.WriteDataBlock("Inspect.tcl", script.data(), static_cast<int32_t>(script.size()), true) &&
           container.closeContainer();
}

bool writeImages(const std::string& root)
{
    const std::filesystem::path images = std::filesystem::path(root) / "images";
    std::filesystem::create_directories(images);
    for (const auto& entry : std::filesystem::directory_iterator(images)) {
        if (entry.path().extension() == ".bmp") {
            return true;
        }
    }
    return writeGreyBmp((images / "sample-1.bmp").string(), 40, 220) &&
           writeGreyBmp((images / "sample-2.bmp").string(), 20, 120);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: lmsx-sample <data-root> <script>\n");
        return 64;
    }
    const std::string root = argv[1];
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream script;
    script << in.rdbuf();
    if (!in || script.str().empty()) {
        std::fprintf(stderr, "lmsx-sample: cannot read the script %s\n", argv[2]);
        return 1;
    }
    std::filesystem::create_directories(std::filesystem::path(root) / "Tffs0");
    volumeSetDataRoot(root);
    if (onVolume(kInspection)) {
        std::printf("lmsx-sample: %s already holds inspection 1; it is kept\n", root.c_str());
        return 0;
    }
    if (!writeCameraFile() || !storeInspection(script.str()) || !writeImages(root)) {
        std::fprintf(stderr, "lmsx-sample: the sample could not be laid out on %s\n", root.c_str());
        return 1;
    }
    std::printf("lmsx-sample: sample inspection 1 laid out on %s\n", root.c_str());
    return 0;
}
