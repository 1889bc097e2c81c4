// The product-to-image table of the module loader.
#include "boot/modloader/ConfigImages.h"

#include "boot/modloader/LoaderRelease.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// RAM-disk target shared by the entries that name it. A product's list below holds at most one
// such entry, because two of them would have the same destination file.
constexpr const char* kFpga = "/RamDisk0/FPGA.rbf";

// The oldest platform keeps its own file names and has no FPGA.rbf.
constexpr ConfigImage kQorlinex{"/Tffs0/qorlinex.gz", "/RamDisk0/qorlinex.rbf",
                                "Hardware/R7Platform/Binaries/qorlinex.rbf"};
constexpr ConfigImage kHbflexBit{"/Tffs0/hbflex.gz", "/RamDisk0/hbflex.bit", "Hardware/R7Platform/Binaries/hbflex.bit"};
constexpr ConfigImage kHbflexRbf{"/Tffs0/hbrbf.gz", "/RamDisk0/hbflex.rbf", "Hardware/R7Platform/Binaries/hbflex.rbf"};

constexpr ConfigImage kKestrelFpga{"/Tffs0/KestrelFpga.gz", kFpga,
                                   "Hardware/KestrelPlatformController/Projects/VornFPGA2C20/KestrelFpga.rbf"};
constexpr ConfigImage kKestrelColorFpga{
    "/Tffs0/KestrelColorFpga.gz", kFpga,
    "Hardware/KestrelPlatformController/Projects/VornFPGA2C35/KestrelColorFpga.rbf"};
constexpr ConfigImage kKestrel13Fpga{"/Tffs0/Kestrel13Fpga.gz", kFpga,
                                     "Hardware/KestrelPlatformController/Projects/VornFPGA13/Kestrel13Fpga.rbf"};
constexpr ConfigImage kHeadBoot{"/Tffs0/HeadBoot.gz", "/RamDisk0/HeadBoot.rbf",
                                "Hardware/KestrelPlatformHead/Binaries/HeadBoot.rbf"};
constexpr ConfigImage kHbSonyRbf{"/Tffs0/HbSonyRbf.gz", "/RamDisk0/HbSony.rbf",
                                 "Hardware/KestrelPlatformHead/Binaries/HbSony.rbf"};
// The three names of an entry are independent: this image is HbSony.bit on the RAM disk but
// hbflex.bit on the host, so neither path can be derived from the other.
constexpr ConfigImage kHbSonyBit{"/Tffs0/HbSonyBit.gz", "/RamDisk0/HbSony.bit",
                                 "Hardware/KestrelPlatformHead/Binaries/hbflex.bit"};
constexpr ConfigImage kHbMicron{"/Tffs0/HbMicron.gz", "/RamDisk0/HbMicron.rbf",
                                "Hardware/KestrelPlatformHead/Binaries/HbMicron.rbf"};
constexpr ConfigImage kHbIbis{"/Tffs0/HbIbis.gz", "/RamDisk0/HbIbis.rbf",
                              "Hardware/KestrelPlatformHead/Binaries/HbIbis.rbf"};

constexpr ConfigImage kGeoNational{"/Tffs0/GeoPatFindNational.gz", kFpga,
                                   "Hardware/R8Platform/Projects/National1C6Geo/GeoPatFindNational.rbf"};
constexpr ConfigImage kGeoFillFactory{"/Tffs0/GeoPatFindFillFactory.gz", kFpga,
                                      "Hardware/R8Platform/Projects/FillFactory1C12Geo/GeoPatFindFillFactory.rbf"};
constexpr ConfigImage kGeoSony{"/Tffs0/GeoPatFindSony.gz", kFpga,
                               "Hardware/R8Platform/Projects/Sony1C6Barcode/GeoPatFindSony.rbf"};

// Both DaleSony entries end in DaleSony.rbf on the host and differ there by directory. Their flash
// files share one directory, so the 1C12 or 3C25 suffix keeps them apart.
constexpr ConfigImage kDaleSony1C12{"/Tffs0/DaleSony1C12.gz", kFpga,
                                    "Hardware/R8Platform/Projects/Sony1C12Dale/DaleSony.rbf"};
constexpr ConfigImage kDaleSony3C25{"/Tffs0/DaleSony3C25.gz", kFpga,
                                    "Hardware/R8SealedPlatform/Projects/Sony3C25Dale/DaleSony.rbf"};
// Same host file as kGeoFillFactory, under a flash name of its own. A change of the host path has
// to be made in both entries.
constexpr ConfigImage kGeoFillFactory1C12{"/Tffs0/GeoPatFindFillFactory1C12.gz", kFpga,
                                          "Hardware/R8Platform/Projects/FillFactory1C12Geo/GeoPatFindFillFactory.rbf"};
constexpr ConfigImage kGeoFillFactory3C25{
    "/Tffs0/GeoPatFindFillFactory3C25.gz", kFpga,
    "Hardware/R8SealedPlatform/Projects/FillFactory3C25Geo/GeoPatFindFillFactory.rbf"};
constexpr ConfigImage kGeoMicron1C12{"/Tffs0/GeoPatFindMicron1C12.gz", kFpga,
                                     "Hardware/R8Platform/Projects/Micron1C12Geo/GeoPatFindMicron.rbf"};
constexpr ConfigImage kGeoMicron3C25{"/Tffs0/GeoPatFindMicron3C25.gz", kFpga,
                                     "Hardware/R8SealedPlatform/Projects/Micron3C25Geo/GeoPatFindMicron.rbf"};

}  // namespace

// Products 0 to 26 each have a case. Those with a fixed list ignore hardwareId; 19 to 24 pass it
// to chooseDaleImage and return its result. A new product needs a case of its own, or it ends in
// the error branch.
bool configImagesFor(int product, const char* hardwareId, std::vector<ConfigImage>& images)
{
    // Cleared first so that a vector reused from an earlier product does not keep its old images
    // when the default branch returns false.
    images.clear();
    switch (product) {
    case 0:
    case 26:
        images = {kQorlinex, kHbflexBit, kHbflexRbf};
        return true;
    case 1:
    case 2:
    case 3:
    case 4:
        images = {kKestrelFpga, kHeadBoot, kHbSonyRbf, kHbSonyBit};
        return true;
    case 5:
    case 6:
        images = {kKestrelColorFpga, kHeadBoot, kHbMicron};
        return true;
    case 7:
        images = {kKestrelColorFpga, kHeadBoot, kHbIbis};
        return true;
    case 8:
    case 9:
        images = {kKestrel13Fpga, kHeadBoot, kHbIbis};
        return true;
    case 11:
    case 12:
    case 13:
        images = {kGeoNational};
        return true;
    case 14:
    case 15:
    case 16:
    case 18:
    case 25:
        images = {kGeoFillFactory};
        return true;
    case 10:
    case 17:
        images = {kGeoSony};
        return true;
    case 19:
    case 21:
        // The board decides here: "R8Type4" is paired with the 1C12 image, "R8Type24" with the
        // 3C25 one.
        return chooseDaleImage({{"R8Type4", kDaleSony1C12}, {"R8Type24", kDaleSony3C25}}, hardwareId, "R8 DALE",
                               images);
    case 20:
    case 22:
        // Two hardware ids share an image: "R8Type5" and "R8Type15" both stand for the 1C12 file,
        // "R8Type25" for the 3C25 file.
        return chooseDaleImage(
            {{"R8Type5", kGeoFillFactory1C12}, {"R8Type15", kGeoFillFactory1C12}, {"R8Type25", kGeoFillFactory3C25}},
            hardwareId, "R8 DALE 1.3", images);
    case 23:
    case 24:
        return chooseDaleImage({{"R8Type11", kGeoMicron1C12}, {"R8Type21", kGeoMicron3C25}}, hardwareId,
                               "R8 Color DALE", images);
    default:
        // Negative numbers land here too, since product is signed.
        conPrintf("Error: SmartLoader(): Unhandled Product type for copy of an RBF.\n");
        return false;
    }
}

}  // namespace lmsx
