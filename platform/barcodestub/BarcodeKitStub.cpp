// The decoder kit's entry points for products that ship without the kit:
// each prints one line and answers 0 or null, so that no barcode tool ever
// initialises there. A product module links this in place of the kit.
#include <cstdio>

#include "barcode/BarcodeKit.h"

namespace {

void stubLine()
{
    std::printf("Barcode Decoder Stub\n");
}

}  // namespace

int Connect_DM_Decoder(int, int)
{
    stubLine();
    return 0;
}

void Disconnect_DM_Decoder()
{
    stubLine();
}

TDM_Options::TDM_Options(TDM_OptMode) : m_state(nullptr)
{
    stubLine();
}

TDM_Options::~TDM_Options() = default;

int TDM_Options::DecodeBitsF(int, int, unsigned char**)
{
    stubLine();
    return 0;
}

const TDM_ImageInfo* TDM_Options::GetDM_ImageInfo()
{
    stubLine();
    return nullptr;
}

const TDM_Info* TDM_Options::GetDM_Info(int)
{
    stubLine();
    return nullptr;
}

int Connect_PDF417_Decoder(int, int)
{
    stubLine();
    return 0;
}

void Disconnect_PDF417_Decoder()
{
    stubLine();
}

TPDF417_Options::TPDF417_Options(TPDF417_OptMode) : m_state(nullptr)
{
    stubLine();
}

TPDF417_Options::~TPDF417_Options() = default;

int TPDF417_Options::DecodeBitsF(int, int, unsigned char**)
{
    stubLine();
    return 0;
}

const TPDF417_ImageInfo* TPDF417_Options::GetPDF417_ImageInfo()
{
    stubLine();
    return nullptr;
}

const TPDF417_Info* TPDF417_Options::GetPDF417_Info(int)
{
    stubLine();
    return nullptr;
}

void* Connect_L_Decoder(int, int)
{
    stubLine();
    return nullptr;
}

void Disconnect_L_Decoder(void*& decoder)
{
    stubLine();
    decoder = nullptr;
}

void* Create_L_Options(void*, TL_OptMode)
{
    stubLine();
    return nullptr;
}

void Delete_L_Options(void*& options)
{
    options = nullptr;
}

int DecodeBitsF(void*, int, int, unsigned char**)
{
    stubLine();
    return 0;
}

const TL_ImageInfo* GetL_ImageInfo(void*)
{
    stubLine();
    return nullptr;
}

const TL_Info* GetL_Info(void*, int)
{
    stubLine();
    return nullptr;
}
