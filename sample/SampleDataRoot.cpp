// lmsx-sample: lays out a sample inspection on a sensor's data root, for
// `make run` and the end-to-end tests. On a data root without stored
// inspection 1 it writes
//   - the camera file: inspecting on trigger edges with inspection 1 enabled;
//     every I/O pin and the system lines sourcing (a high level is on), pin 1
//     the pass and pin 2 the fail output, the others inputs;
//   - inspection 1 ("sample"): the given script as its Inspect.tcl, marked
//     as made for this sensor (the R8 board with the data root's imager
//     head), so that it can be downloaded and uploaded back;
//   - two grey 640x480 images of one scene, the second moved 30 pixels
//     right, in images/ when it holds none.
// A data root that holds inspection 1 is left as it is.
//
//   lmsx-sample <data-root> <script>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "SampleLayout.h"
#include "hal/LMSXPlatformType.h"
#include "sensorhw/ImagerHead.h"
#include "vxworks/ioLib.h"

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
    if (lmsx::sample::holdsInspection()) {
        std::printf("lmsx-sample: %s already holds inspection 1; it is kept\n", root.c_str());
        return 0;
    }
    // The head the sensor will report (the CCD for a word no head answers
    // to, as the sensor takes it): the sample is marked as made for it.
    sensorhw::ImagerHead& head = sensorhw::ImagerHead::instance();
    head.loadSetting(root);
    const std::string marked =
        lmsx::sample::withSensorIdentity(script.str(), lmsx::LMSX_R8_PLATFORM, head.head().type);
    if (!lmsx::sample::writeCameraFile() || !lmsx::sample::storeInspection("sample", marked) ||
        !lmsx::sample::writeSampleImages(root)) {
        std::fprintf(stderr, "lmsx-sample: the sample could not be laid out on %s\n", root.c_str());
        return 1;
    }
    std::printf("lmsx-sample: sample inspection 1 laid out on %s\n", root.c_str());
    return 0;
}
