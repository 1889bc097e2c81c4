// Teaching of the pattern find tool: the reference image, the pattern in the
// engine's level-0 image, the span templates and the quality tests that
// choose the search level and set the warning flags.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "acquisition/FileOps.h"
#include "board/sysBus.h"
#include "hal/CamHal.h"
#include "runtime/rootwork/ROIData.h"
#include "storage/InspContainer.h"
#include "tools/inspection/ActiveImageSource.h"
#include "tools/pattern/PatternFindTool.h"
#include "vision/ImageProcessing/IO/ImageFileIO.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

constexpr double kTeachPi = 3.14159265359;
// Score limits of the rotation test per degree off 0 (index |d|).
constexpr int kRotationLimits[12] = {0, 5, 20, 40, 80, 840, 800, 750, 700, 650, 600, 550};
// Marks the end of a span in the byte stream. build_template limits pixels to 254, so a pixel
// cannot be taken for it.
constexpr unsigned char kTerminator = 255;

// Lets a unique_ptr return cache DMA memory through its own release call, whichever way the
// function is left.
struct DmaFree {
    void operator()(void* buffer) const { cacheDmaFree(buffer); }
};

// Copies a width x height image into a W x H one, cut or padded with 0.
std::vector<unsigned char> fitImage(const unsigned char* pixels, uint32_t width, uint32_t height, uint32_t W,
                                    uint32_t H)
{
    // Zero filling gives the padding, and it is also the whole result when there are no pixels.
    std::vector<unsigned char> out(static_cast<size_t>(W) * H, 0);
    const uint32_t rows = std::min(height, H);
    const uint32_t columns = std::min(width, W);
    for (uint32_t y = 0; y < rows && pixels != nullptr; ++y) {
        // Copied row by row because source and destination may have different widths.
        std::memcpy(&out[static_cast<size_t>(y) * W], pixels + static_cast<size_t>(y) * width, columns);
    }
    return out;
}

// Makes an image the current one: the engine's level 0 and, where a
// provider is registered, the acquired image the other tools read, which on
// a colour imager takes the raw mosaic when there is one. False when the
// engine's copy could not be loaded; shown tells whether the provider took it.
bool makeCurrent(CamHal* hal, const unsigned char* grey, const unsigned char* mosaic, uint32_t width,
                 uint32_t height, bool* shown = nullptr)
{
    // A result of 2 is treated as a failed load. The provider is offered the image even then, so
    // the two outcomes are reported separately.
    const bool loaded = hal->putImageDirectly(grey, width, height, true) != 2;
    ActiveImageSource* source = ActiveImageSource::current();
    const bool taken = source != nullptr && source->putImage(mosaic != nullptr ? mosaic : grey,
                                                             static_cast<int32_t>(width),
                                                             static_cast<int32_t>(height));
    if (shown != nullptr) {
        *shown = taken;
    }
    return loaded;
}

}  // namespace

// Gives inclusive bounds: a region from 100 to 140 becomes 100..139. The capture and rebuild loops
// both run over this rectangle, which keeps them in step.
tagRECT PatternFindTool::patternBounds() const
{
    ROIData::TY_REGION region;
    m_patternRoi->GetROI(region);
    // The region's right and bottom are one past its last column and row.
    return tagRECT{region.left, region.top, region.right - 1, region.bottom - 1};
}

// Ends the use of the reference image by making it current again and releasing both copies.
// Without a reference there is nothing to load, and that counts as success.
bool PatternFindTool::hand_back_reference()
{
    const bool loaded =
        m_refImage.empty() ||
        makeCurrent(m_camHal, m_refImage.data(), m_refBayerImage.empty() ? nullptr : m_refBayerImage.data(),
                    m_refWidth, m_refHeight);
    // Assigning an empty vector gives the memory back, which clear() would not do.
    m_refImage = std::vector<unsigned char>();
    m_refBayerImage = std::vector<unsigned char>();
    return loaded;
}

void PatternFindTool::imageLoadFailed()
{
    conPrintf("PF: the image could not be loaded into the FPGA.\n");
    m_status = PF_ERROR_IN_HAL;
}

// Fills m_refImage at the size of the engine's level 0. A stored image comes first if one is asked
// for, then the provider's grey image, then the engine's own level 0. False means that a stored
// image was read but could not be loaded into the engine; an unreadable one falls through to the
// current image.
bool PatternFindTool::get_ref_image(bool useCurrent)
{
    uint32_t width = 0;
    uint32_t height = 0;
    // These dimensions hold for the whole teach. Images of another size are cut or padded to them,
    // so that one row stride fits all later steps.
    m_camHal->getDecimatedFov(0, width, height);
    m_refWidth = width;
    m_refHeight = height;
    m_refImage = std::vector<unsigned char>();
    m_refBayerImage = std::vector<unsigned char>();
    ActiveImageSource* source = ActiveImageSource::current();
    if (!useCurrent && m_params->inspection_number >= 0) {
        char path[FileOps::kNameSize + 1] = {};
        FileOps* files = FileOps::Instance();
        if (files != nullptr && files->getInspectionName(static_cast<uint32_t>(m_params->inspection_number), path)) {
            InspectionContainer container(path);
            // The inflated size: a gzip member's stored size would cut it short.
            const int32_t size = container.GetDataBlockSize(m_params->ref_image_name);
            std::vector<unsigned char> data(size > 0 ? static_cast<size_t>(size) : 0);
            int32_t delivered = 0;
            Image<unsigned char> image;
            if (size > 0 && container.ReadDataBlock(m_params->ref_image_name, data.data(), size, &delivered) &&
                readImageFromBuffer(image, data.data(), static_cast<uint32_t>(delivered), IMAGE_FILE_BMP) == 0 &&
                image.pixels != nullptr) {
                // On a colour sensor the stored image is the mosaic, which
                // the camera demosaics into the grey image copied below.
                m_refImage = fitImage(image.pixels, static_cast<uint32_t>(image.width),
                                      static_cast<uint32_t>(image.height), width, height);
                bool shown = false;
                if (!makeCurrent(m_camHal, m_refImage.data(), nullptr, width, height, &shown)) {
                    return false;
                }
                // The provider still has some other image, so reading its grey image below would
                // replace the stored one. The stored pixels are kept as they are.
                if (!shown) {
                    return true;
                }
                source = ActiveImageSource::current();
            } else if (size > 0) {
                conPrintf("PatternFindTool::get_ref_image() - %s could not be read\n", m_params->ref_image_name);
            }
        }
    }
    const Image<unsigned char>* gray = source != nullptr ? source->getGrayImage() : nullptr;
    if (gray != nullptr && gray->pixels != nullptr) {
        m_refImage = fitImage(gray->pixels, static_cast<uint32_t>(gray->width), static_cast<uint32_t>(gray->height),
                              width, height);
        // Later loads of the engine's level 0 overwrite the mosaic the
        // camera keeps there: only this copy can bring the colours back.
        const BayerImage* mosaic = source->getBayerImage();
        if (mosaic != nullptr && mosaic->pixels != nullptr) {
            m_refBayerImage = fitImage(mosaic->pixels, static_cast<uint32_t>(mosaic->width),
                                       static_cast<uint32_t>(mosaic->height), width, height);
        }
        return true;
    }
    // Reached with an empty image when neither a stored image nor the provider delivered one; the
    // engine's level 0 is then read back.
    if (m_refImage.empty()) {
        m_refImage.assign(static_cast<size_t>(width) * height, 0);
        uint32_t w = 0;
        uint32_t h = 0;
        m_camHal->getFpgaImage(0, m_refImage.data(), w, h);
    }
    return true;
}

// Cuts the pattern's bounding box out of the reference image, row by row. rebuild_pattern_img
// reads it back in the same order, so the two loops must not be changed separately.
void PatternFindTool::capture_pattern_img()
{
    const tagRECT b = patternBounds();
    m_patternImage.clear();
    if (b.right < b.left || b.bottom < b.top) {
        return;
    }
    m_patternImage.reserve(static_cast<size_t>(b.right - b.left + 1) * (b.bottom - b.top + 1));
    for (int32_t y = b.top; y <= b.bottom; ++y) {
        for (int32_t x = b.left; x <= b.right; ++x) {
            const bool inside = x >= 0 && y >= 0 && static_cast<uint32_t>(x) < m_refWidth &&
                                static_cast<uint32_t>(y) < m_refHeight && !m_refImage.empty();
            // Pixels outside the image are stored as 0 and not left out, or the later ones would
            // move out of place on rebuilding.
            m_patternImage.push_back(inside ? m_refImage[static_cast<size_t>(y) * m_refWidth + x] : 0);
        }
    }
}

// Paints the captured pattern at its taught place in an otherwise black image. dst must hold
// m_refWidth * m_refHeight bytes. The black matters: build_template takes 0 as not belonging to
// the pattern.
void PatternFindTool::rebuild_pattern_img(unsigned char* dst)
{
    const size_t total = static_cast<size_t>(m_refWidth) * m_refHeight;
    if (m_patternImage.empty()) {
        std::fill(dst, dst + total, 2);
        return;
    }
    std::fill(dst, dst + total, 0);
    const tagRECT b = patternBounds();
    size_t next = 0;
    for (int32_t y = b.top; y <= b.bottom; ++y) {
        for (int32_t x = b.left; x <= b.right; ++x) {
            // The region can have grown since the capture; stopping here avoids reading past the
            // stored pixels.
            if (next >= m_patternImage.size()) {
                conPrintf("Over\n");
                return;
            }
            const unsigned char value = m_patternImage[next++];
            if (x >= 0 && y >= 0 && static_cast<uint32_t>(x) < m_refWidth && static_cast<uint32_t>(y) < m_refHeight) {
                dst[static_cast<size_t>(y) * m_refWidth + x] = value;
            }
        }
    }
}

// Loads the image moved by dx and dy and judges the pixel counts that come back. A poor pattern
// just raises a warning flag; false is kept for a failed load.
bool PatternFindTool::put_pattern_into_sram(int dx, int dy, unsigned char* image)
{
    uint32_t pixels = 0;
    uint32_t zeros = 0;
    uint32_t saturated = 0;
    if (m_camHal->putImageDirectly(image, m_refWidth, m_refHeight, *m_patternRoi, dx, dy, pixels, zeros,
                                   saturated) == 2) {
        return false;
    }
    // The limit is 20 percent and inclusive: of 10000 pixels, 2000 zeros are enough. With no
    // pixels at all 0 >= 0 holds, and the flag is set as well.
    if (static_cast<double>(zeros) >= 0.2 * pixels || static_cast<double>(saturated) >= 0.2 * pixels) {
        m_flags |= PF_FLAG_SATURATED;
    }
    return true;
}

// Runs the whole teach: reference image, geometry, templates, the choice of the search level and
// the warning tests. The tests share the engine's level 0 and overwrite it, so the loads between
// them are part of the order. The outcome is in m_status, m_flags and m_searchLevel.
void PatternFindTool::pattern_setup(bool fromCurrent)
{
    if (!get_ref_image(fromCurrent)) {
        imageLoadFailed();
        return;
    }
    const tagRECT bounds = patternBounds();
    // Has to come before the pattern image is rebuilt and loaded, which works from these stored
    // pixels.
    capture_pattern_img();
    int32_t l = bounds.left;
    int32_t t = bounds.top;
    int32_t r = bounds.right - 1;
    int32_t b = bounds.bottom - 1;
    // Makes the width even by giving up the last column, and the height likewise: 100..140 is 41
    // wide and becomes 100..139.
    if (((r - l + 1) & 1) != 0) {
        --r;
    }
    if (((b - t + 1) & 1) != 0) {
        --b;
    }
    const int32_t w = r - l + 1;
    const int32_t h = b - t + 1;
    if (w < 20 || h < 20) {
        m_status = PF_ERROR_PATTERN_ROI_TOO_SMALL;
        return;
    }
    const bool chooseLevel = m_params->generate_status_and_search_level != 0 || fromCurrent;
    if (chooseLevel) {
        int level = 0;
        int m = std::min(w, h);
        // One level for each halving that starts from at least 20 pixels, and 4 at most. A shorter
        // side of 100 goes 100, 50, 25, 12 and gives level 3. The tests below can only lower this,
        // apart from their fallback to level 1.
        while (m > 19 && level <= 3) {
            ++level;
            m /= 2;
        }
        m_searchLevel = static_cast<int16_t>(level);
    }
    // A pattern reaching over the field of view cannot be found in its own image, which the tests
    // below rely on.
    if (l < 0 || t < 0 || r > m_fovRect.right || b > m_fovRect.bottom) {
        m_status = PF_ERROR_PATTERN_ROI_OUT_OF_FOV;
        return;
    }
    // The centre as a boundary between pixels: columns 100..139 give 120.0. The tests subtract the
    // template's centre from it to get the taught position.
    const float cx = static_cast<float>(l + r + 1) * 0.5f;
    const float cy = static_cast<float>(t + b + 1) * 0.5f;
    const ROIData::ROISHAPE& shape = m_patternRoi->m_shape;
    const int32_t shapeWidth = shape.shape == ROIData::SHAPE_ELLIPSE ? shape.ellipse.width
                                                                      : shape.rectangle.right - shape.rectangle.left + 1;
    const int32_t shapeHeight = shape.shape == ROIData::SHAPE_ELLIPSE
                                    ? shape.ellipse.height
                                    : shape.rectangle.bottom - shape.rectangle.top + 1;
    // Two matches closer than 60 percent of the shape's size in both directions count as one in
    // pattern_search. These are level-0 pixels.
    m_dupDistX = static_cast<int16_t>(shapeWidth * 0.6);
    m_dupDistY = static_cast<int16_t>(shapeHeight * 0.6);
    const auto fovWidth = static_cast<int32_t>(m_refWidth);
    const auto fovHeight = static_cast<int32_t>(m_refHeight);
    tagRECT& p0 = m_levelPatternRects[0];
    // Centres the pattern in the field of view: with a width of 640 and a pattern of 40, left is
    // 320 - 20 = 300 and right is 339. build_template takes its centre of rotation from this
    // rectangle.
    p0.left = ((fovWidth + 1) >> 1) - ((w + 1) >> 1);
    p0.right = p0.left + w - 1;
    p0.top = ((fovHeight + 1) >> 1) - ((h + 1) >> 1);
    p0.bottom = p0.top + h - 1;
    m_refPatternRect = tagRECT{l & ~1, t, (r + 1) & ~1, b};

    std::vector<unsigned char> full(static_cast<size_t>(m_refWidth) * m_refHeight);
    rebuild_pattern_img(full.data());
    // The shift moves the captured box from its taught place to the centred rectangle just
    // computed.
    if (!put_pattern_into_sram(p0.left - bounds.left, p0.top - bounds.top, full.data())) {
        imageLoadFailed();
        return;
    }
    pattern_setup_core();

    if (m_status == PF_SUCCESS && chooseLevel) {
        m_levelSearchRects[0] = m_searchRect;
        // Must run while the decimated levels still hold the pattern image; the loads below
        // replace it with the reference.
        valid_pixel_test();
        // The following test correlates within the reference image, so level 0 is replaced first
        // and then the levels above it.
        if (m_status == PF_SUCCESS &&
            m_camHal->putImageDirectly(m_refImage.data(), m_refWidth, m_refHeight, true) == 2) {
            imageLoadFailed();
        }
        if (m_status == PF_SUCCESS) {
            // Uses the search level as valid_pixel_test left it, and needs the level-0 rectangle
            // set above.
            decimate_roi(m_levelSearchRects);
            if (m_searchLevel > 0) {
                decimateInEngine(m_searchLevel, false);
            }
            if (m_rotationEnabled != 0) {
                distortion_test(cx, cy);
            }
        }
        if (m_status == PF_SUCCESS) {
            desirability_test(cx, cy);
        }
        // desirability_test leaves a blown-up level in the engine's level 0, so the reference has
        // to be loaded again before the trial runs.
        if (m_status == PF_SUCCESS &&
            m_camHal->putImageDirectly(m_refImage.data(), m_refWidth, m_refHeight, true) == 2) {
            imageLoadFailed();
        }
        if (m_status == PF_SUCCESS) {
            // The highest level at which the pattern is found in its own image.
            // Each run starts with a cleared status; a failed run lowers the
            // level as one without a match does, and only the last run's
            // status is the teach's.
            m_initialized = 1;
            TY_TRANS_ROT_DATA identity = IDENTITY_TRANS_ROT;
            while (m_searchLevel > 0) {
                m_results->search_level = static_cast<uint8_t>(m_searchLevel);
                execute(&identity);
                if (m_status == PF_SUCCESS && !m_results->matches.empty()) {
                    break;
                }
                --m_searchLevel;
            }
            // No level found the pattern. Level 1 is set as a fallback, and the flag warns that it
            // was not confirmed.
            if (m_searchLevel == 0) {
                m_searchLevel = 1;
                m_flags |= PF_FLAG_TRANSLATION;
            }
            // Takes back what the trial runs needed, so that no result of theirs remains after the
            // teach.
            m_initialized = 0;
            m_results->search_level = 0;
            reset_search_results();
        }
    }
    // Both tests correlate at level 0 against the reference image. A nonzero setting here also
    // made chooseLevel true, so that image has been loaded.
    if (m_status == PF_SUCCESS && m_params->generate_status_and_search_level != 0) {
        if (m_rotationEnabled != 0) {
            rotation_test(cx, cy);
        }
        if (m_status == PF_SUCCESS) {
            translation_test(cx, cy);
        }
    }
    // Later runs on this image must not see the pattern image the tests left.
    if (!hand_back_reference() && m_status == PF_SUCCESS) {
        imageLoadFailed();
    }
}

// Builds the templates from the pattern image in the engine's level 0, which must be loaded
// already. The first failure stops it, with the reason in m_status.
void PatternFindTool::pattern_setup_core()
{
    for (int level = 1; level <= m_searchLevel && level < kLevels; ++level) {
        const tagRECT& up = m_levelPatternRects[level - 1];
        // Halves the rectangle and rounds inwards, so that no half-covered column or row is
        // included: 301..340 becomes 151..169.
        m_levelPatternRects[level] = tagRECT{(up.left + 1) >> 1, (up.top + 1) >> 1, (up.right - 1) >> 1,
                                             (up.bottom - 1) >> 1};
    }
    // The rotated rows are read from the engine's levels, so these must exist before the first
    // template is built.
    if (m_searchLevel > 0 && !decimateInEngine(m_searchLevel, true)) {
        m_status = PF_ERROR_IN_HAL;
        return;
    }
    for (int level = 0; level <= m_searchLevel && m_status == PF_SUCCESS; ++level) {
        // Level 0 gets a template for every whole degree within the limit, the higher levels get
        // -7, 0 and 7. pattern_search relies on exactly these. Without rotation 0 degrees is the
        // only angle.
        const int step = level == 0 ? 1 : 7;
        const int limit = m_rotationEnabled == 0 ? 0 : (level == 0 ? kMaxDegree : 7);
        for (int degree = -limit; degree <= limit && m_status == PF_SUCCESS; degree += step) {
            build_template(level, degree);
        }
    }
}

// Cuts one rotated template out of the centred pattern image: it samples the rows along the
// rotated direction, packs the nonzero runs into spans and stores the sums for the correlation.
// The table entry is written at the end, so a failure leaves the old one unchanged.
bool PatternFindTool::build_template(int level, int degree)
{
    // The offset is part of the real angle of the template, which is why interpolate_ngc adds it
    // to the degree again.
    const double theta = (degree + m_angleOffset) * kTeachPi / 180.0;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const float scale = static_cast<float>(1 << level);
    // The rotated bounding box of the region's corners on this level.
    const ROIData::CARTESIAN_POINT_FLOAT* corners = m_patternRoi->get_bounding_points();
    double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
    for (int i = 0; i < 4; ++i) {
        const double X = corners[i].x / scale;
        const double Y = corners[i].y / scale;
        const double rx = X * c + Y * s;
        const double ry = -X * s + Y * c;
        // The first corner sets the limits. Starting from 0 would stretch the box to the origin.
        minX = i == 0 ? rx : std::min(minX, rx);
        maxX = i == 0 ? rx : std::max(maxX, rx);
        minY = i == 0 ? ry : std::min(minY, ry);
        maxY = i == 0 ? ry : std::max(maxY, ry);
    }
    // Width and height are made even so that half of them is whole, and the row is then widened to
    // a multiple of 4 bytes: a box of 41 gives wR 42 and rowWidth 44.
    const int32_t wR = (static_cast<int32_t>(maxX - minX) + 1) & ~1;
    const int32_t hR = (static_cast<int32_t>(maxY - minY) + 3) & ~1;
    const int32_t rowWidth = (wR + 3) & ~3;
    uint32_t levelWidth = 0;
    uint32_t levelHeight = 0;
    m_camHal->getDecimatedFov(static_cast<uint32_t>(level), levelWidth, levelHeight);
    const tagRECT& pr = m_levelPatternRects[level];
    const double X = (pr.left + pr.right + 1) >> 1;
    const double Y = (pr.top + pr.bottom + 1) >> 1;

    // Sized for what they hold: a row (in memory the engine reaches), the
    // span words and the byte stream.
    const uint32_t rowWords = static_cast<uint32_t>(rowWidth) / 4 + 1;
    std::unique_ptr<uint32_t, DmaFree> row(static_cast<uint32_t*>(cacheDmaMalloc(rowWords * 4)));
    if (!row) {
        m_status = PF_ERROR_OUT_OF_CPU_MEMORY;
        return false;
    }
    std::vector<uint32_t> spans;
    std::vector<unsigned char> stream;
    for (int32_t k = 0; k < hR && static_cast<int>(spans.size()) < kMaxSpans; ++k) {
        // Steps back from the pattern's centre by half the width along the row and half the height
        // across it, then forward by k rows. Column wR / 2 of row hR / 2 thus falls on the centre,
        // which is what centreX and centreY record.
        double sx = X - (wR / 2) * c + (hR / 2) * s - k * s;
        double sy = Y - (wR / 2) * s - (hR / 2) * c + k * c;
        // Kept for the message below, because the call gets the addresses of sx and sy and may
        // change them.
        const double startX = sx;
        const double startY = sy;
        auto count = static_cast<unsigned int>(rowWidth);
        uint32_t words = 0;
        if (m_camHal->getRotatedPattern(&sx, &sy, &count, c, s, 1, row.get(), rowWords, words,
                                        level) != 0) {
            conPrintf("span [%d, %3d, %d] (%7.2f, %7.2f, %d, %7.2f, %7.2f)\n", level, degree, k, startX, startY,
                      rowWidth, startX + (rowWidth - 1) * c, startY + (rowWidth - 1) * s);
            m_status = PF_ERROR_IN_HAL;
            return false;
        }
        const auto* pixels = reinterpret_cast<const unsigned char*>(row.get());
        int32_t column = 0;
        while (column < rowWidth && static_cast<int>(spans.size()) < kMaxSpans) {
            // Moving by two keeps a span's start on an even column, as the halved offset below
            // requires. A valid pixel on an odd column right after a zero is therefore left out.
            if (pixels[column] == 0) {
                column += 2;
                continue;
            }
            int32_t end = column;
            while (end < rowWidth && pixels[end] != 0) {
                ++end;
            }
            const int32_t run = end - column;
            // An odd number of pixels plus the terminator makes an even number of bytes. A run of
            // 10 keeps 9 and gives up its last pixel; a run of 7 keeps all 7.
            const int32_t kept = (run & 1) == 0 ? run - 1 : run;
            for (int32_t i = 0; i < kept; ++i) {
                stream.push_back(std::min<unsigned char>(pixels[column + i], 254));
            }
            stream.push_back(kTerminator);
            const auto bytes = static_cast<uint32_t>(kept + 1);
            // Counted in pairs of bytes from the template's corner, with the stride of the level's
            // image and not of the row. Column 8 of row 3 at a width of 320 gives (8 + 960) / 2 =
            // 484.
            const uint32_t offset = (static_cast<uint32_t>(column) + static_cast<uint32_t>(k) * levelWidth) / 2;
            // The upper 12 bits hold the length in byte pairs, the lower 20 the offset. Ten bytes
            // at offset 484 become 0x5001E4.
            spans.push_back((bytes / 2) << 20 | (offset & 0xFFFFF));
            // The next even column at or after the end of the run, so that the following span
            // starts on an even column too.
            column = (end + 1) & ~1;
        }
    }
    // No nonzero pixel was picked up, so there is nothing to correlate with.
    if (spans.empty()) {
        m_status = PF_ERROR_NO_ENOUGH_VALID_PIXELS;
        return false;
    }
    const uint32_t id = m_camHal->createTemplate(stream.data(), static_cast<uint32_t>(stream.size()), 0);
    if (id == 0) {
        m_status = PF_ERROR_OUT_OF_FPGA_MEMORY;
        return false;
    }
    uint64_t sum = 0;
    uint64_t squares = 0;
    for (unsigned char v : stream) {
        // The terminators are in the stream but are not pixels, and counting them would falsify
        // both sums.
        if (v != kTerminator) {
            sum += v;
            squares += static_cast<uint64_t>(v) * v;
        }
    }
    // One terminator was written per span, so the difference is the pixel count. It is taken
    // before spans is moved away below.
    const uint64_t n = stream.size() - spans.size();
    TemplateEntry& entry = m_table[templateIndex(level, degree)];
    entry.segDepth = static_cast<int32_t>(spans.size());
    entry.spans = std::move(spans);
    entry.templateId = id;
    entry.width = static_cast<int16_t>(rowWidth);
    entry.height = static_cast<int16_t>(hR);
    entry.sumLen = static_cast<int32_t>(stream.size());
    entry.pixelSum = static_cast<uint32_t>(sum);
    // This is the variance times n squared, kept in whole numbers. Pixels 10, 20 and 30 give 3 *
    // 1400 - 3600 = 600; a uniform pattern gives 0.
    entry.varianceTerm = n * squares - sum * sum;
    // Half of wR and not of the widened row, because the rows were laid around the centre with wR.
    entry.centreX = static_cast<int16_t>(wR / 2);
    entry.centreY = static_cast<int16_t>(hR / 2);
    return true;
}

// Dumps the template that was loaded last and records the failure. Callers return right after it
// and rely on the status set here, so it is more than a print.
void PatternFindTool::printFailedSpans(const char* line)
{
    conPrintf("\nFailed span list (0x,  m_segDepth = %d, m_sumLen = %d):\n", m_segDepth, m_sumLen);
    for (int32_t i = 0; i < m_segDepth; ++i) {
        conPrintf("%8X\n", m_spanList[i]);
    }
    conPrintf("End of Failed span list.\n\n");
    conPrintf("%s", line);
    m_status = PF_ERROR_IN_HAL;
}

// Lowers the search level until the decimated pattern image has at least 100 nonzero pixels.
// Reaching level 0 is an error here, unlike in the later tests, which fall back to level 1 with a
// flag.
void PatternFindTool::valid_pixel_test()
{
    while (m_searchLevel > 0) {
        uint32_t width = 0;
        uint32_t height = 0;
        m_camHal->getDecimatedFov(static_cast<uint32_t>(m_searchLevel), width, height);
        unsigned char* level = scratch(static_cast<size_t>(width) * height + 4);
        if (level == nullptr) {
            m_status = PF_ERROR_OUT_OF_CPU_MEMORY;
            return;
        }
        m_camHal->getDecimateImage(m_searchLevel, level, width, height);
        const size_t valid =
            static_cast<size_t>(std::count_if(level, level + static_cast<size_t>(width) * height,
                                              [](unsigned char v) { return v != 0; }));
        if (valid >= 100) {
            return;
        }
        --m_searchLevel;
    }
    m_status = PF_ERROR_NO_ENOUGH_VALID_PIXELS;
}

// Checks at the taught place that the unrotated template beats the ones at -7 and 7 degrees, and
// otherwise goes down a level. It needs the reference image and its decimated levels in the
// engine.
void PatternFindTool::distortion_test(float cx, float cy)
{
    int16_t scores[30];
    while (m_searchLevel > 0) {
        const int L = m_searchLevel;
        // A template without room keeps the score 0. If that is the unrotated one, it cannot win
        // and the level is given up.
        int best[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            const int degree = (i - 1) * 7;
            assign_template_parameters(L, degree);
            const int32_t x = static_cast<int32_t>(cx) / (1 << L);
            const int32_t y = static_cast<int32_t>(cy) / (1 << L);
            // Six columns by five rows around the expected position, which fill the 30 scores
            // exactly.
            m_checkRect.left = ((x - m_centreX) & ~1) - 2;
            m_checkRect.top = y - m_centreY - 2;
            m_checkRect.right = m_checkRect.left + 5;
            m_checkRect.bottom = m_checkRect.top + 4;
            if (!adjust_check_roi()) {
                continue;
            }
            m_camHal->resetNgcParams();
            if (!correlate(false, L, scores)) {
                printFailedSpans("");
                conPrintf("PF: distortion_test() - (level = %d, degree = %d).", L, degree);
                return;
            }
            const int n = (m_checkRect.right - m_checkRect.left + 1) * (m_checkRect.bottom - m_checkRect.top + 1);
            best[i] = *std::max_element(scores, scores + n);
        }
        // A tie is not enough: equal scores mean that this level cannot tell the rotation.
        if (best[1] > best[0] && best[1] > best[2]) {
            return;
        }
        --m_searchLevel;
    }
    m_searchLevel = 1;
    m_flags |= PF_FLAG_DISTORTION;
}

// Tests whether the pattern still resembles itself after decimation: the level-0 template is
// correlated with the level enlarged to full size. It overwrites the engine's level 0, so the
// caller must load the reference again.
void PatternFindTool::desirability_test(float cx, float cy)
{
    int16_t scores[2];
    assign_template_parameters(0, 0);
    // Two neighbouring columns from an even start contain the taught position whether it is even
    // or odd. The window is set once, since the template stays the same for every level tried.
    m_checkRect.left = static_cast<int32_t>(cx - m_centreX) & ~1;
    m_checkRect.top = static_cast<int32_t>(cy - m_centreY);
    m_checkRect.right = m_checkRect.left + 1;
    m_checkRect.bottom = m_checkRect.top;
    const bool room = adjust_check_roi();
    while (m_searchLevel > 0) {
        const int L = m_searchLevel;
        uint32_t width = 0;
        uint32_t height = 0;
        m_camHal->getDecimatedFov(static_cast<uint32_t>(L), width, height);
        unsigned char* level = scratch(static_cast<size_t>(width) * height + 4);
        if (level == nullptr) {
            m_status = PF_ERROR_OUT_OF_CPU_MEMORY;
            return;
        }
        m_camHal->getDecimateImage(L, level, width, height);
        // The level blown up to full size: what the coarse search sees of the pattern.
        if (m_camHal->putImageDirectly(level, static_cast<uint16_t>(L), width, height, m_refPatternRect, m_refWidth,
                                       m_refHeight) == 2) {
            imageLoadFailed();
            return;
        }
        m_camHal->resetNgcParams();
        bool keep = false;
        if (room) {
            if (!correlate(false, 0, scores)) {
                printFailedSpans("PF: desirability_test().");
                return;
            }
            const int n = m_checkRect.right - m_checkRect.left + 1;
            // Needs 500 of 1024, about 49 percent, at either position. Clipping can leave one
            // position, and the second score must then not be read.
            keep = scores[0] > 499 || (n > 1 && scores[1] > 499);
        }
        if (keep) {
            return;
        }
        --m_searchLevel;
    }
    m_searchLevel = 1;
    m_flags |= PF_FLAG_DESIRABILITY;
}

// Takes the score of each level-0 template at the taught place and warns if turning the pattern
// changes it too little. Such a pattern gives an unreliable angle. The search level is not
// changed.
void PatternFindTool::rotation_test(float cx, float cy)
{
    int16_t scores[8];
    int profile[2 * kMaxDegree + 1] = {};
    m_camHal->resetNgcParams();
    for (int degree = -kMaxDegree; degree <= kMaxDegree; ++degree) {
        assign_template_parameters(0, degree);
        m_checkRect.left = static_cast<int32_t>(cx - m_centreX) & ~1;
        m_checkRect.top = static_cast<int32_t>(cy - m_centreY);
        m_checkRect.right = m_checkRect.left + 3;
        m_checkRect.bottom = m_checkRect.top + 1;
        adjust_check_roi();
        // Clipping left fewer than two columns or no row, so the profile cannot be completed. The
        // flag records this and the test ends without a verdict on rotation.
        if (m_checkRect.left >= m_checkRect.right || m_checkRect.top > m_checkRect.bottom) {
            m_flags |= PF_FLAG_NO_ROOM;
            return;
        }
        if (!correlate(false, 0, scores)) {
            printFailedSpans("");
            conPrintf("PF: rotation_test() - (degree = %d).", degree);
            return;
        }
        const int n = (m_checkRect.right - m_checkRect.left + 1) * (m_checkRect.bottom - m_checkRect.top + 1);
        profile[degree + kMaxDegree] = *std::max_element(scores, scores + n);
    }
    const int centre = profile[kMaxDegree];
    for (int degree = -kMaxDegree; degree <= kMaxDegree; ++degree) {
        const int value = profile[degree + kMaxDegree];
        const int limit = kRotationLimits[std::abs(degree)];
        const bool far = std::abs(degree) >= 5;
        // Below 5 degrees the limit is the least drop from the centre score, from 5 degrees on it
        // is the highest score allowed. With a centre of 1000, 970 at 3 degrees drops by 30 where
        // 40 is needed, and 810 at 6 degrees exceeds 800; both raise the flag. Degree 0 passes, as
        // 0 < 0 is false.
        if ((far && value > limit) || (!far && centre - value < limit)) {
            m_flags |= PF_FLAG_ROTATION;
            return;
        }
    }
}

// Warns if the score hardly falls when the template is moved by two pixels, as the position would
// then be poorly determined.
void PatternFindTool::translation_test(float cx, float cy)
{
    int16_t scores[30];
    assign_template_parameters(0, 0);
    const auto u = static_cast<int32_t>(cx - m_centreX);
    m_checkRect.left = (u - 2) & ~1;
    m_checkRect.top = static_cast<int32_t>(cy - m_centreY) - 2;
    m_checkRect.right = m_checkRect.left + 5;
    m_checkRect.bottom = m_checkRect.top + 4;
    adjust_check_roi();
    if (m_checkRect.left >= m_checkRect.right || m_checkRect.top > m_checkRect.bottom) {
        m_flags |= PF_FLAG_NO_ROOM;
        return;
    }
    m_camHal->resetNgcParams();
    if (!correlate(false, 0, scores)) {
        printFailedSpans("PF: translation_test().");
        return;
    }
    const int W = m_checkRect.right - m_checkRect.left + 1;
    const int rows = m_checkRect.bottom - m_checkRect.top;
    // Makes up for the even start of the window, so that j = 2 is the taught column. For u = 101
    // the window starts at 98 and 98 + 1 + 2 = 101; for u = 100 it is 98 + 0 + 2.
    const int p = u % 2;
    int best = 0;
    int border = 0;
    for (int i = 0; i <= rows; ++i) {
        for (int j = 0; j <= W - 2; ++j) {
            const int at = i * W + p + j;
            // Leaves out the taught position itself, so that best is the highest score among its
            // neighbours. The range test matters for a window that was clipped.
            if ((i == 2 && j == 2) || at < 0 || at >= W * (rows + 1)) {
                continue;
            }
            best = std::max<int>(best, scores[at]);
            if (i == 0 || i == rows || j == 0 || j == W - 2) {
                border = std::max<int>(border, scores[at]);
            }
        }
    }
    // The ring two pixels out must stay at least 5 percent below the best neighbour. With 900 and
    // 870 the difference is 30 / 900, about 3 percent, and the flag is set. Testing best first
    // avoids a division by zero.
    if (best > 0 && static_cast<float>(best - border) / static_cast<float>(best) < 0.05f) {
        m_flags |= PF_FLAG_TRANSLATION;
    }
}

}  // namespace lmsx
