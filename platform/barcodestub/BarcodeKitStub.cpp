// The current decoder kit's PDF417 and linear entry points for products that
// ship without the kit (the DataMatrix ones are in DataMatrixStub.cpp): each
// prints the stub line and answers 0 or null, so that no barcode tool ever
// initialises there. A product module links these in place of the kit. The
// linear options are created and deleted silently, and no stub touches its
// arguments.
#include "barcodestub/BarcodeKitStub.h"

#include "barcode/BarcodeKit.h"
#include "barcodestub/BarcodeStubLine.h"

int Connect_PDF417_Decoder(int, int)
{
    printBarcodeStub();
    return 0;
}

void Disconnect_PDF417_Decoder()
{
    printBarcodeStub();
}

TPDF417_Options::TPDF417_Options() : m_state(nullptr)
{
    printBarcodeStub();
}

TPDF417_Options::TPDF417_Options(TPDF417_OptMode) : m_state(nullptr)
{
    printBarcodeStub();
}

TPDF417_Options::~TPDF417_Options() = default;

int TPDF417_Options::DecodeBitsF(int, int, unsigned char**)
{
    printBarcodeStub();
    return 0;
}

const TPDF417_ImageInfo* TPDF417_Options::GetPDF417_ImageInfo()
{
    printBarcodeStub();
    return nullptr;
}

const TPDF417_Info* TPDF417_Options::GetPDF417_Info(int)
{
    printBarcodeStub();
    return nullptr;
}

void* Connect_L_Decoder(int, int)
{
    printBarcodeStub();
    return nullptr;
}

void Disconnect_L_Decoder(void*&)
{
    printBarcodeStub();
}

int Connect_L_Decoder_LX8(int, int)
{
    printBarcodeStub();
    return 0;
}

void Disconnect_L_Decoder_LX8()
{
    printBarcodeStub();
}

void* Create_L_Options(void*, TL_OptMode)
{
    return nullptr;
}

void Delete_L_Options(void*&) {}

int DecodeBitsF(void*, int, int, unsigned char**)
{
    printBarcodeStub();
    return 0;
}

const TL_ImageInfo* GetL_ImageInfo(void*)
{
    printBarcodeStub();
    return nullptr;
}

const TL_Info* GetL_Info(void*, int)
{
    printBarcodeStub();
    return nullptr;
}
