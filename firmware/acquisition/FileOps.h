#pragma once
// FileOps: the names of stored inspections, the copy of an inspection's
// script onto the RAM disk (where the Tcl task evaluates it) and the
// simulation image, a grey image loaded from a BMP file that the camera
// binding and the console use in place of an acquired image.
//
// Inspection numbers: 1-999 name containers in flash under /Tffs0/InspRoot,
// 0 the working copy and 10000 a special copy on the RAM disk.
//
// m_sync_fileops_singleton (recursive) serialises the image operations and
// the script copy; the name operations run without it.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "vxworks/semLib.h"

namespace lmsx {

class RasterBLOCK;
class SysStat;

class FileOps {
public:
    static constexpr size_t kNameSize = 80;
    static constexpr size_t kImageNameSize = 128;
    static constexpr const char* kRamdiskScript = "/RamDisk0/Inspect.tcl";
    static constexpr const char* kScriptMember = "Inspect.tcl";

    static FileOps* mInstance_;
    static SEM_ID m_sync_fileops_singleton;
    // Creates the singleton under its mutex on first use.
    static FileOps* Instance();

    FileOps();
    ~FileOps();
    FileOps(const FileOps&) = delete;
    FileOps& operator=(const FileOps&) = delete;

    // The simulation image's pixels (row 0 first) and size, under the mutex.
    unsigned char* getCurrentImageInfo();
    void getCurrentImageSize(int32_t& width, int32_t& height);
    SysStat* getSysStatPointer() const { return m_sysStat; }
    // Loads a BMP file on a sensor volume into the simulation image; false
    // (size kept) for a name off the volumes or a file that is no BMP.
    bool loadSpecifiedImage(const char* path);
    bool fileExists(const char* name) const;
    // A new kNameSize text with the RAM-disk script's name (delete[] it), or
    // null when the script does not exist.
    char* getSelectedInspectionName();
    // Writes the container name of an inspection number into buffer (at
    // least kNameSize bytes); false for another number (buffer untouched) or
    // a missing file.
    bool getInspectionName(uint32_t inspection, char* buffer) const;
    // The user's name stored in the container into buffer (kNameSize bytes).
    bool getInspectionsUserName(uint32_t inspection, char* buffer) const;
    bool getRamdiskTclName(char* buffer) const;
    // Writes the script member of an inspection to /RamDisk0/Inspect.tcl,
    // readable by the firmware only. False, the RAM disk unchanged, for a
    // missing container, a missing or empty member, or a failed read or
    // write.
    bool copyInspectiontoRamdisk(uint32_t inspection);
    // Whether copyInspectiontoRamdisk would find the script: the container
    // and its non-empty member read whole. Writes nothing.
    bool canReadInspection(uint32_t inspection);

private:
    // The script member of an inspection, read whole, and its size; null
    // where copyInspectiontoRamdisk fails before writing. Under the mutex.
    std::unique_ptr<char[]> readInspectionScript(uint32_t inspection, size_t& size) const;

    RasterBLOCK* m_image;
    SysStat* m_sysStat;
    char m_currentImageName[kImageNameSize] = {};
    const char* m_simSource;
    int32_t m_width = 0;
    int32_t m_height = 0;
    const char* m_separator = "/";
};

}  // namespace lmsx
