#pragma once
// The link between the imager driver and the simulated imager head: the
// head sees the driver's field of view, exposure, gain and DAC values, and
// takes its frames from the data root's images folder. It lives here rather
// than in the device model because the images are read with the vision
// module's bounded BMP reader, which the device model does not link.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sensorhw/ImagerHead.h"

namespace lmsx {

class Imager;

// The BMP files of a folder in name order, taken one after the other and
// from the start again after the last. Files that do not decode are
// skipped with a console line.
//
// What a file decoded to is kept while the folder lists the same files and
// the file keeps its size, modification and change times and inode; a file
// that changes in any of them is read again. Frames are kept up to a
// budget of bytes; files beyond it, and files that do not decode, are read
// at every turn.
class SimImageFolder {
public:
    static constexpr size_t kKeptBytes = size_t{64} << 20;

    explicit SimImageFolder(std::string folder, size_t keptBytes = kKeptBytes)
        : m_folder(std::move(folder)), m_keptBytes(keptBytes)
    {
    }

    // The next decodable image, or nullptr when the folder holds none. The
    // frame is shared with what the folder keeps, so it never changes.
    std::shared_ptr<const sensorhw::ImagerFrame> next();

    // Decodes one BMP file with the bounded reader (RGB); nothing when it fails.
    static std::optional<sensorhw::ImagerFrame> readBmp(const std::string& path);

private:
    // What tells a file's versions apart.
    struct FileStamp {
        int64_t size = 0;
        int64_t modifiedNs = 0;
        int64_t changedNs = 0;
        uint64_t inode = 0;
        bool operator==(const FileStamp&) const = default;
    };
    struct Kept {
        FileStamp stamp;
        std::shared_ptr<const sensorhw::ImagerFrame> frame;
    };

    std::vector<std::string> listFiles() const;
    std::shared_ptr<const sensorhw::ImagerFrame> load(const std::string& name);
    void forget(const std::string& name);

    std::string m_folder;
    size_t m_keptBytes;
    size_t m_next = 0;
    // The listing the kept files belong to, and what they decoded to.
    std::vector<std::string> m_names;
    std::map<std::string, Kept> m_kept;
    size_t m_keptTotal = 0;
};

// Plugs the driver and "<data root>/images" into the simulated head and
// installs the head on the device. The driver must outlive the link (the
// facade detaches it before it deletes the driver).
void attachSimulatedImager(Imager* imager);
// Installs the head alone (the drivers read its identification while they
// are built); its view is then the whole pixel array.
void installSimulatedHead();
// Unplugs the driver: once it returns, no capture writes into the facade's
// buffers (ImagerHead::detach).
void detachSimulatedImager();
// What the head sees of a driver: field of view, exposure, gain, DACs, start colour.
sensorhw::ImagerView simulatedViewOf(Imager* imager);
// The head the simulated device carries, as an imager type.
int32_t simulatedImagerType();

}  // namespace lmsx
