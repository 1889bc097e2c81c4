// A product module for the loader's tests: it writes the boot information
// file it is asked for, as a product module's DumpVersionInfo does.
#include <cstdio>

#include "vxworks/ioLib.h"

extern "C" int DumpVersionInfo(const char* path)
{
    FILE* file = ioFopen(path, "w");
    if (file == nullptr) {
        return 1;
    }
    std::fputs("[SensorInfo]\nResource.ProductID=loader test\n", file);
    std::fclose(file);
    return 0;
}
