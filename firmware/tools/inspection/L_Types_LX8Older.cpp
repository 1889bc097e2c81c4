// The barcode tool's linear decoder over the oldest platform's kit: one
// connection for the field of view, one TL_Options object per tool.
#include "tools/inspection/L_Types_LX8.h"
#include "tools/inspection/OlderLinearKit.h"

namespace lmsx {

namespace {

// The older kit keeps its one decoder itself; this only tracks whether it
// is connected. Its callers hold the barcode tools' decoder lock.
bool connected = false;

}  // namespace

int Connect_L_Decoder_LX8(int width, int height)
{
    if (connected) {
        return 0;
    }
    connected = olderkit::connect(width, height) != 0;
    return connected ? 1 : 0;
}

void Disconnect_L_Decoder_LX8()
{
    if (connected) {
        olderkit::disconnect();
        connected = false;
    }
}

TL_Options_LX8::TL_Options_LX8(TL_OptMode options) : m_options(olderkit::createOptions(options)) {}

TL_Options_LX8::~TL_Options_LX8() { olderkit::deleteOptions(m_options); }

int TL_Options_LX8::DecodeBits(int height, int width, unsigned char** rows)
{
    return olderkit::decode(m_options, height, width, rows);
}

const TL_ImageInfo* TL_Options_LX8::GetL_ImageInfo()
{
    return static_cast<const TL_ImageInfo*>(olderkit::imageInfo(m_options));
}

const TL_Info* TL_Options_LX8::GetL_Info(int i) { return static_cast<const TL_Info*>(olderkit::info(m_options, i)); }

}  // namespace lmsx
