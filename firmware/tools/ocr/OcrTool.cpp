// The OCR/OCV tool: set-up (engine, font, sampling grid, expected string)
// and the run.
#include "tools/ocr/OcrTool.h"

#include <cstring>
#include <new>

#include "hal/CamHal.h"
#include "runtime/rootwork/ROIData.h"
#include "storage/InspContainer.h"
#include "tools/inspection/ActiveImageSource.h"
#include "tools/inspection/ToolImagePool.h"
#include "tools/ocr/OcrFontBlock.h"
#include "vision/Utility/Timer.h"
#include "vxworks/console.h"
#include "vxworks/timeBase.h"

namespace lmsx {

namespace {

constexpr double kRadiansPerDegree = 0.017453292519944444;
constexpr unsigned char kSubstitutionCharacter = 26;
constexpr int kPixelsOneByte = -2;

}  // namespace

int OcrReader::CheckTime() { return m_tool->HasTimedOut(); }

OcrResults::OcrResults()
    : status(TT_OCR, STATREP_OK, OCR_STATUS_EXECUTED), roi(FloatCartesianPoint(0.0f, 0.0f), FloatCartesianPoint(0.0f, 0.0f))
{
}

OcrTool::OcrTool(const char* name)
    : BaseTool(name),
      m_params(std::make_unique<OcrParams>()),
      m_results(std::make_unique<OcrResults>()),
      m_stats(std::make_unique<OcrStatistics>()),
      m_hal(CamHal::Instance())
{
    tagRECT fov{};
    int32_t width = 0;
    int32_t height = 0;
    if (currentFov(width, height)) {
        fov = tagRECT{0, 0, width - 1, height - 1};
    }
    m_region = std::make_unique<ROIData>(fov);
    m_hwAssist = m_hal != nullptr && m_hal->isHwFilterAvailable();
}

OcrTool::~OcrTool() = default;

bool OcrTool::currentFov(int32_t& width, int32_t& height) const
{
    if (m_hal != nullptr) {
        uint32_t w = 0;
        uint32_t h = 0;
        m_hal->getImager()->getCurrentFov(w, h);
        width = static_cast<int32_t>(w);
        height = static_cast<int32_t>(h);
        return true;
    }
    ActiveImageSource* source = ActiveImageSource::current();
    return source != nullptr && source->getCurrentFov(width, height);
}

void OcrTool::setStatus(StatRepGenCodeType generic, unsigned char specific)
{
    m_results->status = StatusReport(TT_OCR, generic, specific);
}

uint32_t OcrTool::sampleBufferSize(int32_t width, int32_t height)
{
    const uint64_t bytes = (((uint64_t(width) * uint64_t(height) + 3) * 4) & ~uint64_t{15}) + 16;
    return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

// --- Set-up ---

void OcrTool::configureEngine()
{
    const OcrParams& p = *m_params;
    OcrReader& r = *m_reader;
    r.SetRGBAccess(kPixelsOneByte);
    r.SetSubChar(kSubstitutionCharacter);
    r.SetPattern(1);
    r.SetAspectRatio(145);
    r.SetPixelRange(20, 99999);
    r.SetMinGap(p.intercharacterSpacing);
    r.SetLineWidth(p.minimumEdgeThickness);
    r.VerticalSpace(p.maximumVerticalGap);
    r.SetSpacing(p.maximumHorizontalGap);
    r.SetAdapt(p.thresholding, p.printContrast, p.numBlocks);
    r.UseAltThresh(p.thresholdMethod);
    r.OcrSetConfidence(static_cast<float>(p.readAcceptance) / 100.0f);
    r.SetBoxSize(p.minBoxWidth, p.maxBoxWidth, p.minBoxHeight, p.maxBoxHeight);
    r.DiscardUndersizeObjects(p.discardUndersized != 0 ? 1 : 0);
    r.DiscardOversizeObjects(p.discardOversized != 0 ? 1 : 0);
}

int OcrTool::Initialize()
{
    m_initialised = false;
    setStatus(STATREP_OK, OCR_STATUS_EXECUTED);
    m_reader.reset(new (std::nothrow) OcrReader(this));
    if (m_reader == nullptr) {
        conPrintf("OcrTool::Initialize() - Unable to create OCR Reader Object \n");
        return 0;
    }
    configureEngine();
    if (LoadFontLibrary() == 0) {
        conPrintf("OcrTool::Initialize() - ERROR loading font library \n");
        return 0;
    }
    if (m_region->m_shape.shape != ROIData::SHAPE_RECTANGLE) {
        conPrintf("OcrTool::Initialize() - ERROR region type not rectangular.\n");
        return 0;
    }
    int32_t ulx = 0, uly = 0, lrx = 0, lry = 0;
    if (!regionCorners(ulx, uly, lrx, lry)) {
        conPrintf("OcrTool::Initialize() - ERROR region ill-defined.\n");
        return 0;
    }
    const int32_t flip = m_params->flipMode;
    m_uprightRows = flip != OCR_FLIP_VERTICAL && flip != OCR_FLIP_BOTH;
    m_mirroredColumns = flip == OCR_FLIP_HORIZONTAL || flip == OCR_FLIP_BOTH;
    if (m_hwAssist) {
        if (!loadHwGrid()) {
            conPrintf("OcrTool::Initialize() ERROR - Unable to load the FPGA HW Assist Memory \n");
            return 0;
        }
    } else {
        std::vector<FloatCartesianPoint> points;
        regionRectangle().computeRotatedGrid(!m_uprightRows, m_mirroredColumns, m_params->deslantAngle, points,
                                             m_gridBox);
    }
    if (m_params->ocvEnabled == 1) {
        if (ResetFieldString(m_params->ocvString) == 0) {
            conPrintf("OcrTool::Initialize() - ERROR fielding OCV string \r\n");
            return 0;
        }
        m_results->ocvConfigured = 1;
        copyBounded(m_results->ocvExpectedString, OcrResults::TEXT_SIZE, m_params->ocvString);
    }
    m_initialised = true;
    return 1;
}

bool OcrTool::regionCorners(int32_t& ulx, int32_t& uly, int32_t& lrx, int32_t& lry) const
{
    const ROIData::RECTANGLE& r = m_region->m_shape.rectangle;
    ulx = r.left;
    uly = r.top;
    lrx = r.right;
    lry = r.bottom;
    return ulx <= lrx && uly <= lry;
}

RectangularROI OcrTool::regionRectangle() const
{
    const ROIData::RECTANGLE& r = m_region->m_shape.rectangle;
    const auto radians = static_cast<float>(static_cast<double>(r.angle) * kRadiansPerDegree);
    return RectangularROI(FloatCartesianPoint(static_cast<float>(r.left), static_cast<float>(r.top)),
                          FloatCartesianPoint(static_cast<float>(r.right), static_cast<float>(r.bottom)), radians);
}

bool OcrTool::loadHwGrid()
{
    int words = 0;
    BoundingBox box;
    const uint32_t address = m_hal->LoadRectangularRoiHwAssist(regionRectangle(), words, !m_uprightRows,
                                                               m_mirroredColumns, m_params->deslantAngle, box);
    if (address == 0) {
        return false;
    }
    m_hwGridAddress = address;
    m_hwGridWords = words;
    m_gridBox = box;
    return true;
}

void OcrTool::reload_FPGA()
{
    if (m_initialised && m_hwAssist && !loadHwGrid()) {
        conPrintf("OcrTool::reload_FPGA() ERROR - Unable to load the FPGA HW Assist Memory \n");
        m_initialised = false;
    }
}

int OcrTool::LoadFontLibrary()
{
    if (m_reader == nullptr) {
        return 0;
    }
    const char* path = GetInspectionFileName(m_inspectionNumber);
    InspectionContainer container(path);
    const OcrFontBlock::Status status = OcrFontBlock::load(container, m_params->fontLibraryFilename, path, *m_reader);
    container.closeContainer();
    return status == OcrFontBlock::Status::Ok ? 1 : 0;
}

// --- Expected string ---

void OcrTool::checkFont()
{
    for (const char* c = m_params->ocvString; *c != '\0'; ++c) {
        bool trained = false;
        for (VessaOcrFontNode* node = m_reader->GetFirstChar(); node != nullptr && !trained;
             node = m_reader->GetNextChar(node)) {
            // A single character carries it in its record, a pattern as its label.
            const VessaOcrCharTag& record = node->record;
            const char name = record.label[0] != '\0' ? record.label[0] : static_cast<char>(record.character);
            trained = name == *c;
        }
        if (!trained) {
            m_results->untrainedCharacter = 1;
            return;
        }
    }
}

int OcrTool::ResetFieldString(const char*)
{
    m_results->untrainedCharacter = 0;
    if (m_reader == nullptr) {
        m_fielded = false;
        return 0;
    }
    checkFont();
    m_reader->ClearFieldString(-1);
    bool all = true;
    const char* expected = m_params->ocvString;
    for (int i = 0; i < OcrParams::OCV_SIZE - 1 && expected[i] != '\0'; ++i) {
        const char field[] = {0x02, expected[i], 0x03, '\0'};
        if (m_reader->AddFieldString(field, i) == 0) {
            all = false;
        }
    }
    m_fielded = all;
    return m_fielded ? 1 : 0;
}

void OcrTool::takeExpectedString(const char* text)
{
    copyBounded(m_params->ocvString, OcrParams::OCV_SIZE, text);
    copyBounded(m_results->ocvExpectedString, OcrResults::TEXT_SIZE, text);
    ResetFieldString(m_params->ocvString);
}

bool OcrTool::SetParam(const char*, const char* value, int)
{
    if (m_params->ocvEnabled == 0 || !m_initialised || m_params->ocvRegion != 0 || value == nullptr) {
        return false;
    }
    const size_t length = strnlen(value, OcrParams::OCV_SIZE);
    if (length < 1 || length > OcrParams::OCV_SIZE - 1) {
        return false;
    }
    takeExpectedString(value);
    if (!m_fielded) {
        conPrintf("OCV:: ResetFieldString failed on RCC Set, string = %s\r\n", m_params->ocvString);
    }
    return true;
}

bool OcrTool::GetParam(const char*, int, char*& value)
{
    if (m_params->ocvEnabled == 0 || !m_initialised || m_params->ocvRegion != 0) {
        return false;
    }
    value = m_params->ocvString;
    return true;
}

bool OcrTool::IsEthernetUpdatable(int& region, bool& masked)
{
    region = m_params->ocvRegion;
    masked = false;
    return m_params->ocvRegion != 0;
}

bool OcrTool::UpdateEthernetConstant(const char* text, const char*, bool, int, int)
{
    if (!m_initialised || text == nullptr || strnlen(text, OcrParams::OCV_SIZE) > OcrParams::OCV_SIZE - 1) {
        return false;
    }
    takeExpectedString(text);
    return true;
}

// --- Run ---

int OcrTool::HasTimedOut()
{
    if (m_params->timeLimit == 0) {
        m_timedOut = false;
        return 1;
    }
    const uint64_t now = m_timer.running ? Timer::getCurrentTick() : m_timer.stop;
    const uint64_t elapsed = now - m_timer.start;
    const auto milliseconds =
        static_cast<int64_t>(static_cast<double>(elapsed) / static_cast<double>(sysTimerClkFreq) * 1000.0);
    m_timedOut = milliseconds >= m_params->timeLimit;
    return m_timedOut ? 0 : 1;
}

void OcrTool::ResetResults()
{
    OcrResults& r = *m_results;
    std::memset(r.ocrString, 0, OcrResults::TEXT_SIZE - 1);
    r.stringLength = 0;
    r.charData.clear();
    r.success = 0;
    r.executionTime = 0.0f;
    r.ocvSuccess = 0;
    r.status = StatusReport(TT_OCR, STATREP_OK, OCR_STATUS_EXECUTED);
    r.roi.initialize(FloatCartesianPoint(0.0f, 0.0f), FloatCartesianPoint(0.0f, 0.0f), 0.0f);
    if (r.ocvConfigured == 0) {
        r.untrainedCharacter = 0;
    }
}

void OcrTool::UpdateStats() { updateExecutionStats(*m_stats, m_statsValid, m_results->executionTime); }

int OcrTool::Execute(const TY_TRANS_ROT_DATA* transRot)
{
    if (!m_initialised) {
        m_results->success = 0;
        if (m_results->status.GetGenericCode() == STATREP_OK) {
            setStatus(STATREP_NOT_INITIALIZED, OCR_STATUS_EXECUTED);
            conPrintf("OcrTool::RunTool() ERROR - tool not initialized\n");
        }
        return 0;
    }
    ResetResults();
    if (m_params->ocvEnabled == 1 && m_results->untrainedCharacter != 0) {
        setStatus(STATREP_OK, OCR_STATUS_UNTRAINED_CHARACTER);
    }
    StartTiming();
    m_timedOut = false;

    int32_t ulx = 0, uly = 0, lrx = 0, lry = 0;
    regionCorners(ulx, uly, lrx, lry);
    const int32_t width = (lrx > ulx ? lrx - ulx : ulx - lrx) + 1;
    const int32_t height = (lry > uly ? lry - uly : uly - lry) + 1;
    const PointTransform transform = MakePointTransform(transRot != nullptr ? *transRot : IDENTITY_TRANS_ROT);

    int32_t fovWidth = 0;
    int32_t fovHeight = 0;
    RectangularROI grid(FloatCartesianPoint(static_cast<float>(m_gridBox.left), static_cast<float>(m_gridBox.top)),
                        FloatCartesianPoint(static_cast<float>(m_gridBox.right), static_cast<float>(m_gridBox.bottom)));
    grid.applyTransform(transform);
    if (!currentFov(fovWidth, fovHeight) || !grid.fitsWithinFOV(0, fovWidth - 1, 0, fovHeight - 1)) {
        conPrintf("OcrTool::RunTool() ERROR - outside of the FOV\n");
        setStatus(STATREP_ROI_OUT_OF_FOV, OCR_STATUS_EXECUTED);
        m_results->success = 0;
        return 0;
    }

    m_sampleBuffer = ToolImagePool::getAlignedImageBuffer(32, sampleBufferSize(width, height));
    if (m_sampleBuffer == nullptr) {
        // Never sample without the buffer: the run fails instead.
        conPrintf("OcrTool::RunTool() ERROR - Unable to get an image buffer \n");
        setStatus(STATREP_TOOL_FAILED, OCR_STATUS_EXECUTED);
        m_results->success = 0;
        return 0;
    }
    RectangularROI region = regionRectangle();
    m_timer.start = Timer::getCurrentTick();
    m_timer.stop = m_timer.start;
    m_timer.running = true;
    region.applyTransform(transform);
    m_results->roi.initialize(region.getUpperLeftCorner(), region.getLowerRightCorner(), region.getRotation());

    const int success = sampleAndRead(region, transform, static_cast<unsigned char*>(m_sampleBuffer), width, height);
    m_timer.running = false;
    ToolImagePool::returnImageBuffer(m_sampleBuffer);
    m_sampleBuffer = nullptr;
    return success;
}

}  // namespace lmsx
