/*
 * Forwards the connection calls and each options method to the kit's PDF417 decoder. The
 * constructor allocates one kit object and the destructor deletes it, so the decoder state lasts
 * as long as the wrapper.
 */
#include "tools/inspection/PDF417_Types_LX8.h"

namespace lmsx {

namespace {

// The cast matters for the destructor too: deleting through void* would be undefined and skip the
// kit's destructor.
TPDF417_Options* kitOptions(void* options) { return static_cast<TPDF417_Options*>(options); }

}  // namespace

int Connect_PDF417_Decoder_LX8(int width, int height) { return ::Connect_PDF417_Decoder(width, height); }

void Disconnect_PDF417_Decoder_LX8() { ::Disconnect_PDF417_Decoder(); }

TPDF417_Options_LX8::TPDF417_Options_LX8(TPDF417_OptMode options) : m_options(new TPDF417_Options(options)) {}

TPDF417_Options_LX8::~TPDF417_Options_LX8() { delete kitOptions(m_options); }

int TPDF417_Options_LX8::DecodeBits(int height, int width, unsigned char** rows)
{
    return kitOptions(m_options)->DecodeBitsF(height, width, rows);
}

const TPDF417_ImageInfo* TPDF417_Options_LX8::GetPDF417_ImageInfo()
{
    return kitOptions(m_options)->GetPDF417_ImageInfo();
}

const TPDF417_Info* TPDF417_Options_LX8::GetPDF417_Info(int i) { return kitOptions(m_options)->GetPDF417_Info(i); }

}  // namespace lmsx
