/*
 * Ties product texts to their inspection store and imager, and gives the sensor and media records
 * their copying and clearing. The lookups go by productId, which must therefore be set first; an
 * unknown text gives -1 or false. SetInspectionStore puts a store into maxInspectionStore, and
 * GetInspectionFormatClass derives the class back from that number rather than from the product.
 */
#include "engine/PlatformProduct.h"

#include <array>
#include <string_view>

#include "storage/LMSXImagerInfo.h"

namespace flashlane {

namespace {

struct ProductStore {
    std::string_view product;
    int32_t store;
};

// The array's length is deduced, so a row can be added without a count to adjust. A store other
// than 8, 12, 64, 150 or 1000 would get class 0 from GetInspectionFormatClass.
constexpr std::array kProductStores{
    ProductStore{"Vorn", 12},          ProductStore{"Kestrel", 12},
    ProductStore{"KestrelQuay", 12},   ProductStore{"Kestrel Color", 12},
    ProductStore{"Kestrel Color Quay", 12}, ProductStore{"R8 SONY", 12},
    ProductStore{"R8 TARN", 12},       ProductStore{"R8 FENN", 12},
    ProductStore{"R8 MOOR", 12},       ProductStore{"R8 TARN 1.3", 12},
    ProductStore{"R8 FENN 1.3", 12},   ProductStore{"R8 MOOR 1.3", 12},
    ProductStore{"R8 QUAY 1.3", 12},   ProductStore{"R8 DALE", 12},
    ProductStore{"R8 DALE 1.3", 12},   ProductStore{"R8 DALEQUAY", 12},
    ProductStore{"R8 DALEQUAY 1.3", 12}, ProductStore{"R8 Color Dale", 12},
    ProductStore{"R8 Color Dale Quay", 12}, ProductStore{"R8 QUAY", 8},
    ProductStore{"Vorn QUIX", 64},     ProductStore{"R8 TARN QUIX", 150},
    ProductStore{"R8 FENN QUIX", 150}, ProductStore{"R8 TARN 1.3 QUIX", 150},
    ProductStore{"R8 FENN 1.3 QUIX", 150}, ProductStore{"Kestrel 1.3", 1000},
    ProductStore{"KestrelAI", 1000},   ProductStore{"KestrelAV", 1000},
    ProductStore{"Kestrel Quay 1.3", 1000}, ProductStore{"Kestrel Color 13", 1000},
    ProductStore{"R8 Color Dale 1.3", 1000},
};

// These are the products with store 64 or 150 above. The 5 must match the list: a larger count
// would leave empty names at the end, which an empty productId would match.
constexpr std::array<std::string_view, 5> kExtendedModels{"Vorn QUIX", "R8 TARN QUIX", "R8 FENN QUIX",
                                                          "R8 TARN 1.3 QUIX", "R8 FENN 1.3 QUIX"};

struct ProductImager {
    std::string_view product;
    lmsx::LMSX_IMAGER_TYPE imager;
};

// Holds only the imager type; the pixel count itself comes from LMSXImagerInfo.
constexpr std::array kProductImagers{
    ProductImager{"Vorn", lmsx::SONY_CCD_640_480_IMAGER},
    ProductImager{"Vorn QUIX", lmsx::SONY_CCD_640_480_IMAGER},
    ProductImager{"R8 SONY", lmsx::SONY_CCD_640_480_IMAGER},
    ProductImager{"R8 QUAY", lmsx::SONY_CCD_640_480_IMAGER},
    ProductImager{"R8 DALE", lmsx::SONY_CCD_640_480_IMAGER},
    ProductImager{"R8 DALEQUAY", lmsx::SONY_CCD_640_480_IMAGER},
    ProductImager{"R8 TARN", lmsx::NATIONAL_CMOS_128_100_IMAGER},
    ProductImager{"R8 FENN", lmsx::NATIONAL_CMOS_128_100_IMAGER},
    ProductImager{"R8 MOOR", lmsx::NATIONAL_CMOS_128_100_IMAGER},
    ProductImager{"R8 TARN QUIX", lmsx::NATIONAL_CMOS_128_100_IMAGER},
    ProductImager{"R8 FENN QUIX", lmsx::NATIONAL_CMOS_128_100_IMAGER},
    ProductImager{"R8 TARN 1.3", lmsx::FILLFACTORY_CMOS_1280_1024_IMAGER},
    ProductImager{"R8 FENN 1.3", lmsx::FILLFACTORY_CMOS_1280_1024_IMAGER},
    ProductImager{"R8 MOOR 1.3", lmsx::FILLFACTORY_CMOS_1280_1024_IMAGER},
    ProductImager{"R8 QUAY 1.3", lmsx::FILLFACTORY_CMOS_1280_1024_IMAGER},
    ProductImager{"R8 DALE 1.3", lmsx::FILLFACTORY_CMOS_1280_1024_IMAGER},
    ProductImager{"R8 DALEQUAY 1.3", lmsx::FILLFACTORY_CMOS_1280_1024_IMAGER},
    ProductImager{"R8 TARN 1.3 QUIX", lmsx::FILLFACTORY_CMOS_1280_1024_IMAGER},
    ProductImager{"R8 FENN 1.3 QUIX", lmsx::FILLFACTORY_CMOS_1280_1024_IMAGER},
    ProductImager{"Kestrel", lmsx::Kestrel_640_480_CCD_SONY_IMAGER},
    ProductImager{"KestrelQuay", lmsx::Kestrel_640_480_CCD_SONY_IMAGER},
    ProductImager{"KestrelAV", lmsx::Kestrel_640_480_CCD_SONY_IMAGER},
    ProductImager{"KestrelAI", lmsx::Kestrel_640_480_CCD_SONY_IMAGER},
    ProductImager{"R8 Color Dale", lmsx::MICRON_CMOS_752_480_COLOR_IMAGER},
    ProductImager{"R8 Color Dale Quay", lmsx::MICRON_CMOS_752_480_COLOR_IMAGER},
    ProductImager{"R8 Color Dale 1.3", lmsx::FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER},
    ProductImager{"Kestrel Color", lmsx::Kestrel_MICRON_CMOS_752_480_COLOR_IMAGER},
    ProductImager{"Kestrel Color Quay", lmsx::Kestrel_MICRON_CMOS_752_480_COLOR_IMAGER},
    ProductImager{"Kestrel Color 13", lmsx::Kestrel_FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER},
};

// Lists the table's stores other than 1000, so a new small store size must be added here too. The
// -1 of an unknown product is not old format.
bool IsOldFormatStore(int32_t store)
{
    return store == 8 || store == 12 || store == 64 || store == 150;
}

}  // namespace

// A pure virtual destructor still needs a body, because the destructors of the derived records
// call it.
PlatformProduct::~PlatformProduct() = default;

// Copies just the base fields; the derived overrides fall back on it when the source is a record
// of another kind.
void PlatformProduct::CopyFrom(const PlatformProduct& other)
{
    platformPath = other.platformPath;
    productId = other.productId;
    maxInspectionStore = other.maxInspectionStore;
}

void PlatformProduct::Clear()
{
    platformPath.clear();
    productId.clear();
    maxInspectionStore = -1;
}

// Letter case and spaces count: "Kestrel 1.3" gives 1000, "kestrel 1.3" gives -1.
int32_t PlatformProduct::GetProductInspectionStore() const
{
    for (const ProductStore& row : kProductStores) {
        if (row.product == productId) {
            return row.store;
        }
    }
    return -1;
}

// Class 1 reads productId at the time of the call, so a later change of product leaves the store
// as it was. The class need not read back the same: class 1 for "KestrelAI" stores 1000, which
// GetInspectionFormatClass reports as 2.
void PlatformProduct::SetInspectionStore(int32_t formatClass)
{
    switch (formatClass) {
    case 1:
        maxInspectionStore = GetProductInspectionStore();
        break;
    case 2:
        maxInspectionStore = 1000;
        break;
    default:
        maxInspectionStore = -1;
        break;
    }
}

int32_t PlatformProduct::GetInspectionFormatClass() const
{
    if (IsOldFormatStore(maxInspectionStore)) {
        return 1;
    }
    return maxInspectionStore == 1000 ? 2 : 0;
}

bool PlatformProduct::IsExtendedInspectionModel() const
{
    for (std::string_view model : kExtendedModels) {
        if (model == productId) {
            return true;
        }
    }
    return false;
}

// Asks the table, not maxInspectionStore: "Vorn" stays an old-format product even after
// SetInspectionStore(2) has set its store to 1000.
bool PlatformProduct::IsOldFormatProduct() const
{
    return IsOldFormatStore(GetProductInspectionStore());
}

std::string CutBootRomText(const std::string& text)
{
    // A shorter or empty text comes back whole, as substr cuts only what is there.
    return text.substr(0, kMaxBootRomText);
}

void SensorIdentity::CopyFrom(const PlatformProduct& other)
{
    // The pointer form of the cast gives null for another kind of record. Then only the three base
    // fields change, and the rest keep their former values.
    if (const auto* identity = dynamic_cast<const SensorIdentity*>(&other)) {
        *this = *identity;
        return;
    }
    PlatformProduct::CopyFrom(other);
}

// Assigning a fresh record resets each field to its declared default, so a new field needs no line
// here.
void SensorIdentity::Clear()
{
    *this = SensorIdentity();
}

int32_t SensorIdentity::GetImagerPixelCount() const
{
    for (const ProductImager& row : kProductImagers) {
        if (row.product == productId) {
            return lmsx::LMSXImagerInfo::Imager(row.imager).GetMaximumNumberPixels();
        }
    }
    return -1;
}

// Copying a SensorIdentity into an entry takes over platform, product and store, but not
// bootRomVersion or firmwareVersion, although both records have fields of those names.
void MediaEntry::CopyFrom(const PlatformProduct& other)
{
    if (const auto* media = dynamic_cast<const MediaEntry*>(&other)) {
        *this = *media;
        return;
    }
    PlatformProduct::CopyFrom(other);
}

// Puts usable and allowed back to 0, so a cleared entry counts as neither until its control file
// is read.
void MediaEntry::Clear()
{
    *this = MediaEntry();
}

}  // namespace flashlane
