/*
 * Forwards each call to the older linear kit, casting the untyped options pointer back to
 * TL_Options. What createOptions returns belongs to the caller until deleteOptions; null may be
 * passed to deleteOptions, but not to decode or the two read-backs.
 */
#include "tools/inspection/OlderLinearKit.h"

#include "barcodestub/TL_Options.h"

namespace lmsx::olderkit {

namespace {

TL_Options* kitOptions(void* options) { return static_cast<TL_Options*>(options); }

}  // namespace

int connect(int width, int height) { return ::Connect_L_Decoder(width, height); }

void disconnect() { ::Disconnect_L_Decoder(); }

void* createOptions(const TL_OptMode& mode) { return new TL_Options(mode); }

void deleteOptions(void* options) { delete kitOptions(options); }

int decode(void* options, int height, int width, unsigned char** rows)
{
    return kitOptions(options)->DecodeBits(height, width, rows);
}

const void* imageInfo(void* options) { return kitOptions(options)->GetL_ImageInfo(); }

const void* info(void* options, int i) { return kitOptions(options)->GetL_Info(i); }

}  // namespace lmsx::olderkit
