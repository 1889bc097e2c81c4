#pragma once
// Conversions between pixel types: grey and colour, wide and floating-point
// images to grey for display, binary masks, and the channel order.
//
// Every function writes into a target passed by reference (sized as
// prepareTargetImage decides); a borrowed target of the wrong size gets a
// console warning naming the function and is not written.
#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ImageDefs.h"

namespace lmsx {

// red = green = blue = the grey value.
void grayToRGB(const Image<unsigned char>& source, Image<RGBPixel>& target);

// One channel: RGB_RED_CHANNEL red, RGB_GREEN_CHANNEL green, any other blue.
void rgbToGray(const Image<RGBPixel>& source, Image<unsigned char>& target, RGBChannelNumber channel);
// (r * redWeight + g * greenWeight + b * blueWeight + 32768) >> 16, low 8 bits.
void rgbToGray(const Image<RGBPixel>& source, Image<unsigned char>& target, const ColorToGrayWeightSet& weights);

// BGR_GREEN_CHANNEL green, BGR_RED_CHANNEL red, any other blue.
void bgrToGray(const Image<BGRPixel>& source, Image<unsigned char>& target, BGRChannelNumber channel);
// As rgbToGray, each weight applied to the channel of its colour.
void bgrToGray(const Image<BGRPixel>& source, Image<unsigned char>& target, const ColorToGrayWeightSet& weights);

// Linear stretch of the image's own range onto 0..255: v becomes the integer
// part of (v - min) / (max - min) * 255 (single precision for the integer
// types, double for doubles), so only the maximum reaches 255. A flat image
// (max = min) becomes all 0, as do pixels of a double image that are not
// numbers.
void shortToGray(const Image<short>& source, Image<unsigned char>& target);
void unsignedShortToGray(const Image<unsigned short>& source, Image<unsigned char>& target);
void doubleToGray(const Image<double>& source, Image<unsigned char>& target);

// 255 where the mask is true, 0 where it is false.
void binaryToGray(const Image<bool>& source, Image<unsigned char>& target);

// Exchanges the first and third byte of every pixel, in place.
void swapRedAndBlue(Image<BGRPixel>& image);
void swapRedAndBlue(Image<RGBPixel>& image);

}  // namespace lmsx
