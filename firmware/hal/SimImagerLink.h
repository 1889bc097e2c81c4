#pragma once
// The link between the imager driver and the simulated imager head: the
// head sees the driver's field of view, exposure, gain and DAC values, and
// takes its frames from the data root's images folder. It lives here rather
// than in the device model because the images are read with the vision
// module's bounded BMP reader, which the device model does not link.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sensorhw/ImagerHead.h"

namespace lmsx {

class Imager;

// The BMP files of a folder in name order, taken one after the other and
// from the start again after the last. Files that do not decode are
// skipped with a console line.
class SimImageFolder {
public:
    explicit SimImageFolder(std::string folder) : m_folder(std::move(folder)) {}

    // The next decodable image (RGB), or nothing when the folder holds none.
    std::optional<sensorhw::ImagerFrame> next();

    // Decodes one BMP file with the bounded reader; nothing when it fails.
    static std::optional<sensorhw::ImagerFrame> readBmp(const std::string& path);

private:
    std::vector<std::string> listFiles() const;

    std::string m_folder;
    size_t m_next = 0;
};

// Plugs the driver and "<data root>/images" into the simulated head and
// installs the head on the device. The driver must outlive the link (the
// facade detaches it before it deletes the driver).
void attachSimulatedImager(Imager* imager);
// Installs the head alone (the drivers read its identification while they
// are built); its view is then the whole pixel array.
void installSimulatedHead();
void detachSimulatedImager();
// What the head sees of a driver: field of view, exposure, gain, DACs, start colour.
sensorhw::ImagerView simulatedViewOf(Imager* imager);
// The head the simulated device carries, as an imager type.
int32_t simulatedImagerType();

}  // namespace lmsx
