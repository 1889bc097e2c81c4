#include "tools/inspection/L_Types_LX8.h"

namespace lmsx {

namespace {

// The system's one linear decoder, shared by every barcode tool; its callers
// hold the barcode tools' decoder lock.
void* pDecoder = nullptr;

}  // namespace

int Connect_L_Decoder_LX8(int width, int height)
{
    if (pDecoder != nullptr) {
        return 0;
    }
    pDecoder = ::Connect_L_Decoder(height, width);
    // A kit that gave no decoder is a failed connection, not a success.
    return pDecoder != nullptr ? 1 : 0;
}

void Disconnect_L_Decoder_LX8()
{
    if (pDecoder != nullptr) {
        ::Disconnect_L_Decoder(pDecoder);
        pDecoder = nullptr;
    }
}

TL_Options_LX8::TL_Options_LX8(TL_OptMode options) : m_options(::Create_L_Options(pDecoder, options)) {}

TL_Options_LX8::~TL_Options_LX8()
{
    ::Delete_L_Options(m_options);
}

int TL_Options_LX8::DecodeBits(int height, int width, unsigned char** rows)
{
    return ::DecodeBitsF(m_options, height, width, rows);
}

const TL_ImageInfo* TL_Options_LX8::GetL_ImageInfo()
{
    return ::GetL_ImageInfo(m_options);
}

const TL_Info* TL_Options_LX8::GetL_Info(int i)
{
    return ::GetL_Info(m_options, i);
}

}  // namespace lmsx
