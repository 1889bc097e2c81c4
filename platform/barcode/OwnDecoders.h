#pragma once
// The kit's own readers for what ZXing-cpp does not read: POSTNET and
// Pharmacode here, the Intelligent Mail barcode in ImbDecoder.h. Each takes
// any grey image (outside input) and never indexes outside it, reads in the
// colour passes the option asks for (1 dark on light, 2 light on dark,
// anything else either), and returns the symbols with their corners, data
// and a scan record per line that read them, as the linear decoder reports
// them. A symbol that lines read differently is not reported.
#include "barcode/OwnReads.h"

namespace lmsx::barcode {

// POSTNET: tall and short bars of one pitch, frame bars at both ends, five
// bars a digit with two tall, a check digit making the sum a multiple of 10
// (the data excludes it). Read upright, upside down and turned a quarter
// either way; two lines must agree.
OwnRead readPostnet(const GreyImage& image, int colour, const Deadline& deadline);

// Pharmacode (one track): narrow and wide bars between spaces of one width
// (nominally 1, 3 and 2 modules); bar i from the least significant end adds
// 2^i (narrow) or 2^(i+1) (wide). Narrow and wide are told apart by the
// bars' widths against each other and against their pitch; a symbol whose
// bars do not fall clearly into the two widths is not read.
// direction: 0 left to right, 1 top to bottom, 2 right to left, 3 bottom to
// top (the least significant bar is the last one read).
OwnRead readPharmacode(const GreyImage& image, int direction, int colour, const Deadline& deadline);

}  // namespace lmsx::barcode
