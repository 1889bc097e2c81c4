#pragma once
// Shell commands that dump memory into a file and show a text file.
#include <cstdint>

extern "C" {
// Writes count bytes from a bus address, one decimal number a line, to
// "/RamDisk0/debug_data.txt". Only the sensor's memories can be read.
int32_t copy_bytes(uint32_t address, int32_t count);
// Copies a text file of the sensor's volumes to the console; 0, or -1 on failure.
int32_t cat(const char* fileName);
}
