#pragma once
// LogControl: what the inspection log and the capture share. At the end of
// an iteration (Tcl task) it builds the logged-inspection record from the
// running script's tools, one snapshot per tool; it keeps the script model
// of the last inspection number it was asked for; and it sends one logged
// or captured iteration to the PC over the image channel (comm port SIP1)
// as one sequence under the port's lock:
//   image (pixels after the frame) or "no image", script (bytes after the
//   frame), annotation count, each annotation (bytes after the frame), end.
//
// Locks, in this order wherever several are taken: the class mutex
// m_sync_logcontrol_singleton (guards the pending record m_current_data and
// the creation of both controls), the inspection log's queue mutex, then
// the image channel's port lock. None of the control's mutexes is held
// while an iteration is sent.
#include <tcl.h>

#include <cstdint>
#include <memory>

#include "inspection/InspectionData.h"
#include "messaging/TagRect.h"
#include "vxworks/semLib.h"

namespace lmsx {

class BaseTask;
class CMF_Command_VAR;
class CamHal;
class CamTask;
class CommPortProxy;
class FileOps;
class InspMgrTask;
class InspectionScript;

class LogControl {
public:
    // Recursive, priority-queued, deletion- and inversion-safe.
    static SEM_ID m_sync_logcontrol_singleton;

    // Fetches (creating) the file operations, inspection manager, camera
    // task and camera facade singletons.
    LogControl();
    // Frees the pending record and the script model (the controls live for
    // the whole run; tests delete them).
    virtual ~LogControl();
    LogControl(const LogControl&) = delete;
    LogControl& operator=(const LogControl&) = delete;

    // Tcl task. Builds m_current_data from the script's tools in script
    // order (a tool without a shim in the table is left out). -1, nothing
    // touched, when another task holds the class mutex or a record is still
    // pending; else 0. The flag is the subclasses'.
    virtual int process_log(Tcl_Interp* interp, Tcl_HashTable* table, bool flag, InspectionScript* script);
    // 0; the subclasses let their task finish its queued work.
    virtual int force_to_complete();
    // Makes m_inspection_script the stored script of that inspection,
    // loading it only when the number differs from the one held.
    virtual void update_inspection_script(int32_t inspection);
    // The next update_inspection_script loads from storage again.
    virtual void reset_inspection_number();

    // Sends annotation `index` of a record (message 1319, then its bytes) on
    // m_port_proxy, whose port lock the caller holds. A failed frame skips
    // the bytes; failures are printed, never raised.
    void send_annotation(int32_t index, const InspectionData& record, const char* name, const char* bytes,
                         int32_t length);

    // How a subclass's sequence differs.
    struct SendProfile {
        const char* owner;         // console prefix
        uint32_t imageId;          // image and its pixels
        uint32_t noImageId;        // bare header when there is no image
        uint32_t scriptId;         // event announcing the script bytes
        bool productChangeWord;    // the event's y position carries same_slot_prod_change
        const char* noScriptLine;  // printed when the script cannot be serialised
        int endSendNumber;         // the send number printed for a failed end mark
    };

protected:

    // Writes every element's snapshot into the script model (when there is
    // one) with the writer of its kind. Returns the number of annotations
    // the elements hold; fov becomes the last camera element's field of
    // view (zeros without one).
    static int32_t writeBack(const InspectionData& record, InspectionScript* script, tagRECT& fov);
    // The whole sequence of one record on SIP1, under taskSafe and the
    // port's lock; withImage sends the record's pixels. A failure of the
    // image, script or count step ends the sequence there.
    void sendSequence(const SendProfile& profile, const InspectionData& record, bool withImage,
                      const tagRECT& fov, InspectionScript* script, int32_t annotations);

    // Posts the control's marker command (a work item of that id, never
    // deleted by the task) to the task and waits, bounded, until the task's
    // callback has reached it: whatever was queued before has been handled.
    // False when the marker could not be posted or the wait ran out.
    bool letTaskRunAhead(BaseTask* task, uint32_t markerId);
    // A new script model of that stored inspection (empty when it cannot
    // be read), now the one m_inspection_number names.
    InspectionScript* loadStoredScript(int32_t inspection);
    // In the callback: true (and the waiter released) for the marker.
    bool answerMarker(const CMF_Command_VAR* command);

    std::unique_ptr<InspectionData> m_current_data;
    InspectionScript* m_inspection_script = nullptr;
    CommPortProxy* m_port_proxy = nullptr;
    int32_t m_inspection_number = -1;
    FileOps* m_file_ops;
    InspMgrTask* m_insp_mgr_task;
    CamTask* m_cam_task;
    CamHal* m_cam_hal;

private:
    // The steps of sendSequence; each answers whether its frame went out.
    bool sendImage(const SendProfile& profile, const InspectionData& record, bool withImage, const tagRECT& fov);
    bool sendScript(const SendProfile& profile, const InspectionData& record, InspectionScript* script);
    bool sendCount(const SendProfile& profile, uint32_t id, uint32_t count, int sendNumber);
    void sendAnnotations(const InspectionData& record);
    // Sends a marshalled frame and frees it; a null frame (no memory, or no
    // message from the pool) counts as a failed send. Prints the failure.
    bool sendFrame(const SendProfile& profile, uint8_t* frame, uint32_t size, int sendNumber);
    bool sendRaw(const char* owner, const void* bytes, uint32_t size, int sendNumber);

    std::unique_ptr<CMF_Command_VAR> m_marker;
    SEM_ID m_marker_sem;
};

}  // namespace lmsx
