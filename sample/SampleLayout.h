#pragma once
// Laying out an inspection on a sensor's data root, before the sensor
// starts: the camera file, a stored inspection with its script and data
// blocks, and images for the simulated imager. Shared by lmsx-sample and
// the end-to-end tests. Call volumeSetDataRoot() with the root first.
#include <cstdint>
#include <string>
#include <vector>

namespace lmsx::sample {

// A named data block of a stored inspection (a font, a reference mark).
struct DataBlock {
    std::string name;
    std::string bytes;
};

// Whether the flash volume holds stored inspection 1.
bool holdsInspection();

// Writes the camera file (keeping what an existing one holds beyond these):
// inspecting on trigger edges with inspection 1 enabled; every I/O pin and
// the system lines sourcing, pin 1 the pass and pin 2 the fail output, the
// others inputs. A TCP port number above 0 becomes comm port ip1's. False
// when any setting or the save failed.
bool writeCameraFile(uint32_t ipPort = 0);

// The script marked with the sensor it is made for, as an inspection the
// sensor's own tools save it: "param_config_sensor_id" of "theinspmgr" with
// the platform and imager type (hexadecimal) and five words 0. Without that
// mark the web forms refuse the inspection when it is uploaded back. A
// script that already names a sensor, or has no "inspmgr theinspmgr {"
// line, is returned as it is.
std::string withSensorIdentity(const std::string& script, int32_t platform, int32_t imager);

// Stores inspection 1 under the name, with the script as its Inspect.tcl
// and the blocks beside it. False when any write failed.
bool storeInspection(const std::string& name, const std::string& script, const std::vector<DataBlock>& blocks = {});

// The sample images: two grey 640x480 pictures of the same scene, the
// second 30 pixels further right, in <root>/images when the folder holds no
// BMP file yet. False when a file could not be written.
bool writeSampleImages(const std::string& root);

}  // namespace lmsx::sample
