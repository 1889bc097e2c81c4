#pragma once
// Linear symbols read scan line by scan line with ZXing-cpp.
//
// ZXing-cpp 1.4 aborts the process (an assertion in its result comparison)
// when one ReadBarcodes call finds two linear results of one format and the
// first of them was read on more than one line: two equal labels, a symbol
// read both across and down near 45 degrees, a good read beside a misread.
// So linear formats never reach ZXing-cpp as a whole image: each scan line
// goes alone, as an image one pixel high, and each call may return one
// symbol only (the rest of the line is read by further calls). The lines
// that read the same symbol are joined here.
#include <string>
#include <vector>

#include <ZXing/BarcodeFormat.h>
#include <ZXing/Point.h>

#include "barcode/KitSupport.h"

namespace lmsx::barcode {

// One linear symbol and the scan lines that read it.
struct LinearSymbol {
    ZXing::BarcodeFormat format = ZXing::BarcodeFormat::None;
    std::string data;
    int lines = 0;
    // Top-right, top-left, bottom-left, bottom-right of the symbol as it is
    // read, in image pixels.
    ZXing::PointI corners[4];
};

struct LinearScan {
    // Symbols read on two lines or more first, then those read on one line;
    // each group in reading order (top to bottom, then left to right).
    std::vector<LinearSymbol> symbols;
    bool sawBars = false;  // a line found a symbology's pattern but could not decode it
    bool stoppedByTime = false;
};

struct LinearScanOptions {
    ZXing::BarcodeFormats formats;  // linear formats only
    bool validateCode39 = false;
    bool validateItf = false;
    int colour = 3;  // 1 dark on light, 2 light on dark, 3 (or 0) either
    int wanted = 1;  // later passes are skipped once this many are confirmed
};

// Reads every row and every column of the image (every second one and so on
// above 512), dark on light first, then light on dark as the colour allows,
// then the same at a third of the size, while fewer than the wanted symbols
// are confirmed by two lines.
// A read that is part of a longer read of the same symbology near it (a line
// that entered the symbol through its side and met a false start or stop) is
// dropped, and reads of one symbol across and down are joined. For the
// symbologies of no fixed length whose check digit is optional (Interleaved
// 2 of 5, Codabar, Code 39), a read must also cover the whole run of bars
// found straight across them through its middle, and reads of one symbol
// that still disagree on its length give no symbol.
LinearScan scanLinear(const GreyImage& image, const LinearScanOptions& options, const Deadline& deadline);

}  // namespace lmsx::barcode
