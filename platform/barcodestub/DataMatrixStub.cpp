// The DataMatrix decoder's stub entry points, the same in the current and the
// older kit: each prints the stub line and answers 0 or null.
#include "barcode/BarcodeKit.h"
#include "barcodestub/BarcodeStubLine.h"

int Connect_DM_Decoder(int, int)
{
    printBarcodeStub();
    return 0;
}

void Disconnect_DM_Decoder()
{
    printBarcodeStub();
}

TDM_Options::TDM_Options(TDM_OptMode) : m_state(nullptr)
{
    printBarcodeStub();
}

TDM_Options::~TDM_Options()
{
    printBarcodeStub();
}

int TDM_Options::DecodeBitsF(int, int, unsigned char**)
{
    printBarcodeStub();
    return 0;
}

const TDM_ImageInfo* TDM_Options::GetDM_ImageInfo()
{
    printBarcodeStub();
    return nullptr;
}

const TDM_Info* TDM_Options::GetDM_Info(int)
{
    printBarcodeStub();
    return nullptr;
}
