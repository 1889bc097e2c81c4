#include "barcode/ImbDecoder.h"

#include "barcode/PostalBars.h"

namespace lmsx::barcode {

namespace {

constexpr int kCharacters = 10;
constexpr int kCharacterBits = 13;
constexpr uint16_t kCharacterMask = (1u << kCharacterBits) - 1;

// The bar of each character bit (bit j, least significant first, of
// character i at 13 i + j): 1 to 65 are the descenders of bars 1 to 65,
// 66 to 130 their ascenders (the standard's character-to-bar table).
constexpr uint8_t kBarOfBit[kCharacters * kCharacterBits] = {
    67,  6,   78,  16,  86,  95,  34,  40,  45,  113, 117, 121, 62,  87,  18,  104, 41,  76,  57,  119, 115, 72,
    97,  2,   127, 26,  105, 35,  122, 52,  114, 7,   24,  82,  68,  63,  94,  44,  77,  112, 70,  100, 39,  30,
    107, 15,  125, 85,  10,  65,  54,  88,  20,  106, 46,  66,  8,   116, 29,  61,  99,  80,  90,  37,  123, 51,
    25,  84,  129, 56,  4,   109, 96,  28,  36,  47,  11,  71,  33,  102, 21,  9,   17,  49,  124, 79,  64,  91,
    42,  69,  53,  60,  14,  1,   27,  103, 126, 75,  89,  50,  120, 19,  32,  110, 92,  111, 130, 59,  31,  12,
    81,  43,  55,  5,   74,  22,  101, 128, 58,  118, 48,  108, 38,  98,  93,  23,  83,  13,  73,  3};

constexpr int kFiveOfThirteen = 1287;  // codewords in the 5-of-13 table
constexpr int kTwoOfThirteen = 78;
constexpr int kFirstBase = 659;
constexpr int kMiddleBase = 1365;
constexpr int kLastBase = 636;

// Routing codes of 5, 9 and 11 digits are stored above these offsets, so
// that each length has its own range (0 is no routing code).
constexpr uint64_t kZip5 = 1;
constexpr uint64_t kZip9 = 100001;
constexpr uint64_t kZip11 = 1000100001;
constexpr uint64_t kRoutingEnd = kZip11 + 100000000000ull;

using Codewords = std::array<int16_t, 1u << kCharacterBits>;

uint16_t reversed13(uint16_t v)
{
    uint16_t r = 0;
    for (int bit = 0; bit < kCharacterBits; ++bit) {
        r = static_cast<uint16_t>((r << 1) | ((v >> bit) & 1));
    }
    return r;
}

// Enters the N-of-13 table as the standard builds it: the characters with
// `ones` bits set in increasing order, each followed by its bit reversal,
// and those that read the same reversed filling the table from its end.
void enterTable(Codewords& codeword, int ones, int first, int length)
{
    int lower = first;
    int upper = first + length - 1;
    for (uint16_t c = 0; c <= kCharacterMask; ++c) {
        if (__builtin_popcount(c) != ones) {
            continue;
        }
        const uint16_t r = reversed13(c);
        if (r < c) {
            continue;
        }
        if (r == c) {
            codeword[c] = static_cast<int16_t>(upper--);
        } else {
            codeword[c] = static_cast<int16_t>(lower++);
            codeword[r] = static_cast<int16_t>(lower++);
        }
    }
}

// The codeword of each 13-bit character; -1 for characters in no table.
const Codewords& codewordOf()
{
    static const Codewords table = [] {
        Codewords t;
        t.fill(-1);
        enterTable(t, 5, 0, kFiveOfThirteen);
        enterTable(t, 2, kFiveOfThirteen, kTwoOfThirteen);
        return t;
    }();
    return table;
}

// The 11-bit frame check sequence of the 102-bit number: a CRC with the
// generator 0xF35 and the start value 0x7FF, most significant bit first.
uint16_t frameCheck(unsigned __int128 value)
{
    uint16_t fcs = 0x7FF;
    for (int bit = 101; bit >= 0; --bit) {
        const unsigned in = static_cast<unsigned>(value >> bit) & 1u;
        const unsigned top = (fcs >> 10) & 1u;
        fcs = static_cast<uint16_t>(((fcs << 1) ^ (top != in ? 0xF35u : 0u)) & 0x7FFu);
    }
    return fcs;
}

std::string digitsOf(uint64_t v, int count)
{
    std::string s(static_cast<size_t>(count), '0');
    for (int i = count - 1; i >= 0; --i) {
        s[static_cast<size_t>(i)] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    return s;
}

bool imbCount(size_t n)
{
    return n == kImbBars;
}

bool decodeImb(const PostalRow& row, std::string& text, LineBox& box)
{
    if (!row.tops.two || !row.bottoms.two) {
        return false;
    }
    // Either way round: the frame check tells which is right.
    bool found = false;
    for (bool up : {true, false}) {
        const bool forward = up != row.view.transposed;
        ImbBars bars{};
        for (int k = 0; k < kImbBars; ++k) {
            const auto i = static_cast<size_t>(forward ? k : kImbBars - 1 - k);
            const bool ascender = up ? row.tops.outer[i] : row.bottoms.outer[i];
            const bool descender = up ? row.bottoms.outer[i] : row.tops.outer[i];
            bars[static_cast<size_t>(k)] =
                static_cast<uint8_t>((ascender ? kImbAscender : 0) | (descender ? kImbDescender : 0));
        }
        const std::string data = decodeImbBars(bars);
        if (data.empty()) {
            continue;
        }
        if (found) {
            return false;
        }
        found = true;
        text = data;
        box = postalBox(row, up, forward);
    }
    return found;
}

}  // namespace

std::string decodeImbBars(const ImbBars& bars)
{
    uint16_t characters[kCharacters] = {};
    for (int i = 0; i < kCharacters * kCharacterBits; ++i) {
        const int bar = kBarOfBit[i] - 1;
        const uint8_t part = bar < kImbBars ? kImbDescender : kImbAscender;
        if ((bars[static_cast<size_t>(bar % kImbBars)] & part) != 0) {
            characters[i / kCharacterBits] |= static_cast<uint16_t>(1u << (i % kCharacterBits));
        }
    }
    // Characters of 8 and 11 bits are inverted ones of 5 and 2: their bits
    // of the frame check are set.
    uint16_t fcs = 0;
    int codewords[kCharacters];
    for (int i = 0; i < kCharacters; ++i) {
        uint16_t c = characters[i];
        const int ones = __builtin_popcount(c);
        if (ones == 8 || ones == 11) {
            c = static_cast<uint16_t>(~c & kCharacterMask);
            fcs = static_cast<uint16_t>(fcs | (1u << i));
        }
        codewords[i] = codewordOf()[c];
        if (codewords[i] < 0) {
            return {};
        }
    }
    if (codewords[0] >= kFirstBase) {
        codewords[0] -= kFirstBase;
        fcs = static_cast<uint16_t>(fcs | (1u << 10));
    }
    if (codewords[0] >= kFirstBase || codewords[9] % 2 != 0 || codewords[9] / 2 >= kLastBase) {
        return {};
    }
    unsigned __int128 value = static_cast<unsigned>(codewords[0]);
    for (int i = 1; i < 9; ++i) {
        value = value * kMiddleBase + static_cast<unsigned>(codewords[i]);
    }
    value = value * kLastBase + static_cast<unsigned>(codewords[9] / 2);
    if (frameCheck(value) != fcs) {
        return {};
    }
    // The tracking code's digits, the second of which is in base 5.
    std::string tracking(20, '0');
    for (int i = 19; i >= 2; --i) {
        tracking[static_cast<size_t>(i)] = static_cast<char>('0' + static_cast<int>(value % 10));
        value /= 10;
    }
    tracking[1] = static_cast<char>('0' + static_cast<int>(value % 5));
    value /= 5;
    tracking[0] = static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
    if (value >= kRoutingEnd) {
        return {};
    }
    const auto routing = static_cast<uint64_t>(value);
    if (routing >= kZip11) {
        return tracking + digitsOf(routing - kZip11, 11);
    }
    if (routing >= kZip9) {
        return tracking + digitsOf(routing - kZip9, 9);
    }
    if (routing >= kZip5) {
        return tracking + digitsOf(routing - kZip5, 5);
    }
    return tracking;
}

OwnRead readImb(const GreyImage& image, int colour, const Deadline& deadline)
{
    return readPostal(image, colour, deadline, TL_IMB, imbCount, decodeImb, 1);
}

}  // namespace lmsx::barcode
