#pragma once
// The updater's product catalogue: every product of the family with the
// platform folder its update media lie in, and the firmware module file a
// sensor of that product carries in its flash root.
#include <string>
#include <vector>

#include "engine/FileEntry.h"
#include "engine/PlatformProduct.h"

namespace flashlane {

struct ProductModuleEntry {
    std::string product;
    std::string platformFolder;
    std::string productType;  // not named by either table: empty
    std::string moduleFile;
};

class ProductCatalogue {
public:
    // Appends the rows of both tables in their fixed order.
    void Build();
    void Clear();

    // Exact (case-sensitive) match on the product text; sets the record's
    // platform path and product id. False, record untouched, when unknown.
    bool LookupProduct(PlatformProduct& record, const std::string& product) const;
    // The first module-table row whose module file is in the sensor's list
    // (names compared case-blind): earlier rows win.
    bool FindInstalledProductModule(const FileEntryList& sensorFiles, std::string& product,
                                    std::string& moduleFile) const;

    const std::vector<ProductModuleEntry>& Products() const { return m_products; }
    const std::vector<ProductModuleEntry>& Modules() const { return m_modules; }

private:
    std::vector<ProductModuleEntry> m_products;
    std::vector<ProductModuleEntry> m_modules;
};

// True when the list holds a usable and allowed entry of the record's product (exact text).
bool FindUsableMedia(const std::vector<MediaEntry>& media, const PlatformProduct& record);
// The product text without blanks and dots: "R8 TARN 1.3" -> "R8TARN13".
std::string ProductFolderName(const std::string& product);
// The media control file of an entry, in the media's Windows form:
// root [\ platform \ product-folder] \ Version.txt (no leading backslash for an empty root).
std::string MediaControlFilePath(const std::string& root, const MediaEntry& entry, bool platformFolders);
// Whole-file search for a byte sequence; false for a file that cannot be
// opened, is empty or cannot be read in full.
bool FileContainsText(const std::string& path, const std::string& text);

}  // namespace flashlane
