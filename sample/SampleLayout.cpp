// Laying out an inspection on a sensor's data root.
#include "SampleLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "storage/InspContainer.h"
#include "storage/LMSXFileIO.h"
#include "vision/ImageProcessing/IO/BMPWriter.h"
#include "vision/ImageProcessing/IO/ImageIOResult.h"
#include "vision/ImageProcessing/Image.h"
#include "vxworks/ioLib.h"

namespace lmsx::sample {

namespace {

constexpr const char* kInspection = "/Tffs0/InspRoot/Insp0001.ins";
constexpr const char* kCameraFile = "/Tffs0/lmsx.cam";
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

bool onVolume(const char* name)
{
    struct stat st {};
    return ioStat(name, &st) == 0;
}

// The sample scene, moved `shift` columns right: a bright band along the
// top whose left edge the locate tool finds, a grey patch, and two bright
// discs 300 pixels apart on a dark ground.
class SampleScene {
public:
    explicit SampleScene(int32_t shift) : m_image(kWidth, kHeight, static_cast<unsigned char>(40))
    {
        fill(430 + shift, 0, kWidth - 1, 59, 220);
        fill(100 + shift, 80, 179 + shift, 129, 180);
        disc(150 + shift, 250, 40);
        disc(450 + shift, 250, 25);
    }
    bool write(const std::string& path) const
    {
        return writeImageToBMPFile(m_image, std::fopen(path.c_str(), "wb")) == IMAGE_IO_OK;
    }

private:
    // Columns left..right and rows top..bottom, both included.
    void fill(int32_t left, int32_t top, int32_t right, int32_t bottom, unsigned char level)
    {
        for (int32_t y = top; y <= bottom; ++y) {
            std::fill_n(m_image.pixels + y * kWidth + left, right - left + 1, level);
        }
    }
    void disc(int32_t cx, int32_t cy, int32_t radius)
    {
        for (int32_t dy = -radius; dy <= radius; ++dy) {
            const auto half = static_cast<int32_t>(std::sqrt(static_cast<double>(radius * radius - dy * dy)));
            fill(cx - half, cy + dy, cx + half, cy + dy, 220);
        }
    }

    Image<unsigned char> m_image;
};

bool setIpPort(LMSXFileIO& file, uint32_t port)
{
    TY_FILEIO_IP_PORT_CONFIG config{};
    if (!file.get_ip_comm_port_config(FILEIO_IP1, config)) {
        return false;
    }
    config.port = port;
    return file.set_ip_comm_port_config(FILEIO_IP1, &config);
}

}  // namespace

bool holdsInspection() { return onVolume(kInspection); }

std::string withSensorIdentity(const std::string& script, int32_t platform, int32_t imager)
{
    const std::string block = "inspmgr theinspmgr {\n";
    const size_t line = script.starts_with(block) ? 0 : script.find("\n" + block);
    if (line == std::string::npos || script.find("param_config_sensor_id") != std::string::npos) {
        return script;
    }
    const size_t inside = line + (line == 0 ? 0 : 1) + block.size();
    char identity[96];
    std::snprintf(identity, sizeof identity, "     param_config_sensor_id {%X %X 0 0 0 0 0}\n",
                  static_cast<unsigned>(platform), static_cast<unsigned>(imager));
    return script.substr(0, inside) + identity + script.substr(inside);
}

bool writeCameraFile(uint32_t ipPort)
{
    LMSXFileIO* file = LMSXFileIO::Instance();
    if (onVolume(kCameraFile)) {
        file->Load();
    }
    file->SetCameraMode(FILEIO_CAMERA_INSPECT);
    file->SetEnabledState(1);
    file->SetEnabledInspection(1);
    file->set_trigger_mode(TRIGGER_TRIGGERED);
    // On the R8 board the inputs take the system lines' physical type.
    bool ok = file->set_trigger_port_physical_type(IO_PNP) && file->set_product_port_physical_type(IO_PNP);
    const IO_TYPE pins[] = {IO_INPUT, IO_PASS, IO_FAIL, IO_INPUT, IO_INPUT, IO_INPUT};
    for (int32_t pin = 0; pin < NUM_IO_PINS; ++pin) {
        ok = file->set_io_configuration(IO_CONFIG_STRUCT{pin, IO_PNP, pins[pin]}) && ok;
    }
    if (ipPort > 0) {
        ok = setIpPort(*file, ipPort) && ok;
    }
    return file->Save(true) == 1 && ok;
}

bool storeInspection(const std::string& name, const std::string& script, const std::vector<DataBlock>& blocks)
{
    ioMkdir("/Tffs0/InspRoot");
    InspectionContainer container(kInspection, InspectionContainer::Replace);
    bool ok = container.SetInspectionName(name.c_str()) &&
              container.WriteDataBlock("Inspect.tcl", script.data(), static_cast<int32_t>(script.size()), true);
    for (const DataBlock& block : blocks) {
        ok = ok && container.WriteDataBlock(block.name.c_str(), block.bytes.data(),
                                            static_cast<int32_t>(block.bytes.size()), true);
    }
    return container.closeContainer() && ok;
}

bool writeSampleImages(const std::string& root)
{
    const std::filesystem::path images = std::filesystem::path(root) / "images";
    std::filesystem::create_directories(images);
    for (const auto& entry : std::filesystem::directory_iterator(images)) {
        if (entry.path().extension() == ".bmp") {
            return true;
        }
    }
    return SampleScene(0).write((images / "sample-1.bmp").string()) &&
           SampleScene(30).write((images / "sample-2.bmp").string());
}

}  // namespace lmsx::sample
