#pragma once
// What the loader's release decides: whether the boot reads a hardware id,
// which of the barcode kit's modules it loads, and how a Dale family's FPGA
// image is chosen. LoaderRelease.cpp is the current release's; the R7
// loader (Modloader7) takes LoaderReleaseOlder.cpp in its place.
#include <initializer_list>
#include <span>
#include <vector>

#include "boot/modloader/ConfigImages.h"

namespace lmsx {

// The boot's hardware id into a buffer of `size` characters; false (with
// the console's notice) stops the boot. The R7 loader reads none: an empty
// id, and the boot goes on.
bool bootHardwareId(char* buffer, int size);

// The kit's modules in load order, for the products that load the kit.
std::span<const char* const> barcodeKitModules();

// One board of a Dale family: its hardware id and its FPGA image.
struct DaleBoard {
    const char* hardwareId;
    ConfigImage image;
};

// A Dale family's FPGA image, by the hardware id (exact comparison; another
// id prints the family's line and gives false), or on R7 the family's one
// image, its first board's.
bool chooseDaleImage(std::initializer_list<DaleBoard> boards, const char* hardwareId, const char* family,
                     std::vector<ConfigImage>& images);

}  // namespace lmsx
