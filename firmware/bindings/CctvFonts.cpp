// The overlay font: a 5 x 7 design of our own, each design pixel drawn as
// a 3 x 4 block, placed in the 16 x 36 glyph with four background rows
// above and below and the last column free as spacing. The glyphs are
// built at compile time.
#include "bindings/CctvFonts.h"

#include <array>

namespace lmsx {

namespace {

using Glyph = std::array<uint8_t, FONT_GLYPH_SIZE>;
using Design = std::array<const char*, 7>;

// Used to fill the glyph before any ink is drawn.
constexpr uint8_t kBackground = 255;
constexpr uint8_t kInk = 0;
// Across, 5 design pixels of 3 columns take 15 of the 16 columns, which leaves column 15 as the
// gap to the next character.
constexpr size_t kDesignWidth = 5;
constexpr size_t kDesignHeight = 7;
constexpr size_t kBlockWidth = 3;
constexpr size_t kBlockHeight = 4;
// Down, 4 rows on top and 7 design rows of 4 end at row 31, which leaves rows 32 to 35 empty. A
// change to the block or design size must keep both sums within the glyph.
constexpr size_t kTopRows = 4;

// '#' is ink, any other character background.
constexpr Glyph draw(const Design& design)
{
    // The braces are needed for evaluation at compile time before C++20, which forbids
    // uninitialised variables there. They set zeros, which would mean ink, so the loop overwrites
    // them with background.
    Glyph glyph{};
    for (size_t i = 0; i < FONT_GLYPH_SIZE; ++i) {
        glyph[i] = kBackground;
    }
    for (size_t row = 0; row < kDesignHeight; ++row) {
        for (size_t column = 0; column < kDesignWidth; ++column) {
            // Each design needs seven strings of at least five characters. A missing or too short
            // string would be read out of bounds, which the compiler rejects for the constexpr
            // glyphs below.
            if (design[row][column] != '#') {
                continue;
            }
            for (size_t y = 0; y < kBlockHeight; ++y) {
                for (size_t x = 0; x < kBlockWidth; ++x) {
                    // Row times 16 plus column. The first block starts at 4 * 16 + 0 = 64; the
                    // last pixel of the last block is (4 + 24 + 3) * 16 + 12 + 2 = 510, below the
                    // glyph size of 576.
                    glyph[(kTopRows + row * kBlockHeight + y) * FONT_WIDTH + column * kBlockWidth + x] = kInk;
                }
            }
        }
    }
    return glyph;
}

// No ink at all: a space still paints a full cell of background when it is copied over an image.
constexpr Glyph fontspace = draw({".....", ".....", ".....", ".....", ".....", ".....", "....."});
constexpr Glyph fontexclamation = draw({"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."});
constexpr Glyph fontdoublequotes = draw({".#.#.", ".#.#.", ".#.#.", ".....", ".....", ".....", "....."});
constexpr Glyph fontpound = draw({".#.#.", ".#.#.", "#####", ".#.#.", "#####", ".#.#.", ".#.#."});
constexpr Glyph fontdollar = draw({"..#..", ".####", "#.#..", ".###.", "..#.#", "####.", "..#.."});
constexpr Glyph fontpercent = draw({"##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"});
constexpr Glyph fontampersand = draw({".##..", "#..#.", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#"});
// Serves the backquote as well, so a change here alters both characters.
constexpr Glyph fontsinglequotes = draw({"..#..", "..#..", ".#...", ".....", ".....", ".....", "....."});
constexpr Glyph fontparenleft = draw({"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."});
// The mirror image of the left parenthesis; change the two together.
constexpr Glyph fontparenright = draw({".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."});
constexpr Glyph fontstar = draw({".....", "..#..", "#.#.#", ".###.", "#.#.#", "..#..", "....."});
constexpr Glyph fontplus = draw({".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."});
// The design has no rows below the baseline, so the tail uses the last two design rows and the
// comma stands slightly higher than in print.
constexpr Glyph fontcomma = draw({".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."});
// The bar lies in design row 3, which is pixel rows 16 to 19 of the glyph, and is 15 pixels wide.
constexpr Glyph fontminus = draw({".....", ".....", ".....", "#####", ".....", ".....", "....."});
// Two by two design pixels, drawn as a dot 6 pixels wide and 8 high.
constexpr Glyph fontperiod = draw({".....", ".....", ".....", ".....", ".....", ".##..", ".##.."});
constexpr Glyph fontslash = draw({".....", "....#", "...#.", "..#..", ".#...", "#....", "....."});
// The diagonal inside tells the zero from the letter O, which has the same outline.
constexpr Glyph font0 = draw({".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."});
constexpr Glyph font1 = draw({"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."});
constexpr Glyph font2 = draw({".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"});
constexpr Glyph font3 = draw({"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."});
constexpr Glyph font4 = draw({"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."});
constexpr Glyph font5 = draw({"#####", "#....", "####.", "....#", "....#", "#...#", ".###."});
// The 9 below is this design turned by 180 degrees.
constexpr Glyph font6 = draw({"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."});
constexpr Glyph font7 = draw({"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."});
constexpr Glyph font8 = draw({".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."});
constexpr Glyph font9 = draw({".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."});
constexpr Glyph fontcolon = draw({".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."});
// Upper dot of the colon with the comma beneath it.
constexpr Glyph fontsemicolon = draw({".....", ".##..", ".##..", ".....", ".##..", "..#..", ".#..."});
constexpr Glyph fontanglebracketleft = draw({"...#.", "..#..", ".#...", "#....", ".#...", "..#..", "...#."});
// The left angle bracket mirrored.
constexpr Glyph fontanglebracketright = draw({".#...", "..#..", "...#.", "....#", "...#.", "..#..", ".#..."});
constexpr Glyph fontquestionmark = draw({".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."});
constexpr Glyph fontat = draw({".###.", "#...#", "....#", ".##.#", "#.#.#", "#.#.#", ".###."});
constexpr Glyph fontA = draw({".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"});
// Full corners on the left side tell the B from the 8, whose corners are cut.
constexpr Glyph fontB = draw({"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."});
constexpr Glyph fontC = draw({".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."});
constexpr Glyph fontD = draw({"###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."});
constexpr Glyph fontE = draw({"#####", "#....", "#....", "####.", "#....", "#....", "#####"});
constexpr Glyph fontF = draw({"#####", "#....", "#....", "####.", "#....", "#....", "#...."});
constexpr Glyph fontG = draw({".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"});
constexpr Glyph fontH = draw({"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"});
constexpr Glyph fontI = draw({".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."});
constexpr Glyph fontJ = draw({"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."});
constexpr Glyph fontK = draw({"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"});
constexpr Glyph fontL = draw({"#....", "#....", "#....", "#....", "#....", "#....", "#####"});
constexpr Glyph fontM = draw({"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"});
constexpr Glyph fontN = draw({"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"});
constexpr Glyph fontO = draw({".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."});
constexpr Glyph fontP = draw({"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."});
constexpr Glyph fontQ = draw({".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"});
// The upper four rows equal those of the P; the leg in the lower three makes the difference.
constexpr Glyph fontR = draw({"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"});
constexpr Glyph fontS = draw({".####", "#....", "#....", ".###.", "....#", "....#", "####."});
constexpr Glyph fontT = draw({"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."});
constexpr Glyph fontU = draw({"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."});
constexpr Glyph fontV = draw({"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."});
constexpr Glyph fontW = draw({"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."});
constexpr Glyph fontX = draw({"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"});
constexpr Glyph fontY = draw({"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."});
constexpr Glyph fontZ = draw({"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"});
constexpr Glyph fontsquarebracketleft = draw({".###.", ".#...", ".#...", ".#...", ".#...", ".#...", ".###."});
constexpr Glyph fontbackslash = draw({".....", "#....", ".#...", "..#..", "...#.", "....#", "....."});
constexpr Glyph fontsquarebracketright = draw({".###.", "...#.", "...#.", "...#.", "...#.", "...#.", ".###."});
constexpr Glyph fontupcaret = draw({"..#..", ".#.#.", "#...#", ".....", ".....", ".....", "....."});
// Sits in the last design row, pixel rows 28 to 31, still above the four empty rows. Neighbouring
// underscores are separated by the one spacing column.
constexpr Glyph fontunderscore = draw({".....", ".....", ".....", ".....", ".....", ".....", "#####"});
constexpr Glyph fontcurlyleft = draw({"...##", "..#..", "..#..", ".#...", "..#..", "..#..", "...##"});
// Fills all seven design rows, yet pipes in stacked text lines do not touch: 4 empty rows below
// and 4 above leave a gap of 8.
constexpr Glyph fontpipe = draw({"..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."});
constexpr Glyph fontcurlyright = draw({"##...", "..#..", "..#..", "...#.", "..#..", "..#..", "##..."});
constexpr Glyph fontsquiggle = draw({".....", ".....", ".#...", "#.#.#", "...#.", ".....", "....."});
// The fallback of GetFontPtr. Its square corners keep it apart from the zero and the O.
constexpr Glyph fontbox = draw({"#####", "#...#", "#...#", "#...#", "#...#", "#...#", "#####"});

// The position is the digit's value, so the order must not change.
constexpr const Glyph* kDigits[] = {&font0, &font1, &font2, &font3, &font4, &font5, &font6, &font7, &font8, &font9};
// Indexed by the distance from A, for both cases of a letter; it needs all 26 entries in
// alphabetical order.
constexpr const Glyph* kLetters[] = {&fontA, &fontB, &fontC, &fontD, &fontE, &fontF, &fontG, &fontH, &fontI, &fontJ, &fontK, &fontL, &fontM, &fontN, &fontO, &fontP, &fontQ, &fontR, &fontS, &fontT, &fontU, &fontV, &fontW, &fontX, &fontY, &fontZ};

}  // namespace

// The result points to FONT_GLYPH_SIZE bytes of constant data that exist for the whole run of the
// program; the caller must not free them. Ranges are tested first, then the single punctuation
// marks.
const uint8_t* GetFontPtr(char c)
{
    if (c >= '0' && c <= '9') {
        // For example '7' - '0' = 7 selects font7.
        return kDigits[c - '0']->data();
    }
    if (c >= 'A' && c <= 'Z') {
        return kLetters[c - 'A']->data();
    }
    if (c >= 'a' && c <= 'z') {
        // For example 'g' - 'a' = 6 selects fontG, the same glyph as for 'G'.
        return kLetters[c - 'a']->data();
    }
    // The punctuation marks lie in several separate stretches of the character set, so they are
    // matched one by one.
    switch (c) {
    case ' ':
        return fontspace.data();
    case '!':
        return fontexclamation.data();
    case '"':
        return fontdoublequotes.data();
    case '#':
        return fontpound.data();
    case '$':
        return fontdollar.data();
    case '%':
        return fontpercent.data();
    case '&':
        return fontampersand.data();
    case '\'':
        return fontsinglequotes.data();
    case '`':
        return fontsinglequotes.data();
    case '(':
        return fontparenleft.data();
    case ')':
        return fontparenright.data();
    case '*':
        return fontstar.data();
    case '+':
        return fontplus.data();
    case ',':
        return fontcomma.data();
    case '-':
        return fontminus.data();
    case '.':
        return fontperiod.data();
    case '/':
        return fontslash.data();
    case ':':
        return fontcolon.data();
    case ';':
        return fontsemicolon.data();
    case '<':
        return fontanglebracketleft.data();
    case '>':
        return fontanglebracketright.data();
    case '?':
        return fontquestionmark.data();
    case '@':
        return fontat.data();
    case '[':
        return fontsquarebracketleft.data();
    case '\\':
        return fontbackslash.data();
    case ']':
        return fontsquarebracketright.data();
    case '^':
        return fontupcaret.data();
    case '_':
        return fontunderscore.data();
    case '{':
        return fontcurlyleft.data();
    case '|':
        return fontpipe.data();
    case '}':
        return fontcurlyright.data();
    case '~':
        return fontsquiggle.data();
    // Control characters, the terminating null and bytes above '~' end here too, whether char is
    // signed or not, because the ranges above exclude negative values.
    default:
        // '=' included: the design has no equals sign.
        return fontbox.data();
    }
}

}  // namespace lmsx
