#pragma once
// The font of the analogue video overlay: one 16 x 36 grey-level glyph per
// printable character, rows from the top, 255 background and 0 ink.
#include <cstddef>
#include <cstdint>

namespace lmsx {

constexpr size_t FONT_WIDTH = 16;
constexpr size_t FONT_HEIGHT = 36;
constexpr size_t FONT_GLYPH_SIZE = FONT_WIDTH * FONT_HEIGHT;

// The glyph of c, never null: lower case shows as upper case, the quotes '
// and ` share one glyph, and '=' and every character without a glyph get
// the hollow box.
const uint8_t* GetFontPtr(char c);

}  // namespace lmsx
