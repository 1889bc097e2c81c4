// The OCR/OCV tool's read: sampling the moved rectangle, the engine's read
// under the time limit, the per-position data and the verification.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "hal/CamHal.h"
#include "tools/inspection/ActiveImageSource.h"
#include "tools/ocr/OcrTool.h"
#include "vision/ImageProcessing/ImageResampling.h"
#include "vision/Utility/Timer.h"
#include "vxworks/console.h"

namespace lmsx {

int OcrTool::sampleAndRead(const RectangularROI& region, const PointTransform& transform, unsigned char* pixels,
                           int32_t width, int32_t height)
{
    OcrResults& r = *m_results;
    // One view of the buffer per sampling path.
    Image<unsigned char> hwImage(width, height, pixels, false);
    Image<unsigned char> swImage(width, height, pixels, false);
    bool sampled = false;
    if (m_hwAssist) {
        sampled = m_hal->RunLineToolHwAssist(m_hwGridAddress, static_cast<uint32_t>(m_hwGridWords), transform,
                                             hwImage) == 0;
        if (!sampled) {
            conPrintf("OcrTool::RunTool() ERROR - Line Tool HW assist failed \n");
        }
    } else {
        ActiveImageSource* source = ActiveImageSource::current();
        const Image<unsigned char>* gray = source != nullptr ? source->getGrayImage() : nullptr;
        if (gray == nullptr) {
            conPrintf("OcrTool::RunTool() ERROR - Unable to get current image \n");
        } else {
            sampled = sampleFromGrid(*gray, region, swImage, !m_uprightRows, m_mirroredColumns,
                                     m_params->deslantAngle) == 0;
            if (!sampled) {
                conPrintf("OcrTool::RunTool() ERROR - Line Tool Sw assist failed\n");
            }
        }
    }
    if (!sampled) {
        setStatus(STATREP_TOOL_FAILED, OCR_STATUS_EXECUTED);
        r.success = 0;
        return 0;
    }

    m_reader->SetIWidth(width);
    const bool fixed = m_params->thresholding == OCR_THRESHOLDING_FIXED;
    const int lo = fixed ? m_params->lowThresholdValue : 0;
    const int hi = fixed ? m_params->highThresholdValue : 255;
    const _srect whole{0, width - 1, height - 1, 0};
    r.stringLength = m_reader->Read_Segmented(pixels, whole, lo, hi, r.ocrString, m_params->maximumHorizontalGap, -1,
                                              255);
    const bool misread = m_params->ocvEnabled == 1 && m_fielded && !m_timedOut && showMisreads(pixels);
    m_timer.stop = Timer::getCurrentTick();
    m_timer.running = false;
    r.executionTime = static_cast<float>(ComputeExecutionTime()) / 10.0f;

    if (m_timedOut) {
        // A partial read is no result: the tools that use this one must not take it.
        m_timedOut = false;
        setStatus(STATREP_TIMEOUT, OCR_STATUS_EXECUTED);
        r.success = 0;
        return 0;
    }

    for (int i = 0; i < r.stringLength && i < OcrResults::TEXT_SIZE - 1; ++i) {
        int32_t inkLo = 0;
        int32_t inkHi = 0;
        int32_t length = 0;
        _srect box;
        m_reader->OcrStats(i, &inkLo, &inkHi, &box, &length);
        OcrCharData data;
        data.character = r.ocrString[i];
        data.lo = inkLo;
        data.hi = inkHi;
        data.left = box.left;
        data.right = box.right;
        data.bottom = box.bottom;
        data.top = box.top;
        data.score = m_reader->CharScore(i) / 10;
        r.charData.push_back(data);
    }
    r.success = 1;

    if (m_params->ocvEnabled == 1) {
        if (!m_fielded) {
            conPrintf("OcrTool::RunTool() ERROR - OCV fielding failed\n");
            setStatus(STATREP_TOOL_FAILED, OCR_STATUS_FIELDING_FAILED);
            r.success = 0;
        } else if (!misread && std::strcmp(r.ocrString, m_params->ocvString) == 0) {
            r.ocvSuccess = 1;
        } else {
            // What was read beyond the expected length is marked as unmatched.
            for (size_t i = std::strlen(m_params->ocvString); r.ocrString[i] != '\0'; ++i) {
                r.ocrString[i] = OcrResults::SUBSTITUTION;
            }
        }
    }
    return r.success;
}

bool OcrTool::showMisreads(const unsigned char* pixels)
{
    OcrResults& r = *m_results;
    const int fieldedPositions = static_cast<int>(std::strlen(m_params->ocvString));
    const size_t readLength = std::strlen(r.ocrString);
    std::string shown;
    size_t offset = 0;
    bool misread = false;
    for (int i = 0; i < r.stringLength; ++i) {
        int32_t inkLo = 0;
        int32_t inkHi = 0;
        int32_t length = 0;
        _srect box;
        m_reader->OcrStats(i, &inkLo, &inkHi, &box, &length);
        const size_t taken = std::min(static_cast<size_t>(std::max(length, 0)), readLength - offset);
        const std::string_view read(r.ocrString + offset, taken);
        offset += taken;
        if (i < fieldedPositions) {
            if (m_reader->CheckTime() == 0) {
                return false;
            }
            // The filter let only the expected character match; a better
            // match outside it means the print holds another character.
            const VessaOcr::FieldRival rival = m_reader->RivalBeyondField(pixels, i);
            if (rival.rivalScore > rival.allowedScore) {
                shown += rival.rivalText;
                misread = true;
                continue;
            }
        }
        shown += read;
    }
    if (misread) {
        copyBounded(r.ocrString, OcrResults::TEXT_SIZE, shown.c_str());
    }
    return misread;
}

}  // namespace lmsx
