#pragma once
// The one line every decoder-kit stub prints when it is called, so that a
// product without the kit shows on the console why no barcode is read.
#include <cstdio>

inline constexpr char barcodeStubStr[] = "Barcode Decoder Stub";

inline void printBarcodeStub()
{
    std::printf("%s\n", barcodeStubStr);
}
