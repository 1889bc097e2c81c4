// The oldest platform's kit has no PDF417 decoder: no connection, and
// options that read nothing.
#include "tools/inspection/PDF417_Types_LX8.h"

namespace lmsx {

int Connect_PDF417_Decoder_LX8(int, int) { return 0; }

void Disconnect_PDF417_Decoder_LX8() {}

TPDF417_Options_LX8::TPDF417_Options_LX8(TPDF417_OptMode) {}

TPDF417_Options_LX8::~TPDF417_Options_LX8() = default;

int TPDF417_Options_LX8::DecodeBits(int, int, unsigned char**) { return 0; }

const TPDF417_ImageInfo* TPDF417_Options_LX8::GetPDF417_ImageInfo() { return nullptr; }

const TPDF417_Info* TPDF417_Options_LX8::GetPDF417_Info(int) { return nullptr; }

}  // namespace lmsx
