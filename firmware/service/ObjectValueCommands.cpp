/*
 * Turns a name into one printed value. ReadObjectValue searches kObjectRows for the name and calls
 * the print function of the row it finds; that function fetches the value, prints it and reports
 * through ValueResult whether it could. A name that is missing or unknown, or a value that cannot
 * be read, gives an error word and the result 1.
 */
#include "service/ObjectValueCommands.h"

#include "boot/product/ProductManager.h"
#include "boot/product/VersionManager.h"
#include "storage/MemoryMonitor.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/memPartLib.h"

#include <strings.h>
#include <sys/statvfs.h>

using namespace lmsx;

namespace {

// A print function that returns ReadError must have printed nothing, so that the error word stands
// alone.
enum class ValueResult { Printed, ReadError };

ValueResult printFlashBytesFree() {
    // The flash volume's free space, as the I/O system reports it for the device.
    struct statvfs fs {};
    if (ioStatfs("/Tffs0/", &fs) != 0) {
        return ValueResult::ReadError;
    }
    // The cast makes the multiplication 64 bits wide: 2000000 free blocks of 4096 bytes are
    // 8192000000 bytes, more than 32 bits can hold.
    uint64_t bytes = uint64_t(fs.f_bavail) * fs.f_frsize;
    // %i takes an int, so a larger value is held at the limit: 3000000000 bytes print as
    // 2147483647.
    conPrintf("%i\n", int(bytes > INT32_MAX ? INT32_MAX : bytes));
    return ValueResult::Printed;
}

// The system partition's allocated bytes, plus the C heap's: on the sensor the
// firmware's new and malloc draw from that partition, here from the heap.
ValueResult printMemBytesUsed() {
    const uint32_t partition = MemoryMonitor().GetActiveBytesUsed();
    const uint32_t heap = memSysHeapBytesUsed();
    // The room left is compared before adding, because the sum itself could wrap. With 4000000000
    // in the partition, 294967295 is left, so a heap of 500000000 gives 4294967295.
    const uint32_t used = heap > UINT32_MAX - partition ? UINT32_MAX : partition + heap;
    conPrintf("%lu\n", (unsigned long)used);
    return ValueResult::Printed;
}

struct ObjectRow {
    const char* fullName;
    const char* shortName;
    // A plain function pointer: the lambdas in the table convert to it only as long as they
    // capture nothing.
    ValueResult (*print)();
};

const ObjectRow kObjectRows[] = {
    {"Resource.BlockVersion", "BlockVersion", [] { conPrintf("%i\n", 1); return ValueResult::Printed; }},
    {"Resource.ReleaseLabel", "ReleaseLabel",
     [] { conPrintf("%s\n", VersionManager::RELEASE_LABEL); return ValueResult::Printed; }},
    {"Resource.FirmwareVersion", "FirmwareVersion",
     [] { conPrintf("%s\n", VersionManager::CAMERA_SW_VERSION.GetVersionText()); return ValueResult::Printed; }},
    {"Resource.HardwareVersion", "HardwareVersion",
     [] { conPrintf("%s\n", ProductManager::GetHardwareVersion().GetVersionText()); return ValueResult::Printed; }},
    {"Resource.ProductID", "ProductID",
     [] { conPrintf("%s\n", static_cast<const char*>(ProductManager::ID)); return ValueResult::Printed; }},
    {"Resource.ProtocolVersion", "ProtocolVersion",
     [] {
         conPrintf("%i\n", int(VersionManager::CAMERA_SW_VERSION.GetProtocolVersion()));
         return ValueResult::Printed;
     }},
    {"Resource.MemBytesFree", "MemBytesFree",
     [] { conPrintf("%lu\n", (unsigned long)MemoryMonitor().GetActiveBytesFree()); return ValueResult::Printed; }},
    {"Resource.MemBytesUsed", "MemBytesUsed", printMemBytesUsed},
    {"Resource.FlashBytesFree", "FlashBytesFree", printFlashBytesFree},
};

}  // namespace

int32_t ReadObjectValue(const char* name) {
    if (name == nullptr || *name == '\0') {
        conPuts("OBJECT_NOT_SPECIFIED\n");
        return 1;
    }
    for (const ObjectRow& row : kObjectRows) {
        // Case is ignored for both names and the first matching row ends the search, so a name
        // used twice would reach only the earlier row.
        if (strcasecmp(name, row.fullName) == 0 || strcasecmp(name, row.shortName) == 0) {
            if (row.print() == ValueResult::Printed) {
                return 0;
            }
            conPuts("ERROR_READING_OBJECT\n");
            return 1;
        }
    }
    conPuts("OBJECT_NOT_FOUND\n");
    return 1;
}

int32_t ROV(const char* name) {
    return ReadObjectValue(name);
}
