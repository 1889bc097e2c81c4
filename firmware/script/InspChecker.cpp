// The inspection checker (see InspChecker.h).
#include "script/InspChecker.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "storage/InspContainer.h"
#include "vision/ImageProcessing/BayerConversions.h"
#include "vision/ImageProcessing/ImageConversions.h"
#include "vision/ImageProcessing/IO/BMPFormat.h"
#include "vision/ImageProcessing/IO/BMPReader.h"
#include "vision/ImageProcessing/IO/BMPWriter.h"

namespace lmsx {

namespace {

constexpr const char* kCamera = "thecamera";
constexpr const char* kTrigger = "thetrigger";
constexpr const char* kInspMgr = "theinspmgr";
constexpr const char* kRefImageMember = "RefImage1.bmp";
constexpr const char* kAnnotationsMember = "Annotations.txt";
constexpr const char* kFontSuffix = ".bfl";
// Size of the stack buffers that receive one parameter's text from the script model; each read
// passes sizeof value along with the buffer.
constexpr size_t kValueSize = 256;
constexpr size_t kNameSize = 512;
constexpr FovSize kLowResSize{128, 100};
// Rectangles here include their right and bottom edges, so 0 to 127 and 0 to 99 are the same 128 x
// 100 pixels as kLowResSize. Change the two together.
constexpr tagRECT kLowResBounds{0, 0, 127, 99};

// Indexed by BayerStartColor: isBayer turns a position here into the enumerator and asTclString
// goes the other way. The order must therefore follow the enumerator values, or the script would
// name a different colour than the image has.
const char* const kBayerWords[] = {"gb", "b", "r", "gr"};

// Both edges count, so left 0 and right 639 give 640. The subtraction is done in 64 bits because
// region values come from the script unchecked, and extreme ones would overflow 32 bits. A
// reversed rectangle gives zero or less.
int64_t widthOf(const tagRECT& r)
{
    return int64_t{r.right} - r.left + 1;
}

int64_t heightOf(const tagRECT& r)
{
    return int64_t{r.bottom} - r.top + 1;
}

// Brings the 64-bit rectangle arithmetic back to 32-bit fields; a value out of range stops at the
// nearest limit instead of wrapping to the other sign.
int32_t clamp32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool sameRect(const tagRECT& a, const tagRECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Reads a member of positive size whole; absent (size 0 or missing) gives
// nothing and true, a failed read false.
bool readMember(InspectionContainer& container, const char* name, std::optional<std::vector<unsigned char>>& out)
{
    out.reset();
    const int32_t size = container.GetDataBlockSize(name);
    if (size <= 0) {
        return true;
    }
    std::vector<unsigned char> data;
    try {
        data.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    int32_t delivered = 0;
    bool truncated = false;
    // A block counts as read only when the call succeeds, delivers exactly the announced size and
    // reports no truncation. Until then out stays empty, so a caller never holds half a member.
    if (!container.ReadDataBlock(name, data.data(), size, &delivered, &truncated) || delivered != size || truncated) {
        return false;
    }
    out = std::move(data);
    return true;
}

// The BMP bytes of an image in a new buffer; nothing when they cannot be made.
template <class ImageType>
std::optional<std::vector<unsigned char>> bmpBytes(const ImageType& image)
{
    std::vector<unsigned char> bytes;
    try {
        bytes.resize(computeBMPSize(image));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // An empty buffer means that no BMP size could be computed for the image; it is turned away
    // before the writer is given a pointer to it.
    if (bytes.empty() || writeImageToBMPBuffer(image, bytes.data(), static_cast<uint32_t>(bytes.size())) != 0) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

// The sensor is kept by reference, so the caller's SensorInfo must outlive the checker. The
// container can be a local here because InitFromContainer copies the members into the checker's
// own vectors. The load's result is not passed on.
InspectionChecker::InspectionChecker(const char* path, const SensorInfo& sensor) : m_sensor(sensor)
{
    if (path != nullptr) {
        InspectionContainer container(path);
        InitFromContainer(container);
    }
}

InspectionChecker::InspectionChecker(InspectionContainer& container, const SensorInfo& sensor) : m_sensor(sensor)
{
    InitFromContainer(container);
}

// Copies the model by serializing the caller's script and reading that form into m_script, so
// later fixes change only the checker's copy. The text from Out2Buffer serves just to tell whether
// the script has content. Both buffers belong to this constructor, and the smart pointers free
// them with delete[].
InspectionChecker::InspectionChecker(TclInterface& script, const SensorInfo& sensor) : m_sensor(sensor)
{
    int32_t textLength = 0;
    std::unique_ptr<char[]> text(script.Out2Buffer(textLength));
    int32_t length = 0;
    std::unique_ptr<char[]> flat(script.serialize(length));
    m_scriptValid = textLength > 0 && flat != nullptr &&
                    m_script.deserialize(flat.get(), static_cast<size_t>(length)) != nullptr;
}

// Drops the raw members only. The script model and m_scriptValid stay, and InitFromContainer sets
// both right after this call.
void InspectionChecker::release()
{
    m_refImage.reset();
    m_annotations.reset();
    m_fontLibraries.clear();
    m_name.reset();
}

bool InspectionChecker::InitFromContainer(InspectionContainer& container)
{
    release();
    // A script that does not load is recorded here and does not end the load: the image,
    // annotations and name are still read. The tests and fixes that need the script look at
    // m_scriptValid themselves.
    m_scriptValid = m_script.InitFromInspectionContainer(container) != nullptr;
    if (!readMember(container, kRefImageMember, m_refImage)) {
        return false;
    }
    for (const Tooldef& def : m_script.GetToolDefs()) {
        if (def.type != TT_OCR) {
            continue;
        }
        // The font of an OCR tool is stored under the tool's name, so a tool named ocr1 has the
        // member ocr1.bfl. The full member name is kept with the data, and getContainer writes the
        // font back under it.
        const std::string member = std::string(def.name) + kFontSuffix;
        std::optional<std::vector<unsigned char>> font;
        if (readMember(container, member.c_str(), font) && font) {
            m_fontLibraries.push_back(ContainerEntry{member, std::move(*font)});
        }
    }
    if (!readMember(container, kAnnotationsMember, m_annotations)) {
        return false;
    }
    char name[kNameSize] = {};
    if (!container.GetInspectionName(name, sizeof name)) {
        return false;
    }
    m_name = name;
    return true;
}

// The adjusted region wins over the plain one, which is read only when the first is absent. fovFix
// writes its result to the adjusted parameter, so a later call here sees the fitted region. The
// four integers are left, top, right and bottom.
bool InspectionChecker::readFov(tagRECT& fov)
{
    Tcl_Region region;
    if (!m_script.GetToolRegionParam(kCamera, "param_adj_fov_region", region) &&
        !m_script.GetToolRegionParam(kCamera, "param_fov_region", region)) {
        return false;
    }
    fov = tagRECT{region.ints[0], region.ints[1], region.ints[2], region.ints[3]};
    return true;
}

bool InspectionChecker::fovTest()
{
    if (!m_scriptValid) {
        return true;
    }
    // The region is tested whatever imager the inspection was made for: one
    // made for a larger imager is exactly what may not fit.
    tagRECT fov;
    if (!readFov(fov)) {
        return false;
    }
    // For a low-resolution sensor the minimum size and the bounds are the same 128 x 100 area, so
    // only the region (0, 0)-(127, 99) passes. Other sensors accept each region between their
    // smallest and largest field of view.
    const bool lowRes = m_sensor.isLowRes();
    const FovSize minimum = lowRes ? kLowResSize : m_sensor.getMinFov();
    const tagRECT bounds = lowRes ? kLowResBounds : m_sensor.getMaxFov();
    return widthOf(fov) >= minimum.width && heightOf(fov) >= minimum.height && fov.left >= bounds.left &&
           fov.top >= bounds.top && fov.right <= bounds.right && fov.bottom <= bounds.bottom;
}

std::vector<InspectionChecker::IoUsage> InspectionChecker::ioTest()
{
    static const char* const inputs[] = {"param_input1", "param_input2", "param_input3", "param_input4"};
    static constexpr const char kSignal[] = "signal_input";
    std::vector<IoUsage> usages;
    if (!m_scriptValid) {
        return usages;
    }
    const int32_t ios = m_sensor.getNumberIos();
    for (const Tooldef& def : m_script.GetToolDefs()) {
        if (def.type != TT_TEST) {
            continue;
        }
        // A tool may appear several times in the result, once for each input or output number that
        // is too high. With 4 I/Os, signal_input4 passes and signal_input6 is reported.
        for (const char* input : inputs) {
            char value[kValueSize];
            if (!m_script.GetToolCharParam(def.name, input, value, sizeof value) ||
                std::strncmp(value, kSignal, sizeof kSignal - 1) != 0) {
                continue;
            }
            // The length without the terminator steps past the prefix to the digits. The checks
            // below accept the value only when a number follows and nothing comes after it, so
            // signal_input alone or signal_input6x is ignored.
            const char* digits = value + sizeof kSignal - 1;
            char* end = nullptr;
            const long number = std::strtol(digits, &end, 10);
            if (end != digits && *end == '\0' && number > ios) {
                usages.push_back(IoUsage{std::string(def.name), clamp32(number)});
            }
        }
        int32_t output = 0;
        if (m_script.GetToolIntParam(def.name, "param_output_number", output) && output > ios) {
            usages.push_back(IoUsage{std::string(def.name), output});
        }
    }
    return usages;
}

// Both directions work alike: decode the held BMP, convert it by way of RGB, encode the result,
// and change the script only once the new bytes exist. The image is replaced last, so a failed
// conversion leaves script and image agreeing on the pattern.
int InspectionChecker::colorFix()
{
    if (!m_refImage) {
        return 0;
    }
    const bool colorSensor = m_sensor.isColor();
    // isBayer leaves start alone when the script names no known start colour, so this value then
    // stands as the default for decoding the mosaic.
    BayerStartColor start = BAYER_GB;
    const bool bayer = isBayer(start);
    const auto size = static_cast<uint32_t>(m_refImage->size());
    if (colorSensor && !bayer) {
        Image<unsigned char> grey;
        if (readImageFromBMPBuffer(grey, m_refImage->data(), size) != 0) {
            return 0;
        }
        Image<RGBPixel> rgb;
        grayToRGB(grey, rgb);
        BayerImage mosaic(BAYER_B);
        rgbToBayer(rgb, mosaic);
        std::optional<std::vector<unsigned char>> bytes = bmpBytes(mosaic);
        if (!bytes || !m_script.SetToolCharParam(kCamera, "param_image_pattern", "bayer")) {
            return 0;
        }
        if (!m_script.SetToolCharParam(kCamera, "bayer_start_color", asTclString(BAYER_B))) {
            // The pattern already says bayer but the start colour was refused. Setting it to
            // grayscale matches the reference image again, which is still the grey one.
            m_script.SetToolCharParam(kCamera, "param_image_pattern", "grayscale");
            return 0;
        }
        m_refImage = std::move(bytes);
        return 1;
    }
    if (!colorSensor && bayer) {
        BayerImage mosaic(start);
        if (readImageFromBMPBuffer(mosaic, m_refImage->data(), size) != 0) {
            return 0;
        }
        Image<RGBPixel> rgb;
        bayerToRGB(mosaic, rgb);
        Image<unsigned char> grey;
        // The grey value is taken from the green channel of the interpolated colour image. A
        // bayer_start_color left in the script does no harm, because isBayer looks at the pattern
        // first.
        rgbToGray(rgb, grey, RGB_GREEN_CHANNEL);
        std::optional<std::vector<unsigned char>> bytes = bmpBytes(grey);
        if (!bytes || !m_script.SetToolCharParam(kCamera, "param_image_pattern", "grayscale")) {
            return 0;
        }
        m_refImage = std::move(bytes);
        return 2;
    }
    return 0;
}

std::map<InspectionChecker::TimingFixResult, int32_t> InspectionChecker::timingFix()
{
    std::map<TimingFixResult, int32_t> changed;
    if (!m_scriptValid) {
        return changed;
    }
    const int32_t delayMax = m_sensor.getTimerDelayMax();
    // One row for each parameter: the result key, where the script keeps the value, and its
    // inclusive limits. The delay, the pulse width and the fail hold time share the sensor's
    // longest timer delay. A new timing limit needs only a row here and a key in TimingFixResult.
    const struct {
        TimingFixResult key;
        const char* tool;
        const char* parameter;
        int32_t low;
        int32_t high;
    } limits[] = {
        {EXPOSURE, kCamera, "param_exposure", m_sensor.getExposureMin(), m_sensor.getExposureMax()},
        {TRIGGER_DELAY, kTrigger, "param_delay", 0, delayMax},
        {TRIGGER_PULSE_WIDTH, kTrigger, "param_width", 0, delayMax},
        {FAIL_HOLD_TIME, kInspMgr, "param_fail_hold_time", 0, delayMax},
    };
    for (const auto& limit : limits) {
        int32_t value = 0;
        if (!m_script.GetToolIntParam(limit.tool, limit.parameter, value)) {
            continue;
        }
        // The lower limit is applied first and the upper one last, so a delay of -5 becomes 0 and
        // one above delayMax becomes delayMax. A value already in range is neither written nor
        // reported, and a parameter the script lacks is skipped.
        int32_t clamped = value < limit.low ? limit.low : value;
        clamped = clamped > limit.high ? limit.high : clamped;
        if (clamped != value && m_script.SetToolIntParam(limit.tool, limit.parameter, clamped)) {
            changed[limit.key] = clamped;
        }
    }
    return changed;
}

// Takes the smaller width and height and places them around b's middle. A 640 x 480 rectangle in
// (0, 0)-(751, 479) has its centre at 375, 239 and gives (56, 0)-(695, 479). The + 1 on the left
// and top makes an even size come out exact with inclusive edges; a width of 101 halves to 50 and
// comes out as 100.
tagRECT InspectionChecker::center(const tagRECT& a, const tagRECT& b)
{
    const int64_t w = std::min(widthOf(a), widthOf(b));
    const int64_t h = std::min(heightOf(a), heightOf(b));
    const int64_t cx = (int64_t{b.left} + b.right) / 2;
    const int64_t cy = (int64_t{b.top} + b.bottom) / 2;
    return tagRECT{clamp32(cx - w / 2 + 1), clamp32(cy - h / 2 + 1), clamp32(cx + w / 2), clamp32(cy + h / 2)};
}

void InspectionChecker::center(const tagRECT& fov, const tagRECT& sensor, tagRECT& source, tagRECT& newFov)
{
    source = center(sensor, fov);
    newFov = center(fov, sensor);
}

// Works out two rectangles: source, the part of the reference image to keep, and newFov, the
// region on this sensor. The cut image is encoded before the script is touched, so an image that
// cannot be read or encoded ends the call with nothing changed.
bool InspectionChecker::fovFix()
{
    if (!m_scriptValid) {
        return false;
    }
    const tagRECT sensorMax = m_sensor.getMaxFov();
    // An inspection made for an imager with the same largest field of view needs no fitting. An
    // unknown imager gives (0, 0)-(0, 0), which differs from a real sensor's area, so the work
    // goes on.
    if (sameRect(sensorMax, getMaxFov(getImager()))) {
        return false;
    }
    tagRECT fov;
    if (!readFov(fov)) {
        return false;
    }
    tagRECT source;
    tagRECT newFov;
    if (widthOf(fov) > widthOf(sensorMax) || heightOf(fov) > heightOf(sensorMax)) {
        // A region too large in either direction is not centred but cut from the image's left-top
        // corner. A 1280 x 400 region on a 752 x 480 sensor gives (0, 0)-(751, 399): the width is
        // limited by the sensor, the height by the region itself. The same rectangle serves as
        // image part and as new region.
        source = tagRECT{0, 0, clamp32(std::min<int64_t>(widthOf(fov) - 1, sensorMax.right)),
                         clamp32(std::min<int64_t>(heightOf(fov) - 1, sensorMax.bottom))};
        newFov = source;
    } else {
        center(fov, sensorMax, source, newFov);
        // The reference image covers the field of view: its pixel (0, 0) is the region's left-top corner.
        source = tagRECT{clamp32(int64_t{source.left} - fov.left), clamp32(int64_t{source.top} - fov.top),
                         clamp32(int64_t{source.right} - fov.left), clamp32(int64_t{source.bottom} - fov.top)};
    }

    std::optional<std::vector<unsigned char>> cut;
    if (m_refImage) {
        Image<unsigned char> image;
        if (readImageFromBMPBuffer(image, m_refImage->data(), static_cast<uint32_t>(m_refImage->size())) != 0) {
            return false;
        }
        // A centred region of even size keeps its size, so the image usually needs no cut and only
        // the region moves. An odd size loses one column or row in center, and the image must then
        // lose it too.
        if (widthOf(source) != image.width || heightOf(source) != image.height) {
            image.window(source.left, source.top, source.right, source.bottom);
            cut = bmpBytes(image);
            if (!cut) {
                return false;
            }
        }
    } else {
        return false;
    }

    const bool moved = !sameRect(newFov, fov);
    if (moved) {
        Tcl_Region region;
        region.shape = TCL_RECTANGLE;
        region.ints[0] = newFov.left;
        region.ints[1] = newFov.top;
        region.ints[2] = newFov.right;
        region.ints[3] = newFov.bottom;
        if (!m_script.SetToolRegionParam(kCamera, "param_adj_fov_region", region)) {
            return false;
        }
        BayerStartColor start = BAYER_GB;
        if (isBayer(start)) {
            // The colours of a Bayer sensor repeat every two pixels, so moving the corner by an
            // odd distance puts another colour first. The start colour follows from the shift
            // between the old and the new corner.
            const BayerStartColor shifted = computeBayerColorOffset(start, clamp32(int64_t{newFov.left} - fov.left),
                                                                    clamp32(int64_t{newFov.top} - fov.top));
            if (shifted != start && !m_script.SetToolCharParam(kCamera, "bayer_start_color", asTclString(shifted))) {
                return false;
            }
        }
    }
    if (cut) {
        m_refImage = std::move(cut);
    }
    // Moving from an optional leaves it engaged, with a moved-from vector inside, so has_value
    // still tells here whether the image was cut.
    return moved || cut.has_value();
}

tagRECT InspectionChecker::getMaxFov(LMSX_IMAGER_TYPE imager)
{
    switch (imager) {
    case SONY_CCD_640_480_IMAGER:
    case Kestrel_640_480_CCD_SONY_IMAGER:
        return tagRECT{0, 0, 639, 479};
    case NATIONAL_CMOS_128_100_IMAGER:
        return tagRECT{0, 0, 127, 99};
    case FILLFACTORY_CMOS_1280_1024_IMAGER:
    case Kestrel_1280_1024_CMOS_FILLFACTORY_IMAGER:
    case FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER:
    case Kestrel_FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER:
        return tagRECT{0, 0, 1279, 1023};
    case MICRON_CMOS_752_480_COLOR_IMAGER:
    case Kestrel_MICRON_CMOS_752_480_COLOR_IMAGER:
    case MICRON_CMOS_752_480_IMAGER:
    case Kestrel_MICRON_CMOS_752_480_IMAGER:
        return tagRECT{0, 0, 751, 479};
    default:
        return tagRECT{0, 0, 0, 0};
    }
}

// The pattern alone decides the answer. A missing or unknown colour word still gives true and
// leaves start as the caller set it, so callers must initialise it.
bool InspectionChecker::isBayer(BayerStartColor& start)
{
    char value[kValueSize];
    if (!m_script.GetToolCharParam(kCamera, "param_image_pattern", value, sizeof value) ||
        std::strcmp(value, "bayer") != 0) {
        return false;
    }
    if (m_script.GetToolCharParam(kCamera, "bayer_start_color", value, sizeof value)) {
        for (size_t i = 0; i < std::size(kBayerWords); ++i) {
            if (std::strcmp(value, kBayerWords[i]) == 0) {
                start = static_cast<BayerStartColor>(i);
            }
        }
    }
    return true;
}

// The range check comes before the table access, since the enumerator may have been cast from any
// number.
const char* InspectionChecker::asTclString(BayerStartColor start)
{
    return start >= 0 && static_cast<size_t>(start) < std::size(kBayerWords) ? kBayerWords[start] : nullptr;
}

// SetBuffer has to come first: the length and contents are then read from that buffer. On a failed
// copy the new buffer is freed and text goes back to null, so the caller may use delete[] on it
// whatever the result.
int32_t InspectionChecker::getTcl(char*& text)
{
    text = nullptr;
    if (!m_script.SetBuffer()) {
        return -1;
    }
    const int32_t length = m_script.GetBufferLength();
    if (length == 0) {
        return 0;
    }
    text = new (std::nothrow) char[static_cast<size_t>(length)];
    if (text == nullptr || !m_script.GetBufferContents(text, static_cast<size_t>(length))) {
        delete[] text;
        text = nullptr;
        return -1;
    }
    return length;
}

// The caller owns the copy and frees it with delete[]; later fixes replace m_refImage without
// affecting it.
int32_t InspectionChecker::getImage(unsigned char*& image)
{
    image = nullptr;
    if (!m_refImage) {
        return -1;
    }
    image = new (std::nothrow) unsigned char[m_refImage->size()];
    if (image == nullptr) {
        return -1;
    }
    std::memcpy(image, m_refImage->data(), m_refImage->size());
    return static_cast<int32_t>(m_refImage->size());
}

// Each write stands to the left of && ok, so it is carried out even after an earlier one failed.
// With ok first, the first failure would skip all the members that follow.
bool InspectionChecker::getContainer(InspectionContainer& container)
{
    bool ok = true;
    if (m_scriptValid) {
        char* text = nullptr;
        const int32_t length = getTcl(text);
        if (length > 0) {
            ok = container.WriteDataBlock("Inspect.tcl", text, length, false) && ok;
        }
        delete[] text;
    }
    if (m_refImage) {
        ok = container.WriteDataBlock(kRefImageMember, m_refImage->data(), static_cast<int32_t>(m_refImage->size()),
                                      false) &&
             ok;
    } else {
        // Without an image of its own, the inspection is marked in the container as using the SRAM
        // for its reference image.
        ok = container.SetUseSramForRefImage() && ok;
    }
    if (m_annotations) {
        ok = container.WriteDataBlock(kAnnotationsMember, m_annotations->data(),
                                      static_cast<int32_t>(m_annotations->size()), false) &&
             ok;
    }
    for (const ContainerEntry& font : m_fontLibraries) {
        ok = container.WriteDataBlock(font.name.c_str(), font.data.data(), static_cast<int32_t>(font.data.size()),
                                      false) &&
             ok;
    }
    if (m_name) {
        ok = container.SetInspectionName(m_name->c_str()) && ok;
    }
    return ok;
}

bool InspectionChecker::sensorWord(size_t index, int32_t& word)
{
    char value[kValueSize];
    // The id is looked up as a string parameter first and then as a character one. False means
    // that neither exists, and the callers then fall back on the checked sensor.
    if (!m_script.GetToolStringParam(kInspMgr, "param_config_sensor_id", value, sizeof value) &&
        !m_script.GetToolCharParam(kInspMgr, "param_config_sensor_id", value, sizeof value)) {
        return false;
    }
    // Seven hexadecimal words; a missing one counts as 0.
    const char* cursor = value;
    word = 0;
    // strtoul skips leading blanks and leaves end behind the word it read, so each pass begins
    // where the last one stopped. For "2 1f", index 0 gives 2, index 1 gives 31, and index 2 finds
    // no digits and gives 0.
    for (size_t i = 0; i <= index; ++i) {
        char* end = nullptr;
        const unsigned long parsed = std::strtoul(cursor, &end, 16);
        if (end == cursor) {
            word = 0;
            return true;
        }
        word = static_cast<int32_t>(static_cast<uint32_t>(parsed));
        cursor = end;
    }
    return true;
}

LMSX_IMAGER_TYPE InspectionChecker::getImager()
{
    if (!m_scriptValid) {
        return LMSX_INVALID_IMAGER;
    }
    int32_t word = 0;
    // Word 1 of the configured sensor id is the imager, word 0 the platform. The number is cast
    // unchecked, so users must cope with values outside the enumeration, as getMaxFov does with
    // its default case.
    return sensorWord(1, word) ? static_cast<LMSX_IMAGER_TYPE>(word) : m_sensor.getImager();
}

LMSX_PLATFORM_TYPE InspectionChecker::getPlatform()
{
    if (!m_scriptValid) {
        return LMSX_INVALID_PLATFORM;
    }
    int32_t word = 0;
    return sensorWord(0, word) ? static_cast<LMSX_PLATFORM_TYPE>(word) : m_sensor.getPlatform();
}

}  // namespace lmsx
