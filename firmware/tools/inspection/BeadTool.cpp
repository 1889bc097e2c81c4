// The bead tool's set-up: the path region, the engine's coordinate table,
// the streaks that the masks leave in sample space and the validation.
#include "tools/inspection/BeadTool.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "hal/CamHal.h"
#include "tools/inspection/ToolImagePool.h"
#include "vision/ImageProcessing/BlobAnalysis/BlobAnalysis.h"
#include "vision/ImageProcessing/ImageDefs.h"
#include "vision/ImageProcessing/PathProfile.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"

namespace lmsx {

namespace {

constexpr unsigned char kBeadComponent = TT_BEAD;

// Matches the allocator signature the path region expects. The pool counts in 32 bits, so a larger
// request is refused instead of being cut down to a small one that would seem to succeed.
void* poolAllocate(size_t bytes)
{
    return bytes > UINT32_MAX ? nullptr : ToolImagePool::getImageBuffer(static_cast<uint32_t>(bytes));
}

bool poolRelease(void* memory) { return ToolImagePool::returnImageBuffer(memory); }

// A pool buffer wrapped as an image, given back when the wrapper goes.
class PoolImage {
public:
    // When the pool has no buffer the image stays in its default state, so valid() must be checked
    // before the pixels are touched.
    PoolImage(int32_t width, int32_t height, unsigned char fill)
        : m_buffer(static_cast<unsigned char*>(
              ToolImagePool::getImageBuffer(static_cast<uint32_t>(width) * static_cast<uint32_t>(height))))
    {
        if (m_buffer != nullptr) {
            image.replaceInternals(width, height, m_buffer, false);
            image.setAllPixels(fill);
        }
    }
    ~PoolImage()
    {
        if (m_buffer != nullptr)
            ToolImagePool::returnImageBuffer(m_buffer);
    }
    // A copy would hand the same buffer back to the pool twice.
    PoolImage(const PoolImage&) = delete;
    PoolImage& operator=(const PoolImage&) = delete;
    bool valid() const { return m_buffer != nullptr; }

    Image<unsigned char> image;

private:
    unsigned char* m_buffer;
};

}  // namespace

// The histogram has 256 buckets, one for each 8-bit grey level, so a pixel value indexes it
// directly.
BeadTool::BeadTool(const char* name) : BaseTool(name), m_histogram(256)
{
    m_hal = CamHal::Instance();
    // The path region takes its buffers from the tool image pool, which
    // nothing else may have made yet on a freshly started sensor.
    ToolImagePool::getInstance();
}

BeadTool::~BeadTool()
{
    // The annotation buffer is a raw pointer into the annotation pool and has to be given back by
    // hand; the region and the annotation object free themselves.
    m_results.reset_annotations();
}

// Width and height are written only when true is returned.
bool BeadTool::fieldOfView(int32_t& width, int32_t& height) const
{
    if (m_hal == nullptr)
        return false;
    m_hal->getCurrentFov(width, height);
    return true;
}

// Sets status, report and flag together, so that a tool whose set-up failed is refused by Execute
// until Initialize succeeds again.
void BeadTool::failSetup(int32_t status, StatRepGenCodeType generic, unsigned char specific)
{
    m_results.status = status;
    m_results.statusReport = StatusReport(kBeadComponent, generic, specific);
    m_initialized = false;
}

// Initialize and reload_FPGA call this with load, ExecuteCore without it. Every failure goes
// through failSetup, so even a failed build during an execution clears the initialised flag.
bool BeadTool::InitializeROI(bool load)
{
    // One segment needs two points, so a shorter list describes no path.
    if (m_params.pathPoints.size() < 2) {
        std::printf("ERROR: BeadTool got an invalid number of ROI clicks (%d)\n",
                    static_cast<int>(m_params.pathPoints.size()));
        failSetup(BEAD_STATUS_INVALID_REGION, STATREP_TOOL_FAILED, 1);
        return false;
    }
    std::vector<FloatCartesianPoint> points;
    points.reserve(m_params.pathPoints.size());
    for (const Point& p : m_params.pathPoints)
        points.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    // Frees the old region first. make_unique finishes before the assignment, so without this line
    // the old and new regions would hold pool buffers at the same time.
    m_region.reset();

    bool built = false;
    const bool highRes = m_hal != nullptr && isHighResImager(m_hal->getImagerType());
    m_region = std::make_unique<ConnectedLineROI>(points, m_params.regionWidth, m_params.sampleRate, poolAllocate,
                                                  poolRelease, poolAllocate, poolRelease,
                                                  m_params.runtimeInit != 0, built, false, highRes);
    // The constructor reports failure through `built`, so the pointer alone does not show whether
    // the region is usable.
    if (!built) {
        std::printf("ERROR: BeadTool unable to initialize ROI.\n\n");
        m_region.reset();
        failSetup(BEAD_STATUS_INVALID_REGION, STATREP_TOOL_FAILED, 1);
        std::printf("ERROR: BeadTool Deleted ROI.\n");
        return false;
    }

    int32_t width = 0;
    int32_t height = 0;
    // Checks the path as drawn, without a transform; ExecuteCore checks the moved path again. The
    // limits are inclusive, so a width of 640 allows columns 0 to 639. Passing this test also
    // proves that m_hal is not null for the table load below.
    if (!fieldOfView(width, height) || !m_region->fitsWithinFOV(0, width - 1, 0, height - 1)) {
        std::printf("ERROR: BeadTool base ROI does not fit within FOV\n");
        failSetup(BEAD_STATUS_INVALID_REGION, STATREP_ROI_OUT_OF_FOV, 1);
        return false;
    }
    // An execution needs only the region here; the engine keeps using the table loaded earlier
    // through m_assistHandle.
    if (!load)
        return true;

    // Two 16-bit words for each sample: 200 samples on 50 paths need 20000 words. The count is
    // kept because each engine run passes it along with the handle.
    m_tableWords = static_cast<uint32_t>(m_region->getWidth()) * static_cast<uint32_t>(m_region->getHeight()) * 2u;
    std::vector<uint16_t> table(m_tableWords);
    const uint32_t handle = m_hal->LoadLineToolHwAssist(*m_region, table.data());
    if (handle == 0) {
        std::printf("BeadTool::initialize() ERROR - Unable to load the FPGA HW Assist Memory \n");
        // Reported as a failure, not with the untouched Ok status.
        failSetup(BEAD_STATUS_ASSIST_FAILED, STATREP_TOOL_FAILED, 2);
        return false;
    }
    m_assistHandle = handle;
    return true;
}

// The order matters: the mask streaks are found on the region that InitializeROI built, so the
// region can be dropped only afterwards.
bool BeadTool::Initialize()
{
    ResetResults();
    m_initialized = false;
    if (!InitializeROI(true))
        return false;
    if (!m_params.masks.empty())
        findMaskStreaks();
    // ExecuteCore builds its own region in this mode, so the buffers go back to the pool between
    // runs. The engine table and the streaks stay.
    if (m_params.runtimeInit != 0)
        m_region.reset();
    if (!validateParameters()) {
        // Reported as a failure, not with the untouched Ok status.
        failSetup(BEAD_STATUS_NOT_INITIALIZED, STATREP_NOT_INITIALIZED, 0);
        return false;
    }
    // The only place that sets the flag, reached when region, table and parameters have all
    // passed.
    m_initialized = true;
    return true;
}

// Turns masks from image space into spans of samples: paints them black on a white image as large
// as the field of view, samples that image along the bead's own paths and collects the dark runs.
// No transform is applied, so at execution the streaks follow the path wherever it moves.
bool BeadTool::findMaskStreaks()
{
    m_streaks.clear();
    const int32_t samples = m_region->getWidth();
    const int32_t paths = m_region->getHeight();
    int32_t width = 0;
    int32_t height = 0;
    fieldOfView(width, height);
    PoolImage sampled(samples, paths, GRAY_WHITE);
    PoolImage masks(width, height, GRAY_WHITE);
    if (!sampled.valid() || !masks.valid()) {
        std::printf("No streaks found\n");
        return false;
    }
    for (AreaROI* mask : m_params.masks) {
        if (mask == nullptr)
            continue;
        for (const ROISegment& s : mask->getMaskedSegments()) {
            if (s.row < 0 || s.row >= height)
                continue;
            // Segment ends are inclusive and are clipped to the image: -5 to 700 in a 640-pixel
            // row paints 0 to 639.
            for (int32_t x = std::max(s.fromColumn, 0); x <= std::min(s.toColumn, width - 1); ++x)
                masks.image.pixels[static_cast<size_t>(s.row) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                    GRAY_BLACK;
        }
    }
    SampleAlongPaths(masks.image, *m_region, sampled.image);
    // The corners are inclusive too: 200 samples on 50 paths span (0, 0) to (199, 49).
    const RectangularROI grid(FloatCartesianPoint(0.0f, 0.0f),
                              FloatCartesianPoint(static_cast<float>(samples - 1), static_cast<float>(paths - 1)));
    BlobFinderParameters levels;
    // The painted image is black and white, so a middle grey parts masked samples from the others.
    levels.threshold = 127;
    levels.upperThreshold = 255;
    if (findStreaks(sampled.image, grid, levels, m_streaks) != 0) {
        std::printf("No streaks found\n");
        return false;
    }
    return true;
}

// Stops at the first rule that is broken and prints it. The path points are not looked at here,
// since InitializeROI has already dealt with them.
bool BeadTool::validateParameters()
{
    const BeadToolParams& p = m_params;
    if (p.beadColor != BEAD_DARK_ON_LIGHT && p.beadColor != BEAD_LIGHT_ON_DARK) {
        std::printf("BeadTool::Initialize: Invalid bead_color (%d)\n", static_cast<int>(p.beadColor));
        return false;
    }
    // Equal limits are accepted; 5.0 to 2.0 is refused.
    if (p.minWidthAllowed < 0.0f || p.minWidthAllowed > p.maxWidthAllowed) {
        std::printf("BeadTool::Initialize: Invalid width rules (min: %f, max: %f)\n",
                    static_cast<double>(p.minWidthAllowed), static_cast<double>(p.maxWidthAllowed));
        return false;
    }
    if (p.thresholdType == BEAD_THRESHOLD_ABSOLUTE) {
        // For a light bead ExecuteCore turns samples above the reject level black. With a
        // threshold of 200 and a reject level of 180 no remaining sample could reach the
        // threshold. Equal values are allowed.
        if (p.beadColor == BEAD_LIGHT_ON_DARK && p.absoluteThreshold > p.rejectLevel) {
            std::printf("BeadTool::Initialize: Threshold (%d) greater than reject level (%d)\n",
                        static_cast<int>(p.absoluteThreshold), static_cast<int>(p.rejectLevel));
            return false;
        }
    } else if (p.thresholdType == BEAD_THRESHOLD_ADAPTIVE) {
        // Low must be strictly below high, so 100 and 100 is refused.
        if (p.adaptiveLow >= p.adaptiveHigh) {
            std::printf("BeadTool::Initialize: Invalid adaptive threshold spec (low=%d/high=%d/reject=%d)\n",
                        static_cast<int>(p.adaptiveLow), static_cast<int>(p.adaptiveHigh),
                        static_cast<int>(p.rejectLevel));
            return false;
        }
    } else {
        std::printf("BeadTool::Initialize: Invalid threshold_type (%d)\n", static_cast<int>(p.thresholdType));
        return false;
    }
    return true;
}

// Computes the table again from the path and loads it into the engine. The result needs no check
// here, because a failure has already cleared m_initialized. The streaks are kept as Initialize
// found them.
void BeadTool::reload_FPGA()
{
    if (!m_initialized)
        return;
    m_region.reset();
    InitializeROI(true);
    if (m_params.runtimeInit != 0)
        m_region.reset();
}

bool BeadTool::SetParam(const char* word, const bool& value, int)
{
    // The one word this tool takes as a bool; the new value is used from the next execution on.
    if (word == nullptr || std::strcmp(word, "param_generate_annotation") != 0)
        return false;
    m_params.generateAnnotation = value ? 1 : 0;
    return true;
}

}  // namespace lmsx
