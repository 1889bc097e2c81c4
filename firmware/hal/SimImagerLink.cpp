// The link between the imager driver and the simulated imager head.
#include "hal/SimImagerLink.h"

#include <sys/stat.h>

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

// Feeds the simulated head with images and driver settings. attachSimulatedImager() gives the head
// two callbacks: one steps through the BMP files of a folder with SimImageFolder::next(), the
// other reads the driver's settings through simulatedViewOf() whenever it is called. next() lists
// the folder anew, load() reuses a kept frame while the file's stamp matches, and readBmp()
// decodes the rest. File names qualify by a .bmp ending in upper or lower case.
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

// The seconds are widened first, so the product is formed in 64 bits: 2 s and 5 ns give
// 2000000005.
int64_t nanoseconds(const timespec& time) { return int64_t{time.tv_sec} * 1000000000 + time.tv_nsec; }

// An RGB frame whose pixels are all grey as one channel: it renders the same
// on every head, in a third of the memory.
sensorhw::ImagerFrame oneChannelWhereGrey(sensorhw::ImagerFrame frame)
{
    const std::vector<uint8_t>& rgb = frame.pixels;
    // One pixel with unequal channels is enough to give the frame back as it came. An all-grey one
    // of 640 x 480 shrinks from 921600 to 307200 bytes.
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        if (rgb[i + 1] != rgb[i] || rgb[i + 2] != rgb[i]) {
            return frame;
        }
    }
    std::vector<uint8_t> grey(rgb.size() / 3);
    for (size_t i = 0; i < grey.size(); ++i) {
        grey[i] = rgb[3 * i];
    }
    frame.channels = 1;
    frame.pixels = std::move(grey);
    return frame;
}

}  // namespace

std::vector<std::string> SimImageFolder::listFiles() const
{
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a folder that cannot be opened yields an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(m_folder, error)) {
        if (entry.is_regular_file(error) && isBmpName(entry.path().filename().string())) {
            names.push_back(entry.path().filename().string());
        }
    }
    // Directory order is unspecified; without the sort next() could take a mere reordering for a
    // changed folder and drop its frames.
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
    // The decoder delivers blue first and the frame holds red first, so the outer bytes of each
    // pixel change places.
    for (uint32_t i = 0; i + 2 < size; i += 3) {
        frame.pixels[i] = bgr[i + 2];
        frame.pixels[i + 1] = bgr[i + 1];
        frame.pixels[i + 2] = bgr[i];
    }
    return frame;
}

void SimImageFolder::forget(const std::string& name)
{
    const auto kept = m_kept.find(name);
    if (kept != m_kept.end()) {
        // The size is read from the entry, so the total must be lowered before the erase. A caller
        // still holding the frame keeps it alive.
        m_keptTotal -= kept->second.frame->pixels.size();
        m_kept.erase(kept);
    }
}

std::shared_ptr<const sensorhw::ImagerFrame> SimImageFolder::load(const std::string& name)
{
    const std::string path = m_folder + "/" + name;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        forget(name);
        return nullptr;
    }
    // Taken before the file is read: a write during decoding leaves a newer stamp on disk, and the
    // next turn reads the file again.
    const FileStamp stamp{status.st_size, nanoseconds(status.st_mtim), nanoseconds(status.st_ctim), status.st_ino};
    const auto kept = m_kept.find(name);
    if (kept != m_kept.end() && kept->second.stamp == stamp) {
        return kept->second.frame;
    }
    forget(name);
    // A file that does not decode is read again at its next turn, as the
    // reader's diagnostics and the skip line come at every turn.
    std::optional<sensorhw::ImagerFrame> decoded = readBmp(path);
    if (!decoded) {
        return nullptr;
    }
    auto frame = std::make_shared<const sensorhw::ImagerFrame>(oneChannelWhereGrey(std::move(*decoded)));
    // The total stays within the budget, so the difference cannot wrap. A frame too large for what
    // is left is still returned, just not kept.
    if (frame->pixels.size() <= m_keptBytes - m_keptTotal) {
        m_kept[name] = Kept{stamp, frame};
        m_keptTotal += frame->pixels.size();
    }
    return frame;
}

std::shared_ptr<const sensorhw::ImagerFrame> SimImageFolder::next()
{
    std::vector<std::string> names = listFiles();
    if (names != m_names) {
        m_kept.clear();
        m_keptTotal = 0;
        m_names = std::move(names);
    }
    for (size_t tried = 0; tried < m_names.size(); ++tried) {
        const std::string& name = m_names[m_next % m_names.size()];
        // Stays between 1 and the number of names; with three names, 3 wraps to index 0 at the
        // next step. The modulo also covers a list that has shrunk, and with an empty list the
        // loop body is not entered.
        m_next = m_next % m_names.size() + 1;
        if (std::shared_ptr<const sensorhw::ImagerFrame> frame = load(name)) {
            return frame;
        }
        conPrintf("SimImageFolder: %s is not a readable BMP, skipped\n", name.c_str());
    }
    return nullptr;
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
    // The lambda shares ownership of the folder, so its position and kept frames last as long as
    // the head holds this source.
    head.setSharedFrameSource([folder] { return folder->next(); });
    head.setViewSource([imager] { return simulatedViewOf(imager); });
    head.install();
}

void installSimulatedHead()
{
    sensorhw::ImagerHead& head = sensorhw::ImagerHead::instance();
    head.setViewSource(nullptr);
    head.install();
}

void detachSimulatedImager() { sensorhw::ImagerHead::instance().detach(); }

int32_t simulatedImagerType() { return sensorhw::ImagerHead::instance().head().type; }

}  // namespace lmsx
