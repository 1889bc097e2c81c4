// The simulated imager head.
#include "sensorhw/ImagerHead.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "sensorhw/BusMap.h"
#include "sensorhw/CameraHead.h"
#include "sensorhw/ImageEngine.h"

namespace sensorhw {

namespace {

// Turns a capture command into a picture in the device's memory. Once install() has registered
// capture() with the SensorDevice, a command with the capture code asks the plugged-in sources for
// a view and a frame, falls back to a test pattern, and gets the finished image from
// renderedFor(), which runs renderInto() only when no kept rendering matches. deliver() then
// writes the image, or a white-balanced copy of it, and the returned time tells the device how
// long the capture lasts. The head is chosen before install(), which reads its id and board kind
// once. One mutex covers the settings, one the running sources and one rendering with delivery;
// where two are held together, sourcesRunning_ is taken before mutex_.
constexpr uint32_t kImagerHeadSdramOffsetMask = 0x01FFFFFF;
constexpr uint32_t kImagerHeadCaptureCode = 5;
constexpr uint32_t kWhiteBalanceOn = 1u << 28;  // control_1
// Four tables of 256 words, one for each site of the 2 x 2 mosaic cell; capture() asks for four
// bytes a word.
constexpr size_t kWhiteBalanceWords = 4 * 256;

// Clamps before narrowing, since a bare cast would wrap: 300 becomes 255, not 44, and -9 becomes
// 0.
uint8_t saturate(int64_t value) { return static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255)); }

// Grey of an RGB pixel (integer weights 0.3, 0.59, 0.11; a grey pixel stays).
uint8_t imagerHeadGreyOf(const uint8_t* rgb) { return static_cast<uint8_t>((77 * rgb[0] + 150 * rgb[1] + 29 * rgb[2] + 128) >> 8); }

// The channel of an RGB pixel a site of the mosaic sees: 2 red, 1 blue, else green.
int channelOf(int32_t siteColour) { return siteColour == 2 ? 0 : siteColour == 1 ? 2 : 1; }

// The buffer size must match the dimensions exactly, because renderInto() indexes rows without
// further bounds checks. The sign tests come first so that no negative dimension reaches the casts
// to size_t.
bool frameValid(const ImagerFrame& frame)
{
    return frame.width > 0 && frame.height > 0 && (frame.channels == 1 || frame.channels == 3) &&
           frame.pixels.size() ==
               static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * static_cast<size_t>(frame.channels);
}

}  // namespace

ImagerHead& ImagerHead::instance()
{
    // Never deleted, so the capture handler's captured pointer to it stays good up to the end of
    // the process.
    static ImagerHead* head = new ImagerHead();
    return *head;
}

const std::vector<ImagerHeadInfo>& ImagerHead::heads()
{
    // Order matters: the first entry is the default head, and headByType() returns the first
    // match, so type 4 means kestrel-ccd640 and its low-speed twin is reached by name only. The
    // entries' addresses also serve as identities for the kept renderings and the test pattern.
    static const std::vector<ImagerHeadInfo> list = {
        {1, "ccd640", 640, 480, false, false, 1},
        {2, "national128", 128, 100, false, false, 2},
        {3, "fillfactory1280", 1280, 1024, false, true, 4},
        {7, "fillfactory1280-colour", 1280, 1024, true, true, 4},
        {10, "micron752", 752, 480, false, false, 6},
        {6, "micron752-colour", 752, 480, true, false, 6},
        {5, "kestrel-fillfactory1280", 1280, 1024, false, true, 0, true, 10, 0x0101},
        {9, "kestrel-fillfactory1280-colour", 1280, 1024, true, true, 0, true, 10, 0x0101},
        {11, "kestrel-micron752", 752, 480, false, false, 0, true, 0x42, 0x0105},
        {8, "kestrel-micron752-colour", 752, 480, true, false, 0, true, 0x42, 0x0103},
        {4, "kestrel-ccd640", 640, 480, false, false, 0, true, 0x7C, 0x007C},
        {4, "kestrel-ccd640-lowspeed", 640, 480, false, false, 0, true, 0x7C, 0x007C, true},
    };
    return list;
}

const ImagerHeadInfo* ImagerHead::headByType(int32_t type)
{
    for (const ImagerHeadInfo& info : heads()) {
        if (info.type == type) {
            return &info;
        }
    }
    return nullptr;
}

const ImagerHeadInfo* ImagerHead::headByName(const std::string& name)
{
    for (const ImagerHeadInfo& info : heads()) {
        // The type matches as its plain decimal text, so "7" finds a head and "07" does not.
        if (name == info.name || name == std::to_string(info.type)) {
            return &info;
        }
    }
    return nullptr;
}

bool ImagerHead::loadSetting(const std::string& dataRoot)
{
    // Set first, so that a missing file or an unknown word leaves the default in place instead of
    // an earlier choice.
    setHead(1);
    std::ifstream file(dataRoot + "/" + kSettingFile);
    if (!file) {
        return true;
    }
    std::string word;
    // Reads up to the first white space. An empty file leaves the word empty, which matches no
    // head and gives false.
    file >> word;
    const ImagerHeadInfo* info = headByName(word.substr(0, 40));
    if (info == nullptr) {
        return false;
    }
    setHead(info);
    return true;
}

// A type without a head becomes nullptr here, which the other overload ignores, so the current
// head stays.
void ImagerHead::setHead(int32_t type) { setHead(headByType(type)); }

void ImagerHead::setHead(const ImagerHeadInfo* head)
{
    if (head == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the pointer is stored, so the entry must outlive its use, as those of heads() do.
    head_ = head;
}

// The lock covers reading the pointer, not the use of the returned reference. Before any setHead()
// the first list entry is returned.
const ImagerHeadInfo& ImagerHead::head() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return head_ != nullptr ? *head_ : heads().front();
}

void ImagerHead::setFrameSource(FrameSource source)
{
    // Stays empty for an empty source, so that capture() sees no source rather than a wrapper that
    // would call an empty function.
    SharedFrameSource shared;
    if (source) {
        // Each call puts its frame into a new shared object. Kept renderings are matched by frame
        // address, so frames from such a source are rendered anew every time; a shared source that
        // lends the same object again avoids that.
        shared = [source = std::move(source)]() -> std::shared_ptr<const ImagerFrame> {
            std::optional<ImagerFrame> frame = source();
            return frame ? std::make_shared<const ImagerFrame>(std::move(*frame)) : nullptr;
        };
    }
    setSharedFrameSource(std::move(shared));
}

void ImagerHead::setSharedFrameSource(SharedFrameSource source)
{
    // Taken in the same order as in capture(). Since capture() holds this mutex while it calls the
    // sources, a source must not call a setter itself.
    std::lock_guard<std::mutex> running(sourcesRunning_);
    std::lock_guard<std::mutex> lock(mutex_);
    frames_ = std::move(source);
}

void ImagerHead::setViewSource(ViewSource source)
{
    std::lock_guard<std::mutex> running(sourcesRunning_);
    std::lock_guard<std::mutex> lock(mutex_);
    view_ = std::move(source);
}

// Id, LED layout and head link are taken from the head as it is now; a later setHead() changes
// what capture() renders but not these, until install() runs again.
void ImagerHead::install()
{
    SensorDevice& device = SensorDevice::instance();
    device.setImagerId(head().fpgaId);
    // A Kestrel head comes on a Kestrel board, whose LEDs have their own bits.
    device.setLedLayout(head().kestrel ? DiscreteIo::LedLayout::Kestrel : DiscreteIo::LedLayout::R8);
    CameraHead::instance().install(&head());
    {
        // Delivery is switched on before the handler is registered, so the first capture through
        // it already writes its image.
        std::lock_guard<std::mutex> rendering(rendering_);
        delivering_ = true;
    }
    device.setCaptureHandler([this](const CaptureRequest& request) { return capture(request); });
}

void ImagerHead::detach()
{
    // Stopped before the sources are waited for: a capture held in a source
    // then delivers nothing once it comes out.
    {
        // Waits for a capture that is rendering or delivering. One still in its sources finds the
        // flag cleared when it takes this mutex later.
        std::lock_guard<std::mutex> rendering(rendering_);
        delivering_ = false;
    }
    setSharedFrameSource(nullptr);
    setViewSource(nullptr);
}

ImagerFrame ImagerHead::testPattern(const ImagerHeadInfo& head)
{
    ImagerFrame frame;
    frame.width = head.width;
    frame.height = head.height;
    frame.channels = head.colour ? 3 : 1;
    frame.pixels.resize(static_cast<size_t>(head.width) * static_cast<size_t>(head.height) * frame.channels);
    size_t i = 0;
    for (int32_t y = 0; y < head.height; ++y) {
        for (int32_t x = 0; x < head.width; ++x) {
            // Squares of 32 x 32 pixels, the one at the origin light.
            const bool light = ((x / 32) + (y / 32)) % 2 == 0;
            // Runs from 0 in the first column to 255 in the last; the max() avoids a division by
            // zero for a head one pixel wide.
            const uint8_t ramp = static_cast<uint8_t>(x * 255 / std::max(1, head.width - 1));
            if (head.colour) {
                frame.pixels[i++] = ramp;
                frame.pixels[i++] = static_cast<uint8_t>(y * 255 / std::max(1, head.height - 1));
                frame.pixels[i++] = light ? 192 : 64;
            } else {
                // Halving the ramp keeps the squares apart: dark ones span 0 to 127, light ones
                // 128 to 255.
                frame.pixels[i++] = static_cast<uint8_t>(light ? ramp / 2 + 128 : ramp / 2);
            }
        }
    }
    return frame;
}

std::vector<uint8_t> ImagerHead::render(const ImagerHeadInfo& head, const ImagerFrame& frame, const ImagerView& view)
{
    std::vector<uint8_t> image;
    renderInto(head, frame, view, image);
    return image;
}

// A view that is empty or reaches outside the pixel array gives an empty image, for which
// deliver() writes nothing. An invalid frame still gives a full-size image, as if no pixel were
// covered.
void ImagerHead::renderInto(const ImagerHeadInfo& head, const ImagerFrame& frame, const ImagerView& view,
                            std::vector<uint8_t>& image)
{
    // The bounds are inclusive: 0 to 639 is 640 columns.
    const int32_t width = view.right - view.left + 1;
    const int32_t height = view.bottom - view.top + 1;
    if (width <= 0 || height <= 0 || view.left < 0 || view.top < 0 || view.right >= head.width ||
        view.bottom >= head.height) {
        image.clear();
        return;
    }
    const ImagerFrame empty;
    const ImagerFrame& source = frameValid(frame) ? frame : empty;
    // value * numerator / denominator, rounded: exposure and gain.
    const int64_t numerator = static_cast<int64_t>(view.exposureUs) * (100 + view.gainPercent);
    // With 1500 us and gain 0 the ratio is 150000 / 100000, so sample 3 becomes (450000 + 50000) /
    // 100000 = 5, which is 4.5 rounded up.
    const int64_t denominator = static_cast<int64_t>(kReferenceExposureUs) * 100;
    int64_t black = 0;
    int64_t oddColumns = 0;
    if (head.fillFactory) {
        // Widened to signed before subtracting, because a DAC value below the reset must darken:
        // raw 60 gives +21, raw 50 gives -9. Unsigned arithmetic would wrap.
        black = (static_cast<int64_t>(view.dacRaw) - kFillFactoryRawReset) * kFillFactoryRawStep;
        if (!head.colour) {
            oddColumns = static_cast<int64_t>(view.dacFine) - kFillFactoryFineOptimum;
        }
    }
    // The photometry depends only on the sample and on the parity of the
    // pixel array's column: a table for the view's even columns and one for
    // its odd ones.
    const int32_t parity = view.left & 1;
    uint8_t levels[2][256];
    // Stays true only if both tables map every sample to itself, as at the default settings; the
    // table pass over the rows is then skipped.
    bool identity = true;
    for (int64_t sample = 0; sample < 256; ++sample) {
        const int64_t value = (sample * numerator + denominator / 2) / denominator + black;
        levels[parity][sample] = saturate(value);
        levels[parity ^ 1][sample] = saturate(value + oddColumns);
        identity = identity && levels[0][sample] == sample && levels[1][sample] == sample;
    }
    // The frame sits at the origin: the view's columns and rows it covers;
    // the others see 0.
    const int32_t coveredColumns = std::clamp(source.width - view.left, 0, width);
    const int32_t coveredRows = std::clamp(source.height - view.top, 0, height);
    const auto channels = static_cast<size_t>(source.channels);
    // Reused storage keeps its old bytes, so each row below must be written over its full width.
    image.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        // The samples the row's sites see, then their photometry in place.
        uint8_t* out = &image[static_cast<size_t>(y) * static_cast<size_t>(width)];
        int32_t x = 0;
        // Also keeps the row address from being formed when the frame is empty or ends before the
        // view starts.
        if (y < coveredRows && coveredColumns > 0) {
            const uint8_t* row = &source.pixels[(static_cast<size_t>(view.top + y) * static_cast<size_t>(source.width) +
                                                 static_cast<size_t>(view.left)) *
                                                channels];
            // A grey frame is copied as it is on colour heads too, since all sites would see the
            // same value.
            if (channels == 1) {
                std::copy(row, row + coveredColumns, out);
                x = coveredColumns;
            } else if (!head.colour) {
                for (; x < coveredColumns; ++x) {
                    out[x] = imagerHeadGreyOf(row + 3 * static_cast<size_t>(x));
                }
            } else {
                // The site colour alternates along a row: the channel of even
                // columns, and of odd ones counted from their even neighbour.
                const int32_t rowSite = (view.startColor & 3) ^ ((y & 1) << 1);
                const size_t even = static_cast<size_t>(channelOf(rowSite));
                const size_t odd = 3 + static_cast<size_t>(channelOf(rowSite ^ 1));
                for (; x + 1 < coveredColumns; x += 2) {
                    out[x] = row[3 * static_cast<size_t>(x) + even];
                    out[x + 1] = row[3 * static_cast<size_t>(x) + odd];
                }
                // An odd number of covered columns leaves one last pixel, which is in an even
                // column.
                if (x < coveredColumns) {
                    out[x] = row[3 * static_cast<size_t>(x) + even];
                    ++x;
                }
            }
        }
        // Padding is set to 0 before the photometry, so it receives the black level and column
        // offset like any dark pixel.
        std::fill(out + x, out + width, uint8_t{0});
        if (!identity) {
            for (x = 0; x + 1 < width; x += 2) {
                out[x] = levels[0][out[x]];
                out[x + 1] = levels[1][out[x + 1]];
            }
            if (x < width) {
                out[x] = levels[0][out[x]];
            }
        }
    }
}

// Balances in place. Parities count from the image's first pixel: site (3, 1) skips 512 words for
// its row and 256 for its column and so uses the fourth table. A last row shorter than the width
// is still handled.
void ImagerHead::applyWhiteBalance(std::vector<uint8_t>& image, int32_t width, const uint32_t* tables)
{
    // A row length of 0 would keep the loop below from advancing.
    if (width <= 0) {
        return;
    }
    const auto rowLength = static_cast<size_t>(width);
    for (size_t start = 0, y = 0; start < image.size(); start += rowLength, ++y) {
        const size_t end = std::min(image.size(), start + rowLength);
        const uint32_t* rowTables = tables + 2 * (y & 1) * 256;
        for (size_t i = start; i < end; ++i) {
            image[i] = static_cast<uint8_t>(rowTables[((i - start) & 1) * 256 + image[i]] & 0xFF);
        }
    }
}

// Keeps the most recently used renderings and replaces the oldest. The caller holds rendering_ and
// passes a non-null frame. The reference is good only until the next call, which may overwrite the
// entry or move the vector's storage.
ImagerHead::Rendered& ImagerHead::renderedFor(const ImagerHeadInfo& head,
                                              const std::shared_ptr<const ImagerFrame>& frame, const ImagerView& view)
{
    // Serves as a clock for lastUse. It is at least 1 from here on, so an entry just added, with
    // lastUse 0, is the one the minimum search picks.
    ++renders_;
    for (Rendered& kept : rendered_) {
        if (kept.frame == frame && kept.head == &head && kept.view == view) {
            kept.lastUse = renders_;
            return kept;
        }
    }
    if (rendered_.size() < kRenderedKept) {
        rendered_.emplace_back();
    }
    Rendered& entry = *std::min_element(rendered_.begin(), rendered_.end(), [](const Rendered& a, const Rendered& b) {
        return a.lastUse < b.lastUse;
    });
    entry.frame = frame;
    entry.head = &head;
    entry.view = view;
    // Empty means not computed yet; without this, deliver() would write the replaced image's level
    // 1.
    entry.level1.clear();
    entry.lastUse = renders_;
    renderInto(head, *frame, view, entry.image);
    return entry;
}

void ImagerHead::deliver(const CaptureRequest& request, const std::vector<uint8_t>& image, uint32_t width,
                         uint32_t height, std::vector<uint8_t>& level1)
{
    if (image.empty()) {
        return;
    }
    SensorDevice& device = SensorDevice::instance();
    BusMemory& memory = device.memory();
    // The mask keeps the low 25 bits, an offset within 32 MiB: 0x02001000 becomes 0x1000.
    uint8_t* target = memory.host(kFpgaSdramBase + (request.imagePointer & kImagerHeadSdramOffsetMask), image.size());
    if (target != nullptr) {
        device.copyMemory(target, image.data(), image.size());
    }
    // The processor's copy of the capture, where the firmware reads level 0.
    device.copyToAddressIn(fpga::kCpuPointer, image.data(), image.size());
    if (!request.decimate || target == nullptr) {
        return;
    }
    // Level 1 during the capture: the 2 x 2 mean into source B.
    const uint32_t sourceB = device.readRegister(kFpgaRegisterBase + fpga::kImageProcessingSourceB);
    // Half the size, rounded down to an even number: 752 gives 376, while 130 gives 64 rather than
    // 65.
    const uint32_t halfWidth = width / 4 * 2;
    const uint32_t halfHeight = height / 4 * 2;
    // A kept rendering brings its level 1 along from an earlier capture, so the mean is computed
    // once for it.
    if (level1.empty()) {
        level1.resize(size_t{halfWidth} * halfHeight);
        engine::decimate2x2(image.data(), width, level1.data(), static_cast<int32_t>(halfWidth),
                            static_cast<int32_t>(halfHeight));
    }
    uint8_t* out = memory.host(kFpgaSdramBase + (sourceB & kImagerHeadSdramOffsetMask), level1.size());
    // An image less than 4 pixels wide or high has an empty level 1, and nothing is written.
    if (out != nullptr && !level1.empty()) {
        device.copyMemory(out, level1.data(), level1.size());
    }
}

uint32_t ImagerHead::captureMicroseconds(const ImagerView& view)
{
    const uint64_t pixels = static_cast<uint64_t>(std::max(0, view.right - view.left + 1)) *
                            static_cast<uint64_t>(std::max(0, view.bottom - view.top + 1));
    // At 24 MHz, 24 pixels are read out per microsecond: 640 x 480 at 1000 us takes 1000 + 307200
    // / 24 = 13800. The sum is capped at ten seconds, in 64 bits so that it cannot wrap first.
    return static_cast<uint32_t>(std::min<uint64_t>(view.exposureUs + pixels / kPixelClockMHz, 10000000));
}

std::optional<uint32_t> ImagerHead::capture(const CaptureRequest& request)
{
    // Other codes end after a fixed time, without calling the sources or writing an image.
    if (request.code != kImagerHeadCaptureCode) {
        return kFakeCaptureUs;
    }
    // Read once, so that a setHead() during the capture cannot mix two heads in one image.
    const ImagerHeadInfo& info = head();
    ImagerView view;
    // Without a view source the view is the whole pixel array, not the 640 x 480 of the ImagerView
    // defaults.
    view.right = info.width - 1;
    view.bottom = info.height - 1;
    std::shared_ptr<const ImagerFrame> frame;
    {
        // Held while the sources run: a setter waits for them, so whatever a
        // source refers to may go once the setter has returned.
        std::lock_guard<std::mutex> running(sourcesRunning_);
        SharedFrameSource frames;
        ViewSource viewSource;
        {
            // The sources are copied out so that they run without mutex_; a source may therefore
            // call head() or setHead(), which lock it.
            std::lock_guard<std::mutex> lock(mutex_);
            frames = frames_;
            viewSource = view_;
        }
        if (viewSource) {
            view = viewSource();
        }
        if (frames) {
            frame = frames();
        }
    }
    std::lock_guard<std::mutex> rendering(rendering_);
    // detach() may have run while the sources did. The duration is still returned, so that the
    // device can end the capture.
    if (!delivering_) {
        return captureMicroseconds(view);
    }
    if (!frame) {
        // The pattern is built once per head and then reused as the same object, so that
        // renderedFor() recognises its address.
        if (patternHead_ != &info) {
            pattern_ = std::make_shared<const ImagerFrame>(testPattern(info));
            patternHead_ = &info;
        }
        frame = pattern_;
    }
    Rendered& rendered = renderedFor(info, frame, view);
    const auto width = static_cast<uint32_t>(std::max(0, view.right - view.left + 1));
    const auto height = static_cast<uint32_t>(std::max(0, view.bottom - view.top + 1));
    SensorDevice& device = SensorDevice::instance();
    if (info.colour && (device.readRegister(kFpgaRegisterBase + fpga::kControl1) & kWhiteBalanceOn) != 0) {
        // The tables may change between captures: balanced anew each time.
        const auto* tables = reinterpret_cast<const uint32_t*>(
            device.memory().host(kFpgaRegisterBase + fpga::kWhiteBalanceWindow, kWhiteBalanceWords * 4));
        // If the table window cannot be reached, the unbalanced image is delivered below.
        if (tables != nullptr) {
            // Balancing works on a copy, because the kept rendering must stay unbalanced for later
            // captures.
            balanced_.resize(rendered.image.size());
            std::memcpy(balanced_.data(), rendered.image.data(), rendered.image.size());
            applyWhiteBalance(balanced_, static_cast<int32_t>(width), tables);
            // Forces deliver() to compute level 1 from this balanced image rather than reuse that
            // of the previous capture.
            balancedLevel1_.clear();
            deliver(request, balanced_, width, height, balancedLevel1_);
            return captureMicroseconds(view);
        }
    }
    deliver(request, rendered.image, width, height, rendered.level1);
    return captureMicroseconds(view);
}

}  // namespace sensorhw
