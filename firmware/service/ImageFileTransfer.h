#pragma once
// Manufacturing commands that move images between the camera, its FPGA image
// memory and files, and the readers and writers of the image files they use:
// text image files (".dat": the width line, the height line, then one pixel
// a line in decimal, row by row) and grey BMP files.
#include <cstdint>

extern "C" {
// Writes the image of decimation level 0 to 4 as "host:c:/test_fdr/<fn>.dat"
// on the boot host. 0, also when the file cannot be opened (that is
// printed); -1 for a refused argument.
int32_t CopyImageToHardDisk(const char* fn, uint32_t declevel);
// Writes the facade's current image as "/RamDisk0/currImg.bmp"; 0, or -1.
int32_t SaveCpuImageRamdisk();
// Reads a ".dat" or ".bmp" file (the ending compared with case) into the FPGA
// image memory of level 0 to 5. 0, or -1 when refused, the file could not be
// read or the image could not be written.
int32_t PutImageFpgaSdram(uint32_t declev, const char* fn);
// Writes the FPGA image of level 0 to 5 to the named ".dat" or ".bmp" file; 0, or -1.
int32_t SaveFpgaImageFlash(uint32_t declev, const char* fn);

// Readers: on success the pixels are in a new buffer of width x height bytes
// (the caller frees it with free()) and the answer is 0; on failure the
// outputs are untouched, the reason is printed and the answer is -1.
// Text files larger than 4096 pixels a side, or with fewer pixels than
// their dimensions, are refused.
int32_t getImageFromDat(const char* path, unsigned char** pixels, uint32_t* width, uint32_t* height);
int32_t getImageFromBmp(const char* path, unsigned char** pixels, uint32_t* width, uint32_t* height);
// Writers: print "Storing <path> successed." and answer 0, or print the
// failure and answer -1.
int32_t saveImageAsDat(const char* path, const unsigned char* pixels, uint32_t width, uint32_t height);
int32_t saveImageAsBmp(const char* path, unsigned char* pixels, uint32_t width, uint32_t height);
}
