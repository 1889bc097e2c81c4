// The overlay font: which glyph each character gets, and the glyphs' frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "bindings/CctvFonts.h"

namespace {

using namespace lmsx;

// The printable ASCII characters that need a glyph of their own. Lower-case letters and the
// backquote are left out because they borrow one, '=' because it gets the box.
constexpr const char* kOwnGlyphs =
    " !\"#$%&'()*+,-./0123456789:;<>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_{|}~";

// Glyphs are stored row by row, one byte a pixel: 255 is background, 0 is ink.
bool rowIsBackground(const uint8_t* glyph, size_t row)
{
    return std::all_of(glyph + row * FONT_WIDTH, glyph + (row + 1) * FONT_WIDTH, [](uint8_t v) { return v == 255; });
}

TEST(CctvFonts, CharactersSharingAGlyph)
{
    const struct {
        char c;
        char same;
    } cases[] = {{'a', 'A'}, {'z', 'Z'}, {'m', 'M'}, {'`', '\''}};
    for (const auto& c : cases) {
        EXPECT_EQ(GetFontPtr(c.c), GetFontPtr(c.same)) << c.c;
    }
}

TEST(CctvFonts, CharactersWithoutAGlyphGetTheBox)
{
    const uint8_t* box = GetFontPtr('\0');
    // The last two are negative where char is signed, so a lookup that used them directly as an
    // index would read before its table.
    for (char c : {'=', '\t', '\n', '\x1F', '\x7F', static_cast<char>(0x80), static_cast<char>(0xFF)}) {
        EXPECT_EQ(GetFontPtr(c), box) << static_cast<int>(static_cast<unsigned char>(c));
    }
    // The box is a hollow rectangle: ink on its edge rows, none inside.
    EXPECT_NE(std::count(box, box + FONT_GLYPH_SIZE, 0), 0);
    // Row 18, column 7 lies within the hollow part.
    EXPECT_EQ(box[18 * FONT_WIDTH + 7], 255);
}

TEST(CctvFonts, EveryCharacterOfItsOwnHasADistinctFramedGlyph)
{
    std::map<const uint8_t*, char> seen;
    const uint8_t* box = GetFontPtr('=');
    for (const char* c = kOwnGlyphs; *c != '\0'; ++c) {
        SCOPED_TRACE(std::string(1, *c));
        const uint8_t* glyph = GetFontPtr(*c);
        ASSERT_NE(glyph, nullptr);
        EXPECT_NE(glyph, box);
        // Keyed by address: emplace fails if an earlier character already has this glyph, and the
        // message names that character.
        EXPECT_TRUE(seen.emplace(glyph, *c).second) << "shared with " << seen[glyph];
        EXPECT_TRUE(rowIsBackground(glyph, 0));
        EXPECT_TRUE(rowIsBackground(glyph, FONT_HEIGHT - 1));
        const auto ink = std::count(glyph, glyph + FONT_GLYPH_SIZE, 0);
        // Only the space may be without ink.
        EXPECT_EQ(ink == 0, *c == ' ');
    }
    // Glyphs differ in their pixels too, not only in their address.
    for (auto a = seen.begin(); a != seen.end(); ++a) {
        // Starting after a compares each pair once and no glyph with itself.
        for (auto b = std::next(a); b != seen.end(); ++b) {
            EXPECT_FALSE(std::equal(a->first, a->first + FONT_GLYPH_SIZE, b->first))
                << a->second << " and " << b->second;
        }
    }
}

TEST(CctvFonts, CharactersStandOnOneBottomLine)
{
    // The lowest ink row of letters and digits without descenders is shared.
    auto lowestInkRow = [](const uint8_t* glyph) {
        // Rows count from the top, so the last one with ink wins; a blank glyph would give 0.
        size_t lowest = 0;
        for (size_t row = 0; row < FONT_HEIGHT; ++row) {
            if (!rowIsBackground(glyph, row)) {
                lowest = row;
            }
        }
        return lowest;
    };
    // The digit 1 sets the line that the others must meet.
    const size_t line = lowestInkRow(GetFontPtr('1'));
    for (char c : std::string("0123456789ABEHLXZ.")) {
        EXPECT_EQ(lowestInkRow(GetFontPtr(c)), line) << c;
    }
}

}  // namespace
