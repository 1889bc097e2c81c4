#pragma once
// IdleCalc: the low-priority task that runs what the PC's user interface
// asks for while the sensor is idle: the focus number, the back-illumination
// level, the brightness search (gain and exposure) and the automatic white
// balance; and, on the timer queue's schedule, the hourly uptime and the
// error-log saves. The searches drive the camera task with messages and
// snap one image at a time; their progress is shared through SysStat (the
// current idle calculation, the idle flag, the auto-exposure state).
//
// Focus crosshairs: a vertical line through the middle of the focus region
// and a horizontal one across it, each a segment-span region clipped to the
// 640 x 480 image, handed to ImgMove as the focus runs; getFocusResult
// evaluates what the extraction of those runs left in the video buffers.
#include <cstdint>
#include <memory>

#include "hal/Imager.h"
#include "messaging/CMF_Command_VAR.h"
#include "messaging/TagRect.h"
#include "runtime/rootwork/BaseTask.h"
#include "vxworks/semLib.h"

namespace lmsx {

class AutoExposure;
class CamHal;
class CamTask;
class Focus;
class ImgMove;
class LightLevel_Alg_Params;
class RasterBLOCK;
class RasterFRAME;
class SegSpanREGION;
class SysStat;
class SystemError;
class SystemUptime;

class IdleCalc : public BaseTask {
public:
    // Current idle calculations (SysStat).
    static constexpr uint16_t kCalcNone = 0;
    static constexpr uint16_t kCalcFocus = 1006;
    static constexpr uint16_t kCalcBrightness = 1013;

    IdleCalc();
    ~IdleCalc() override;

    // Never waits: a full queue drops the command (nonzero).
    int putQueue(CMF_Command_VAR* command) override;
    // Spawns "IdleCalc" (priority 95), which gives `startup` once it runs.
    bool Initialize(SEM_ID startup) override;
    static int MainWrapper(intptr_t self, intptr_t startup);
    void Shutdown() {}

    // Handles m_command; true when the command is to be freed.
    bool processOneMessage();
    // Brightness search with a pixel pattern (grey or Bayer); blocks for
    // every image of the search.
    void startBrigtness(ImagePattern pattern);
    // White balance over a rectangle of the field of view; blocks likewise.
    // Message 1284 refuses, with a console line, a rectangle that does not
    // lie wholly in the current field of view.
    void startAutoWhiteBalance(tagRECT& rect);
    // The exposure search of the white balance; true on success. The
    // rectangle is clipped to the field of view (a clipped run fails); one
    // that then holds no pixel fails at once, without a search.
    bool runWhiteBalance(tagRECT& rect);
    void getBrightnessResult();
    void getBackIllResult();
    void setBackIllRoi();
    void sendExpMessage(int exposure);
    // The focusing algorithm over the video buffers' focus row and column,
    // at most the focus region's width of the row and its height of the
    // column; an index above 100 counts as 0. Records it with the processing
    // frame number, stores it in SysStat and sets the focus LED frequency to
    // it. Nothing while either buffer is missing.
    void getFocusResult();
    // The focus region from a message's four unsigned 16-bit values (left,
    // top, right, bottom). Switches run focus off; all zeros stop there.
    // Otherwise the region is stored in SysStat and here, the crosshairs are
    // rebuilt and handed to ImgMove, and run focus goes on. A message without
    // the values or with an invalid rectangle is refused (console line); a
    // region whose crosshairs give ImgMove no runs leaves run focus off.
    // Builds segment regions, whose scratch is shared: one caller at a time,
    // serialised with this task.
    void setFocusRoi(CMF_Command_VAR* message);
    // The processing frame number of the last focus result, -1 before one.
    int32_t getLastFocusFrame() const { return m_lastFocusFrame; }

private:
    void TaskMain(SEM_ID startup);
    void sendValue(uint32_t id, uint16_t tag, uint32_t value);
    void sendCommand(CMF_Command_VAR* command);
    // Posts the snap and waits for its image; true when it failed.
    bool snap();
    // Focus when a GUI is connected, else none.
    void endSearch();
    void backIllumination();
    // The crosshairs of the focus region and their segment regions, handed
    // to ImgMove; true when it took them.
    bool setUpCrosshairs();

    SystemError* m_systemError;
    SystemUptime* m_uptime;
    SysStat* m_sysStat;
    CamHal* m_hal;
    Focus* m_focus;
    AutoExposure* m_autoExposure;
    CamTask* m_camTask;
    ImgMove* m_imgMove;
    int32_t m_lastFocusFrame = -1;
    tagRECT m_focusRegion;
    int32_t m_focusHeight = 0;
    int32_t m_focusWidth = 0;
    std::unique_ptr<SegSpanREGION> m_verticalRegion;
    std::unique_ptr<SegSpanREGION> m_horizontalRegion;
    CMF_Command_VAR* m_command;
    // The snap of every search image; kept, never freed by the camera task.
    CMF_Command_VAR m_snap;
};

}  // namespace lmsx
