// The link between the imager driver and the simulated imager head.
#include "hal/SimImagerLink.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "hal/Imager.h"
#include "vision/ImageProcessing/IO/BMPReader.h"
#include "vision/ImageProcessing/IO/ImageIOResult.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace lmsx {

namespace {

bool isBmpName(const std::string& name)
{
    if (name.size() < 4) {
        return false;
    }
    std::string extension = name.substr(name.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".bmp";
}

}  // namespace

std::vector<std::string> SimImageFolder::listFiles() const
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder, error)) {
        if (entry.is_regular_file(error) && isBmpName(entry.path().filename().string())) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<sensorhw::ImagerFrame> SimImageFolder::readBmp(const std::string& path)
{
    FILE* stream = std::fopen(path.c_str(), "rb");
    unsigned char* buffer = nullptr;
    uint32_t length = 0;
    if (stream == nullptr || readBMPFileIntoBuffer(stream, buffer, length) != IMAGE_IO_OK) {
        return std::nullopt;
    }
    std::unique_ptr<unsigned char[]> file(buffer);
    unsigned char* pixels = nullptr;
    uint32_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    if (readBMPFromBuffer(file.get(), length, BMP_COLOR24, pixels, size, width, height) != IMAGE_IO_OK) {
        return std::nullopt;
    }
    std::unique_ptr<unsigned char[]> bgr(pixels);
    sensorhw::ImagerFrame frame;
    frame.width = width;
    frame.height = height;
    frame.channels = 3;
    frame.pixels.resize(size);
    for (uint32_t i = 0; i + 2 < size; i += 3) {
        frame.pixels[i] = bgr[i + 2];
        frame.pixels[i + 1] = bgr[i + 1];
        frame.pixels[i + 2] = bgr[i];
    }
    return frame;
}

std::optional<sensorhw::ImagerFrame> SimImageFolder::next()
{
    const std::vector<std::string> names = listFiles();
    for (size_t tried = 0; tried < names.size(); ++tried) {
        const std::string& name = names[m_next % names.size()];
        m_next = m_next % names.size() + 1;
        std::optional<sensorhw::ImagerFrame> frame = readBmp(m_folder + "/" + name);
        if (frame) {
            return frame;
        }
        conPrintf("SimImageFolder: %s is not a readable BMP, skipped\n", name.c_str());
    }
    return std::nullopt;
}

sensorhw::ImagerView simulatedViewOf(Imager* imager)
{
    sensorhw::ImagerView view;
    tagRECT fov;
    imager->getCurrentFov(fov);
    view.left = fov.left;
    view.top = fov.top;
    view.right = fov.right;
    view.bottom = fov.bottom;
    view.exposureUs = imager->getExposureTime();
    view.gainPercent = imager->getGain();
    view.dacRaw = imager->getDacRaw();
    view.dacFine = imager->getDacFine();
    view.startColor = imager->getBayerStartColorForCurrentFOV();
    return view;
}

void attachSimulatedImager(Imager* imager)
{
    sensorhw::ImagerHead& head = sensorhw::ImagerHead::instance();
    auto folder = std::make_shared<SimImageFolder>(volumeDataRoot() + "/images");
    head.setFrameSource([folder] { return folder->next(); });
    head.setViewSource([imager] { return simulatedViewOf(imager); });
    head.install();
}

void installSimulatedHead()
{
    sensorhw::ImagerHead& head = sensorhw::ImagerHead::instance();
    head.setViewSource(nullptr);
    head.install();
}

void detachSimulatedImager()
{
    sensorhw::ImagerHead& head = sensorhw::ImagerHead::instance();
    head.setViewSource(nullptr);
    head.setFrameSource(nullptr);
}

int32_t simulatedImagerType() { return sensorhw::ImagerHead::instance().head().type; }

}  // namespace lmsx
