#pragma once
// The FPGA and camera-head configuration images of each product: where the
// loader finds them (on flash, gzip-compressed, or on the boot host) and
// which RAM-disk file the hardware layer reads them from.
#include <vector>

namespace lmsx {

struct ConfigImage {
    const char* flashFile;    // "/Tffs0/<name>.gz"
    const char* ramDiskFile;  // "/RamDisk0/..."
    const char* hostPath;     // on the boot host's device, without the device
};

// The images of a product, in copy order. The Dale families choose as the
// loader's release does (chooseDaleImage). False, with the console line that says
// why, for a product without images (27 and above) or a Dale hardware id of
// another board.
bool configImagesFor(int product, const char* hardwareId, std::vector<ConfigImage>& images);

}  // namespace lmsx
