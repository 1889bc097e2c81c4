/*
 * Pins down who owns the pixel buffer of an image and when that buffer may be reused, replaced or
 * freed. An image either owns its buffer or borrows the caller's, and the ownership flag and
 * capacity decide what later calls accept. Many cases compare pixel pointers as well as values,
 * because an unchanged pointer shows that nothing was reallocated. Refused calls are checked
 * through the captured console text and the state they must leave alone. Some checks only pay off
 * under a leak or address sanitizer.
 */
#include "vision/ImageProcessing/Image.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "vision/ImageProcessing/ImageDefs.h"
#include "vxworks/console.h"

namespace lmsx {
namespace {

// Compared as a whole string, so a change of wording, spacing or the final newline breaks the
// tests.
constexpr const char* RESIZE_WARNING =
    "WARNING: Image::resize called on an image that doesn't own its own pixels.\n";
constexpr const char* REDIMENSION_WARNING =
    "WARNING: Image::redimension called with dimensions that are too big.  Doing nothing.\n";

// Holds no state; it only ties the type list to a name. Each typed test is compiled and run once
// for each of the eight types.
template <class T>
class ImageOfEveryPixelType : public ::testing::Test {};
using PixelTypes = ::testing::Types<unsigned char, bool, short, unsigned short, int, double, RGBPixel, BGRPixel>;
TYPED_TEST_SUITE(ImageOfEveryPixelType, PixelTypes);

TYPED_TEST(ImageOfEveryPixelType, DefaultIsOneOwnedZeroPixel)
{
    const Image<TypeParam> image;
    EXPECT_TRUE(image.ownsPixels);
    EXPECT_EQ(image.width, 1);
    EXPECT_EQ(image.height, 1);
    EXPECT_EQ(image.capacity, 1u);
    EXPECT_TRUE(image.pixels[0] == TypeParam{});
}

TYPED_TEST(ImageOfEveryPixelType, CopyOfBorrowedImageOwnsItsPixels)
{
    // On the heap: GCC's -O2 cannot see that the view never frees a stack buffer.
    const std::unique_ptr<TypeParam[]> buffer(new TypeParam[6]());
    {
        // The inner scope makes both destructors run before the buffer is read again. The copy
        // frees its own six pixels, the view must free nothing.
        Image<TypeParam> view(3, 2, buffer.get(), false);
        const Image<TypeParam> copy(view);
        EXPECT_TRUE(copy.ownsPixels);
        EXPECT_EQ(copy.capacity, 6u);
        EXPECT_NE(copy.pixels, buffer.get());
    }
    // Both gone; freeing the borrowed buffer would have been reported by ASan.
    EXPECT_TRUE(buffer[5] == TypeParam{});
}

TEST(Image, ColourImagesStartBlack)
{
    const Image<RGBPixel> rgb(4, 3);
    const Image<BGRPixel> bgr(2, 2);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(rgb.pixels[i], RGB_BLACK) << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bgr.pixels[i], BGR_BLACK) << i;
}

TEST(Image, ConstructorsFillAndCopy)
{
    const Image<unsigned char> filled(3, 2, 7);
    EXPECT_EQ(std::vector<unsigned char>(filled.pixels, filled.pixels + 6), std::vector<unsigned char>(6, 7));

    unsigned char source[6] = {1, 2, 3, 4, 5, 6};
    const Image<unsigned char> copied(3, 2, static_cast<const unsigned char*>(source));
    // True does not hand over the array: the image copies it, so a stack array is allowed and the
    // later 99 does not show. With false the pointer itself is kept and the capacity stays 0.
    Image<unsigned char> ownedCopy(2, 3, source, true);
    Image<unsigned char> borrowed(2, 3, source, false);
    source[0] = 99;
    EXPECT_EQ(copied.pixels[0], 1);
    EXPECT_EQ(ownedCopy.pixels[0], 1);
    EXPECT_TRUE(ownedCopy.ownsPixels);
    EXPECT_EQ(ownedCopy.capacity, 6u);
    EXPECT_EQ(borrowed.pixels, source);
    EXPECT_FALSE(borrowed.ownsPixels);
    EXPECT_EQ(borrowed.capacity, 0u);
    EXPECT_EQ(copied.pixels[5], 6);

    const Image<RGBPixel> colour(2, 1, RGB_CYAN);
    EXPECT_EQ(colour.pixels[1], RGB_CYAN);
}

TEST(Image, ResizeReusesBufferWhileItFits)
{
    Image<unsigned char> image(10, 10);
    // Distinct values 0 to 99, so pixels that were moved or cleared would be noticed.
    std::iota(image.pixels, image.pixels + 100, 0);
    unsigned char* const original = image.pixels;

    image.resize(5, 5);
    EXPECT_EQ(image.pixels, original);
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.capacity, 100u);

    // 100 pixels still fit the capacity, so the first 25 values must have survived both calls.
    image.resize(10, 10);
    EXPECT_EQ(image.pixels, original);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(image.pixels[i], i);

    // 110 pixels exceed the capacity of 100, so a new buffer of just that size is needed.
    image.resize(11, 10);
    EXPECT_EQ(image.capacity, 110u);
    EXPECT_EQ(image.width, 11);
    EXPECT_EQ(image.height, 10);
}

// Even a resize to the present 4 x 4 is refused with the warning. The capture is made anew for
// each case so that its text holds a single message.
TEST(Image, BorrowedImageIsNeverResized)
{
    unsigned char buffer[16] = {};
    Image<unsigned char> view(4, 4, buffer, false);
    struct Case {
        int32_t w;
        int32_t h;
    };
    const Case cases[] = {{2, 2}, {8, 8}, {4, 4}};
    for (const Case& c : cases) {
        ConsoleCapture capture;
        view.resize(c.w, c.h);
        EXPECT_EQ(capture.text(), RESIZE_WARNING) << c.w;
        EXPECT_EQ(view.width, 4);
        EXPECT_EQ(view.pixels, buffer);
    }
}

// Width times height must be within the capacity and neither may be negative. The view has
// capacity 0, so only an empty shape such as 0 x 5 passes. The owned image holds 12 pixels: 6 x 2
// fits, 13 x 1 does not, and -1 x -1 is refused although its product 1 would fit.
TEST(Image, RedimensionWithinCapacityOnly)
{
    unsigned char buffer[4] = {};
    Image<unsigned char> view(2, 2, buffer, false);
    Image<unsigned char> owned(4, 3);
    struct Case {
        Image<unsigned char>* image;
        int32_t w;
        int32_t h;
        bool accepted;
    };
    const Case cases[] = {
        {&view, 1, 1, false},  // capacity 0
        {&view, 0, 5, true},
        {&owned, 6, 2, true},
        {&owned, 13, 1, false},
        {&owned, -1, -1, false},
    };
    for (const Case& c : cases) {
        ConsoleCapture capture;
        // Taken before the call, because the cases share the images: a refused one must keep the
        // width left by the case before, 6 for the last two.
        const int32_t w = c.image->width;
        EXPECT_EQ(c.image->redimension(c.w, c.h), c.accepted) << c.w << "x" << c.h;
        EXPECT_EQ(c.image->width, c.accepted ? c.w : w);
        EXPECT_EQ(capture.text(), c.accepted ? "" : REDIMENSION_WARNING);
    }
}

TEST(Image, ReplaceInternalsAdoptsBuffer)
{
    Image<unsigned char> image(8, 8);  // its buffer must be freed (LeakSanitizer)
    // Unlike the constructor, true here takes over the very buffer passed in, so it comes from
    // new[].
    image.replaceInternals(2, 3, new unsigned char[6](), true);
    EXPECT_TRUE(image.ownsPixels);
    EXPECT_EQ(image.capacity, 6u);

    unsigned char stackBuffer[4] = {1, 2, 3, 4};
    // A buffer borrowed this way counts 2 x 2 = 4 as capacity, whereas one borrowed in the
    // constructor counts 0.
    image.replaceInternals(2, 2, stackBuffer, false);  // frees the owned one
    EXPECT_FALSE(image.ownsPixels);
    EXPECT_EQ(image.capacity, 4u);
    image.replaceInternals(1, 1, stackBuffer + 1, false);  // never frees the borrowed one
    EXPECT_EQ(image.pixels[0], 2);
}

TEST(Image, ReplaceInternalsWithOwnBufferKeepsIt)
{
    Image<unsigned char> image(3, 3, 5);
    unsigned char* const buffer = image.pixels;
    // Passing the image its own buffer must skip the freeing of the old one, or pixels would point
    // at freed memory. 9 x 1 needs the same nine pixels as 3 x 3.
    image.replaceInternals(9, 1, buffer, true);
    EXPECT_EQ(image.pixels[8], 5);  // still valid memory
}

TEST(Image, SetAllPixels)
{
    Image<short> image(3, 2);
    image.setAllPixels(-4);
    EXPECT_EQ(std::vector<short>(image.pixels, image.pixels + 6), std::vector<short>(6, -4));
    const short source[6] = {1, 2, 3, 4, 5, 6};
    image.setAllPixels(source);
    EXPECT_EQ(std::vector<short>(image.pixels, image.pixels + 6), std::vector<short>(source, source + 6));
}

// Both corners are inclusive, so x from -2 to 1 gives a width of 4. Pixels outside the source
// become 0: in the first case two rows and two columns lie outside, which leaves 1 2 and 4 5 at
// the lower right. If an end lies before its start, both dimensions become 0, not just the one
// concerned.
TEST(Image, Windows)
{
    struct Case {
        int32_t x0, y0, x1, y1;
        int32_t width, height;
        std::vector<unsigned char> pixels;
    };
    // Source 3 x 3:  1 2 3 / 4 5 6 / 7 8 9
    const Case cases[] = {
        {-2, -2, 1, 1, 4, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 4, 5}},
        {1, 1, 2, 2, 2, 2, {5, 6, 8, 9}},
        {2, 0, 4, 1, 3, 2, {3, 0, 0, 6, 0, 0}},
        {0, 2, 0, 3, 1, 2, {7, 0}},
        {5, 5, 5, 5, 1, 1, {0}},
        {0, 0, 2, 2, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {1, 0, 0, 2, 0, 0, {}},
        {0, 1, 2, 0, 0, 0, {}},
    };
    const unsigned char source[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (const Case& c : cases) {
        Image<unsigned char> image(3, 3, source);
        image.window(c.x0, c.y0, c.x1, c.y1);
        // ASSERT, because the pixel comparison reads as many values as are expected and would run
        // past a smaller buffer.
        ASSERT_EQ(image.width, c.width) << c.x0 << "," << c.y0 << "," << c.x1 << "," << c.y1;
        ASSERT_EQ(image.height, c.height);
        EXPECT_TRUE(image.ownsPixels);
        EXPECT_EQ(std::vector<unsigned char>(image.pixels, image.pixels + c.pixels.size()), c.pixels);
    }
}

TEST(Image, EmptyWindowHasNoBuffer)
{
    Image<unsigned char> image(3, 3, 1);
    // x runs from 2 back to 1, so the window is empty and the old nine-pixel buffer is not kept.
    image.window(2, 0, 1, 2);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.capacity, 0u);
}

TEST(Image, FullWindowChangesNothing)
{
    Image<unsigned char> image(3, 3, 1);
    unsigned char* const buffer = image.pixels;
    image.window(0, 0, 2, 2);
    EXPECT_EQ(image.pixels, buffer);
}

TEST(Image, WindowOfBorrowedImageMakesOwnedCopy)
{
    // From new[]: with any other buffer an optimising compiler warns of the
    // delete[] it cannot see the ownership flag rule out.
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[4]{1, 2, 3, 4});
    Image<unsigned char> view(2, 2, buffer.get(), false);
    view.window(1, 0, 1, 1);
    EXPECT_TRUE(view.ownsPixels);
    EXPECT_EQ(view.pixels[0], 2);
    EXPECT_EQ(view.pixels[1], 4);
    EXPECT_EQ(buffer[0], 1);
}

TEST(Image, InvalidDimensionsGiveEmptyImage)
{
    struct Case {
        int32_t w;
        int32_t h;
    };
    // 70000 x 70000 is 4,900,000,000, which wraps to 605,032,704 in 32 bits. That looks like a
    // valid size, so the check has to work on the full product.
    const Case cases[] = {{-1, 5}, {5, -1}, {70000, 70000}};
    for (const Case& c : cases) {
        ConsoleCapture capture;
        const Image<unsigned char> image(c.w, c.h);
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.height, 0);
        EXPECT_EQ(image.capacity, 0u);
        EXPECT_NE(capture.text().find("WARNING"), std::string::npos);
    }
    Image<unsigned char> owned(2, 2, 3);
    ConsoleCapture capture;
    // An existing image keeps its size and pixels when a resize is refused, whereas the
    // constructor leaves 0 x 0.
    owned.resize(-4, 4);
    EXPECT_EQ(owned.width, 2);
    EXPECT_EQ(owned.pixels[3], 3);
}

TEST(Image, TargetImageRules)
{
    unsigned char buffer[12] = {};
    struct Case {
        bool borrowed;
        int32_t w;
        int32_t h;
        bool usable;
        int32_t widthAfter;
    };
    const Case cases[] = {
        {false, 4, 3, true, 4},  // right size: used as it is
        {false, 6, 5, true, 6},  // owned: resized
        {true, 4, 3, true, 4},   // borrowed, right size: used
        {true, 2, 2, false, 4},  // borrowed, other size: refused, untouched
    };
    for (const Case& c : cases) {
        // Both images are rebuilt for each case, so the resize to 6 x 5 cannot change the size the
        // next case starts from.
        Image<unsigned char> owned(4, 3);
        Image<unsigned char> view(4, 3, buffer, false);
        Image<unsigned char>& target = c.borrowed ? view : owned;
        ConsoleCapture capture;
        EXPECT_EQ(prepareTargetImage(target, c.w, c.h), c.usable) << c.w << "x" << c.h;
        EXPECT_EQ(target.width, c.widthAfter);
        EXPECT_EQ(capture.text(), "");  // the caller prints its own warning
        if (c.usable) {
            EXPECT_EQ(target.height, c.h);
        }
    }
}

}  // namespace
}  // namespace lmsx
