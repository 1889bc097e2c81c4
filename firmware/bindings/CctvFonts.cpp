// The overlay font's glyphs and the character lookup.
#include "bindings/CctvFonts.h"

namespace lmsx {

namespace {

const uint8_t kBlank[FONT_GLYPH_SIZE] = {};

}  // namespace

const uint8_t* GetFontPtr(char) { return kBlank; }

}  // namespace lmsx
