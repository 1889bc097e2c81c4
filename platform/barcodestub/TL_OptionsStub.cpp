// The older kit's linear decoder stubs, for the R7 product module: every
// entry point prints the stub line and answers 0 or null. The older kit had
// no PDF417 decoder; its DataMatrix stubs are DataMatrixStub.cpp.
#include "barcodestub/TL_Options.h"

#include "barcodestub/BarcodeStubLine.h"

int Connect_L_Decoder(int, int)
{
    printBarcodeStub();
    return 0;
}

void Disconnect_L_Decoder()
{
    printBarcodeStub();
}

TL_Options::TL_Options(TL_OptMode)
{
    printBarcodeStub();
}

TL_Options::~TL_Options()
{
    printBarcodeStub();
}

void TL_Options::fill_lq(int, void*, void*, void*)
{
    printBarcodeStub();
}

void TL_Options::fill_sl(int, void*)
{
    printBarcodeStub();
}

void TL_Options::initSL(int)
{
    printBarcodeStub();
}

void TL_Options::initLQ(int)
{
    printBarcodeStub();
}

int TL_Options::DecodeBits(int, int, unsigned char**)
{
    printBarcodeStub();
    return 0;
}

const TL_ImageInfo* TL_Options::GetL_ImageInfo()
{
    printBarcodeStub();
    return nullptr;
}

const TL_Info* TL_Options::GetL_Info(int)
{
    printBarcodeStub();
    return nullptr;
}
