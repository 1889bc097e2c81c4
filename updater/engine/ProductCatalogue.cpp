/*
 * Maps products to their platform folders and firmware module files from two compiled-in tables,
 * and checks update media against a product. Build copies the tables into m_products and
 * m_modules; until it has run, both lookups return false. LookupProduct goes from a product text
 * to a PlatformProduct record, while FindInstalledProductModule works backwards from the files on
 * a sensor to the product. FindUsableMedia takes such a record and looks for media of its product.
 * The remaining functions build the path of a media control file and search a file's bytes for a
 * text.
 */
#include "engine/ProductCatalogue.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <string_view>

#include "engine/TextCase.h"

namespace flashlane {

namespace {

constexpr std::string_view kR7Platform = "R7Platform";
constexpr std::string_view kR8Platform = "R8Platform";

// The fixed size makes a surplus name a compile error, but a missing one leaves an empty text at
// the end, which Build would add as a product without a name.
constexpr std::array<std::string_view, 28> kProductOrder{
    "Vorn",          "R8 FENN",          "R8 TARN",           "R8 TARN 1.3",        "R8 FENN 1.3",
    "R8 MOOR",       "R8 MOOR 1.3",      "R8 QUAY",           "Kestrel",            "KestrelQuay",
    "Kestrel Color", "Kestrel Color Quay", "Kestrel 1.3",     "Kestrel Quay 1.3",   "Kestrel Color 13",
    "R8 QUAY 1.3",   "R8 DALE",          "R8 DALE 1.3",       "R8 DALEQUAY",        "R8 DALEQUAY 1.3",
    "R8 Color Dale", "R8 Color Dale Quay", "R8 Color Dale 1.3", "Vorn QUIX",        "R8 FENN QUIX",
    "R8 TARN QUIX",  "R8 TARN 1.3 QUIX", "R8 FENN 1.3 QUIX",
};

struct ModuleRow {
    std::string_view product;
    std::string_view moduleFile;
};

// Spell a product exactly as in kProductOrder, or the text found through this table will not match
// in LookupProduct. The row order differs from that table's and decides which module wins when a
// sensor holds several.
constexpr std::array<ModuleRow, 28> kModuleOrder{{
    {"Vorn", "R7Vorn.gz"},
    {"R8 TARN", "R8Tarn.gz"},
    {"R8 TARN 1.3", "R8Tarn13.gz"},
    {"R8 FENN", "R8Fenn.gz"},
    {"R8 FENN 1.3", "R8Fenn13.gz"},
    {"R8 MOOR", "R8Moor.gz"},
    {"R8 MOOR 1.3", "R8Moor13.gz"},
    {"R8 QUAY", "R8Quay.gz"},
    {"Kestrel", "Kestrel.gz"},
    {"KestrelQuay", "KestrelQuay.gz"},
    {"Kestrel Color", "KestrelColor.gz"},
    {"Kestrel Color Quay", "KestrelColorQuay.gz"},
    {"Kestrel Color 13", "KestrelColor13.gz"},
    {"Kestrel 1.3", "Kestrel13.gz"},
    {"Kestrel Quay 1.3", "KestrelQuay13.gz"},
    {"R8 QUAY 1.3", "R8Quay13.gz"},
    {"R8 DALE", "R8DALE.gz"},
    {"R8 DALE 1.3", "R8DALE13.gz"},
    {"R8 DALEQUAY", "R8DALEQUAY.gz"},
    {"R8 DALEQUAY 1.3", "R8DALEQUAY13.gz"},
    {"R8 Color Dale", "R8ColorDale.gz"},
    {"R8 Color Dale Quay", "R8ColorDaleQuay.gz"},
    {"R8 Color Dale 1.3", "R8ColorDale13.gz"},
    {"Vorn QUIX", "VornQuix.gz"},
    {"R8 TARN QUIX", "R8TarnQuix.gz"},
    {"R8 TARN 1.3 QUIX", "R8Tarn13Quix.gz"},
    {"R8 FENN QUIX", "R8FennQuix.gz"},
    {"R8 FENN 1.3 QUIX", "R8Fenn13Quix.gz"},
}};

// Only the two oldest-platform products live in the R7 folder.
std::string_view PlatformOf(std::string_view product)
{
    return (product == "Vorn" || product == "Vorn QUIX") ? kR7Platform : kR8Platform;
}

}  // namespace

// Nothing here empties the lists, so a second Build without Clear between leaves 56 rows in each
// instead of 28.
void ProductCatalogue::Build()
{
    for (std::string_view product : kProductOrder) {
        m_products.push_back({std::string(product), std::string(PlatformOf(product)), "", ""});
    }
    for (const ModuleRow& row : kModuleOrder) {
        m_modules.push_back(
            {std::string(row.product), std::string(PlatformOf(row.product)), "", std::string(row.moduleFile)});
    }
}

void ProductCatalogue::Clear()
{
    m_products.clear();
    m_modules.clear();
}

bool ProductCatalogue::LookupProduct(PlatformProduct& record, const std::string& product) const
{
    for (const ProductModuleEntry& row : m_products) {
        if (row.product == product) {
            record.platformPath = row.platformFolder;
            record.productId = row.product;
            return true;
        }
    }
    return false;
}

bool ProductCatalogue::FindInstalledProductModule(const FileEntryList& sensorFiles, std::string& product,
                                                  std::string& moduleFile) const
{
    // With both R8Tarn.gz and R8Fenn.gz in the list the answer is "R8 TARN", whose row comes
    // first. The outputs are written only on a match, so after false they hold what the caller put
    // there.
    for (const ProductModuleEntry& row : m_modules) {
        if (sensorFiles.Contains(row.moduleFile)) {
            product = row.product;
            moduleFile = row.moduleFile;
            return true;
        }
    }
    return false;
}

bool FindUsableMedia(const std::vector<MediaEntry>& media, const PlatformProduct& record)
{
    // A single entry has to meet all three conditions. The record's platform path takes no part,
    // and an empty list gives false.
    return std::any_of(media.begin(), media.end(), [&record](const MediaEntry& entry) {
        return entry.productId == record.productId && entry.usable && entry.allowed;
    });
}

std::string ProductFolderName(const std::string& product)
{
    // Letter case is kept: "R8 Color Dale 1.3" gives "R8ColorDale13".
    std::string folder;
    std::copy_if(product.begin(), product.end(), std::back_inserter(folder),
                 [](char c) { return c != ' ' && c != '.'; });
    return folder;
}

std::string MediaControlFilePath(const std::string& root, const MediaEntry& entry, bool platformFolders)
{
    std::string path = root;
    if (!root.empty()) {
        path += '\\';
    }
    // For root "D:", platform "R8Platform" and product "R8 TARN 1.3" the result is
    // "D:\R8Platform\R8TARN13\Version.txt"; without platform folders it is "D:\Version.txt".
    if (platformFolders) {
        path += entry.platformPath + '\\' + ProductFolderName(entry.productId) + '\\';
    }
    return path + "Version.txt";
}

bool FileContainsText(const std::string& path, const std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    file.seekg(0, std::ios::end);
    // tellg gives -1 on failure, which the test below catches together with an empty file before
    // the value is used as a size.
    const std::streamoff length = file.tellg();
    file.seekg(0, std::ios::beg);
    if (length < 1) {
        return false;
    }
    std::string content(static_cast<size_t>(length), '\0');
    if (!file.read(content.data(), length)) {
        return false;
    }
    // The search goes by the string's length, so zero bytes in the file do not end it. An empty
    // text counts as found in a file that gets this far.
    return content.find(text) != std::string::npos;
}

}  // namespace flashlane
