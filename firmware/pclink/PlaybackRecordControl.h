#pragma once
// Playback and record mode of the PC link. In playback the sensor inspects
// images the PC uploads, with its outputs disabled; in record it sends the
// images of the inspections its filter selects. Handlers of the dispatcher's
// task.
#include <cstdint>

#include "pclink/PcRowSupport.h"

namespace lmsx {

// Which inspections record mode sends (the message ids 1269-1275 less 1269).
enum TY_BMP_RECORD_INSP_RESULT : int32_t {
    BMP_RECORD_PASS = 0,
    BMP_RECORD_FAIL = 1,
    BMP_RECORD_DONT_CARE = 2,
    BMP_RECORD_REMOTE_TEACH = 3,
    BMP_RECORD_REMOTE_TEACH_PASS = 4,
    BMP_RECORD_REMOTE_TEACH_FAIL = 5,
    BMP_RECORD_NONE = 6,
};

namespace pclink {

// On (1253): the link's status on, the camera on trigger mode 3, reply 1254,
// then every output disabled. Off (from the trigger-type setter, which
// answers itself): the link's status off, and the outputs enabled again when
// the camera task still reads playback.
void setBMP_Mode_Active(CommsMgr& comms, bool on);
// On (1259): the camera task records; reply 1261. Off does nothing.
void setBMP_Record_Mode_Active(CommsMgr& comms, bool on);
// Selects the record filter (a value outside the enumeration: don't care).
// No reply.
void setBMP_Record_Mode_Filter(CommsMgr& comms, TY_BMP_RECORD_INSP_RESULT filter);

}  // namespace pclink
}  // namespace lmsx
