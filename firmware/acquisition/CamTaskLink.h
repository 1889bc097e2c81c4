#pragma once
// CamTaskLink: what the timer queue and the trigger task read and write of the
// camera task. The camera task registers itself with Register() when it is
// built and unregisters before it goes; until then both see no camera task
// (Current() is null) and treat it as not waiting for a trigger.
#include <cstdint>

namespace lmsx {

class CMF_Command_VAR;

class CamTaskLink {
public:
    virtual ~CamTaskLink() = default;

    static CamTaskLink* Current();
    static void Register(CamTaskLink* link);

    // The state mutex under which every trigger decision runs (recursive).
    virtual void takeStateMutex() = 0;
    virtual void giveStateMutex() = 0;

    // Time stamp of the trigger of the current image (time-base counts).
    virtual uint32_t get_trigger_timestamp() = 0;
    virtual void set_trigger_timestamp(uint32_t stamp) = 0;
    virtual void set_trigger_error_timestamp(uint32_t stamp) = 0;
    // Armed and waiting for a trigger.
    virtual bool get_waiting_for_trigger() = 0;
    virtual void set_waiting_for_trigger(bool waiting) = 0;
    virtual void set_capturing(bool capturing) = 0;
    virtual bool get_fail_hold() = 0;
    // 1 hardware trigger, 2 periodic software trigger (others: no trigger input).
    virtual int32_t get_trigger_mode() = 0;
    // 1 while the camera plays back bitmaps from the PC.
    virtual int32_t get_bitmap_mode() = 0;
    // Strobe function: 2 at the capture, 3 at the trigger (others: none).
    virtual int32_t get_external_strobe() = 0;
    // Microseconds.
    virtual uint32_t get_desired_exposure_time() = 0;
    // The camera task's member command 1164 (strobe pulse) for the timer queue.
    virtual CMF_Command_VAR* strobePulseCommand() = 0;
};

}  // namespace lmsx
