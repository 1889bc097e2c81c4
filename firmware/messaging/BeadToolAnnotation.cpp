/*
 * Builds the bead tool's picture data from one inspection and encodes, decodes or paints it. The
 * build turns the sampled path into a polygon band, cuts the masks out of it, searches the image
 * inside it by grey level, and then uses the profile's section outlines twice: to remove margins
 * from the threshold runs and to fill the good, narrow and wide lists. Encoding, decoding,
 * clearing and painting all walk the six lists through one helper, so they share a single order.
 */
#include "messaging/BeadToolAnnotation.h"

#include <algorithm>
#include <memory>

#include "vision/ImageProcessing/BlobAnalysis/BlobAnalysis.h"
#include "vision/ImageProcessing/ImageConversions.h"
#include "vision/ImageProcessing/ROI/PolygonROI.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Equals the largest display height, so that a full bar stays inside the strip below the picture.
constexpr int32_t kHistogramStripRows = 100;
constexpr uint32_t kMaxDisplayHeight = 100;

// The six lists in their encoded (and painting) order.
template <class Annotation>
auto listsOf(Annotation& a)
{
    // The pointers take their constness from the argument, so encode and decode can share this
    // helper. A change of order here changes the encoded form and also the colour each list gets
    // in renderDebugImage, which pairs them by position.
    return std::array{&a.regionStreaks, &a.rejectStreaks, &a.thresholdStreaks,
                      &a.goodStreaks,   &a.narrowStreaks, &a.wideStreaks};
}

// The band's outline: the first sample path forward and the last one
// backward, every point moved by the transform. On a closed loop the outline
// first comes back to the start of the first path and steps across to the
// last, so that the polygon is a ring around the enclosed area.
std::vector<FloatCartesianPoint> bandOutline(const ConnectedLineROI& path, const PointTransform& transform)
{
    std::vector<FloatCartesianPoint> outline;
    const int32_t w = path.getWidth();
    const int32_t h = path.getHeight();
    // Returning early keeps the code below from asking for sample path h - 1 when there is none;
    // the caller then gets an empty outline.
    if (!path.hasGrid() || w <= 0 || h <= 0)
        return outline;
    outline.reserve(2 * static_cast<size_t>(w) + 2);
    for (int32_t k = 0; k < w; ++k)
        outline.push_back(transform.apply(path.GetPoint(0, k)));
    // With w = 4 and h = 3 a closed loop yields (0,0) to (0,3), (0,0) again, (2,0), then (2,3)
    // back to (2,0): 10 points, which is the 2w + 2 reserved above. An open path yields 8.
    if (path.isClosedLoop()) {
        outline.push_back(transform.apply(path.GetPoint(0, 0)));
        outline.push_back(transform.apply(path.GetPoint(h - 1, 0)));
    }
    // Running the last path backward makes the outline go round the band; forward, its two long
    // sides would be joined crosswise.
    for (int32_t k = w - 1; k >= 0; --k)
        outline.push_back(transform.apply(path.GetPoint(h - 1, k)));
    return outline;
}

// Rasterises an outline as a polygon, as the band itself is. No transform is applied here, so
// outlines are used in the coordinates the profile gives them.
std::vector<Streak> outlineStreaks(const BeadSection::Outline& outline)
{
    std::vector<Streak> streaks;
    appendSegmentsAsStreaks(PolygonROI(outline).getSegments(), streaks);
    return streaks;
}

BlobFinderParameters brightAbove(unsigned char threshold, int32_t brightBlobs)
{
    BlobFinderParameters p;
    p.threshold = threshold;
    p.upperThreshold = 255;
    p.brightBlobs = brightBlobs;
    return p;
}

// Runs include both end columns and are clipped to the picture: a run from -3 to 5 in an image 4
// wide paints columns 0 to 3.
void paint(const std::vector<Streak>& streaks, RGBPixel colour, Image<RGBPixel>& image)
{
    for (const Streak& s : streaks) {
        if (s.row < 0 || s.row >= image.height)
            continue;
        const int32_t from = std::max(s.first, 0);
        const int32_t to = std::min(s.last, image.width - 1);
        for (int32_t x = from; x <= to; ++x)
            image.pixels[static_cast<size_t>(s.row) * image.width + x] = colour;
    }
}

}  // namespace

BeadToolAnnotation::BeadToolAnnotation() = default;

BeadToolAnnotation::BeadToolAnnotation(const Histogram<uint32_t>& histogram, const ConnectedLineROI&)
{
    formatHistogram(histogram, heights.data(), ANNOTATION_HISTOGRAM_BUCKET_COUNT, true);
}

BeadToolAnnotation::BeadToolAnnotation(const Histogram<uint32_t>& histogram, const ConnectedLineROI& path,
                                       const std::vector<AreaROI*>& masks, const PointTransform& transform,
                                       const BeadInspectionParams& params, const Image<unsigned char>& image,
                                       const BeadProfile& profile)
{
    build(histogram, path, masks, transform, params, image, profile);
}

void BeadToolAnnotation::BeadToolAnnotationReinitialize(const Histogram<uint32_t>& histogram,
                                                        const ConnectedLineROI& path,
                                                        const std::vector<AreaROI*>& masks,
                                                        const PointTransform& transform,
                                                        const BeadInspectionParams& params,
                                                        const Image<unsigned char>& image, const BeadProfile& profile)
{
    // The build appends to the region, good, narrow and wide lists, so without this the runs of
    // the previous inspection would stay in them.
    clear();
    build(histogram, path, masks, transform, params, image, profile);
}

void BeadToolAnnotation::build(const Histogram<uint32_t>& histogram, const ConnectedLineROI& path,
                               const std::vector<AreaROI*>& masks, const PointTransform& transform,
                               const BeadInspectionParams& params, const Image<unsigned char>& image,
                               const BeadProfile& profile)
{
    formatHistogram(histogram, heights.data(), ANNOTATION_HISTOGRAM_BUCKET_COUNT, true);

    PolygonROI band(bandOutline(path, transform));
    for (const AreaROI* mask : masks) {
        if (mask == nullptr)
            continue;
        // The transform goes to a clone because the masks belong to the caller; moving them in
        // place would shift them again on each later build.
        const std::unique_ptr<AreaROI> moved(mask->clone());
        moved->applyTransform(transform);
        band.addMask(*moved);
    }
    appendSegmentsAsStreaks(band.getMaskedSegments(), regionStreaks);

    const bool lightBead = params.beadColor == 1;
    // No 8-bit grey value exceeds 255, so a reject level of 255 skips the search. For any other
    // bead colour the reject list stays empty as well.
    if (lightBead && params.rejectLevel < 255)
        findStreaks(image, band, brightAbove(params.rejectLevel, 1), rejectStreaks);
    // A light bead's threshold belongs to the inverted band; in the image's
    // own grey values it is the complement.
    const unsigned char threshold = lightBead ? static_cast<unsigned char>(255 - params.threshold) : params.threshold;
    // A params.threshold of 100 searches at 155 with brightBlobs 1 for a light bead, and at 100
    // with brightBlobs 0 otherwise.
    findStreaks(image, band, brightAbove(threshold, lightBead ? 1 : 0), thresholdStreaks);

    // The margins of every section are removed, whatever its type. A run over columns 5 to 40
    // crossed by a margin over 12 to 30 leaves 5 to 11 and 31 to 40. The result replaces the input
    // list, so each outline cuts what the previous ones left.
    for (const BeadSection& section : profile.sections) {
        for (const BeadSection::Outline& outline : section.marginOutlines)
            computeStreakDifference(thresholdStreaks, outlineStreaks(outline), thresholdStreaks);
    }
    for (const BeadSection& section : profile.sections) {
        std::vector<Streak>* target = section.type == BeadSection::GOOD     ? &goodStreaks
                                      : section.type == BeadSection::NARROW ? &narrowStreaks
                                      : section.type == BeadSection::WIDE   ? &wideStreaks
                                                                            : nullptr;
        // Sections of other types contribute no bead runs, though their margins were already
        // removed above.
        if (target == nullptr)
            continue;
        for (const BeadSection::Outline& outline : section.beadOutlines) {
            const std::vector<Streak> streaks = outlineStreaks(outline);
            target->insert(target->end(), streaks.begin(), streaks.end());
        }
    }
}

uint32_t BeadToolAnnotation::computeEncodedLength() const
{
    uint32_t length = ANNOTATION_HISTOGRAM_BUFFER_LENGTH;
    for (const std::vector<Streak>* list : listsOf(*this))
        length += computeStreakVectorLength(*list);
    return length;
}

bool BeadToolAnnotation::encode(uint8_t* buffer, uint32_t length) const
{
    // This is the only length check: the encode helpers below get no buffer length, so
    // computeEncodedLength must count exactly what they write.
    if (length < computeEncodedLength())
        return false;
    uint32_t index = 0;
    encodeHistogram(heights.data(), buffer, index, ANNOTATION_HISTOGRAM_BUCKET_COUNT);
    for (const std::vector<Streak>* list : listsOf(*this))
        encodeStreakVector(*list, buffer, index);
    return true;
}

bool BeadToolAnnotation::decode(const uint8_t* buffer, uint32_t length)
{
    clear();
    uint32_t index = 0;
    bool ok = decodeHistogram(buffer, length, index, heights.data(), ANNOTATION_HISTOGRAM_BUCKET_COUNT);
    // The lists share one running index, and the first failure stops further reading because ok is
    // tested before each call.
    for (std::vector<Streak>* list : listsOf(*this))
        ok = ok && decodeStreakVector(buffer, length, index, *list);
    // Drops the heights and lists read before the failure, so no half-filled annotation remains.
    if (!ok)
        clear();
    return ok;
}

void BeadToolAnnotation::clear()
{
    heights.fill(0);
    for (std::vector<Streak>* list : listsOf(*this))
        list->clear();
}

void BeadToolAnnotation::renderDebugImage(const Image<unsigned char>& gray, Image<RGBPixel>& out) const
{
    Image<RGBPixel> picture;
    grayToRGB(gray, picture);
    const RGBPixel colours[] = {RGB_WHITE, RGB_YELLOW, RGB_MEDIUM_GRAY, RGB_GREEN, RGB_RED, RGB_BLUE};
    const auto lists = listsOf(*this);
    // Lists are painted into a separate picture, before out is given its size; both arrays must
    // keep six entries in matching order.
    for (size_t i = 0; i < lists.size(); ++i)
        paint(*lists[i], colours[i], picture);

    if (!prepareTargetImage(out, picture.width, picture.height + kHistogramStripRows)) {
        conPrintf("WARNING: BeadToolAnnotation::renderDebugImage called with a non-resizable image with the wrong "
                  "dimensions.\n");
        return;
    }
    // One block copy is enough because both images have the same width; the picture fills the top
    // rows and the strip follows.
    std::copy_n(picture.pixels, static_cast<size_t>(picture.width) * picture.height, out.pixels);
    // A picture narrower than 256 shows only the first grey levels: 200 columns show levels 0 to
    // 199.
    const int32_t columns = std::min<int32_t>(out.width, ANNOTATION_HISTOGRAM_BUCKET_COUNT);
    for (int32_t i = 0; i < columns; ++i) {
        // Decoded heights come from outside and may exceed 100; the clamp keeps bars out of the
        // picture and row numbers from going negative. With out.height 580, a height of 30 paints
        // rows 551 to 579.
        const int32_t h = static_cast<int32_t>(std::min(heights[static_cast<size_t>(i)], kMaxDisplayHeight));
        // The bar's top row is left out: a height of 1 paints nothing.
        for (int32_t y = out.height - h + 1; y < out.height; ++y)
            out.pixels[static_cast<size_t>(y) * out.width + i] = RGB_WHITE;
    }
}

}  // namespace lmsx
