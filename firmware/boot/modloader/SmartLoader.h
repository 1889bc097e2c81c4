#pragma once
// The module loader: decides which product this sensor is, loads the product
// module, the barcode decoder kit where the product has it, the Tcl module and
// the firmware modules in their fixed order, copies the product's FPGA and
// camera-head images into the RAM disk and calls the start-up entry "lmsx".
// Runs once per boot on the task that calls smartLoader, before any firmware
// task exists. The functions have unmangled names: the kernel shell calls them.
#include "boot/modloader/ProductID.h"

extern "C" {

// 0 after the start-up entry has returned, -1 when the boot stopped (the
// console says why; modules loaded so far stay loaded).
int smartLoader();
// True for a boot from flash ("tffs0" in the boot line's start-up script, any
// case), false for a boot from the boot host.
bool ifFlash();
// The product of this sensor; INVALID_PRODUCT_ENUM (31) for none.
int getProductType(bool flashBoot);
int checkFlash(bool flashBoot);
// The hardware id of the hardware configuration file; false when missing or too long.
bool getHardwarePlatformID(char* buffer, int maxLength);
// True when name + suffix can be opened for reading.
bool fileExists(const char* name, const char* suffix);
// Loads a module from flash ("/Tffs0/<name>.gz") or the boot host.
bool setupModule(const char* moduleName, bool flashBoot);
bool openAndLoad(const char* moduleName, const char* path);
bool unloadModule(const char* moduleName, bool flashBoot);
int loadUnitTests();
}
