// The capture: building the record in the Tcl task, sending it in the
// capture task.
#include "bindings/CaptureLogControl.h"

#include <cstring>

#include "acquisition/CamTask.h"
#include "acquisition/Decimator.h"
#include "inspection/CaptureTask.h"
#include "inspection/InspImgPool.h"
#include "inspection/InspMgrTask.h"
#include "inspection/InspectionScript.h"
#include "messaging/CMF_Command_VAR.h"
#include "runtime/portstead/MutexHold.h"

namespace lmsx {

namespace {

// Builds one capture record in the Tcl task and hands it to the capture task, whose callback
// writes it into the script model, sends it and frees it. The class mutex guards the record
// pointer and the script state, while the pending record itself keeps a second capture out during
// the sending. Each capture therefore goes through completeRecord, putQueue and callback in that
// order. One command object, allocated once, is posted for each of them.
constexpr uint32_t kCaptureId = 1176;
constexpr uint32_t kProductSelectedId = 1300;

const LogControl::SendProfile kCaptureProfile{"CaptureLogControl", 1188, 1189, 1190, true,
                                              "No enough space for serializing tcl.\n", 8};

}  // namespace

CaptureLogControl* CaptureLogControl::m_instance_ptr = nullptr;

CaptureLogControl* CaptureLogControl::Instance()
{
    MutexHold hold(m_sync_logcontrol_singleton);
    if (m_instance_ptr == nullptr) {
        m_instance_ptr = new CaptureLogControl();
    }
    return m_instance_ptr;
}

CaptureLogControl::CaptureLogControl()
    : m_capture_task(CaptureTask::Instance()), m_capture_command(std::make_unique<CMF_Command_VAR>(kCaptureId))
{
    // The task keeps a raw pointer to this object, which is why the destructor takes the callback
    // back.
    m_capture_task->set_callback_method(&CaptureLogControl::process_log_callback, this);
}

CaptureLogControl::~CaptureLogControl() { m_capture_task->clear_callback_method(); }

int CaptureLogControl::process_log(Tcl_Interp* interp, Tcl_HashTable* table, bool withImage,
                                   InspectionScript* script, int)
{
    // Held while the record is completed, so that a callback cannot send it
    // half built; busy in the capture task: no capture this time.
    if (semTake(m_sync_logcontrol_singleton, NO_WAIT) != OK) {
        return -1;
    }
    const int built = completeRecord(interp, table, withImage, script);
    semGive(m_sync_logcontrol_singleton);
    return built;
}

int CaptureLogControl::completeRecord(Tcl_Interp* interp, Tcl_HashTable* table, bool withImage,
                                      InspectionScript* script)
{
    // The base class creates the record in m_current_data; when it refuses, nothing is decimated
    // or posted.
    if (LogControl::process_log(interp, table, withImage, script) != 0) {
        return -1;
    }
    if (withImage) {
        // Started early so that it can proceed while the fields below are filled in; copyImage
        // waits for its end.
        m_cam_task->start_decimation(-1);
    }
    bool changed = false;
    m_insp_mgr_task->same_slot_prod_change(changed);
    m_current_data->same_slot_prod_change = changed ? 1 : 0;
    // Cleared first because copyImage sets it on success alone. Without pixels or a buffer the
    // record is still posted, as a capture without an image.
    m_has_image = false;
    // Read here, not in the capture task: the end of an inspection holds the
    // inspection manager's mutex while it waits for that task.
    bool withExtData = false;
    m_insp_mgr_task->get_capture_ext_data_enable(withExtData);
    m_with_annotations = withImage && withExtData;
    if (withImage) {
        copyImage(*m_current_data);
    }
    if (m_capture_task->putQueue(m_capture_command.get()) != 0) {
        // Never sent: a record left pending would refuse every later capture.
        m_current_data.reset();
        return -1;
    }
    return 0;
}

void CaptureLogControl::copyImage(InspectionData& record)
{
    // The decimation has to be finished before its level and pixels are read.
    m_cam_task->finish_decimation(-1);
    m_cam_task->get_decimation_level(record.decimation_level);
    uint32_t width = 0;
    uint32_t height = 0;
    const unsigned char* pixels = Decimator::getNativeInstance()->getDecimatedImage(record.decimation_level, width, height);
    if (pixels == nullptr) {
        return;
    }
    uint8_t* buffer = InspImgPool::getInstance()->getFullFOVBuffer();
    if (buffer == nullptr) {
        return;
    }
    // One byte per pixel. The cast makes the product a size_t rather than a 32-bit number.
    std::memcpy(buffer, pixels, static_cast<size_t>(width) * height);
    record.image = buffer;
    record.image_width = width;
    record.image_height = height;
    m_has_image = true;
}

int CaptureLogControl::force_to_complete()
{
    // Waits before taking the class mutex: the callback needs that mutex to finish, so holding it
    // here would keep the task from running ahead.
    letTaskRunAhead(m_capture_task, kCaptureId);
    MutexHold hold(m_sync_logcontrol_singleton);
    reset_inspection_number();
    return 0;
}

int CaptureLogControl::process_log_callback(void* object, CMF_Command_VAR* command)
{
    // The object is the this pointer given at registration.
    auto* control = static_cast<CaptureLogControl*>(object);
    if (control == nullptr || command == nullptr) {
        return -1;
    }
    return control->callback(*command);
}

int CaptureLogControl::callback(CMF_Command_VAR& command)
{
    // A marker is answered without touching the pending record.
    if (answerMarker(&command)) {
        return 0;
    }
    {
        MutexHold hold(m_sync_logcontrol_singleton);
        // A product selection leaves a pending record in place; it is sent by its own command.
        if (command.messageType == kProductSelectedId) {
            reset_inspection_number();
            return 0;
        }
        if (m_current_data == nullptr) {
            return -1;
        }
        update_inspection_script(m_current_data->inspection_number);
    }
    // The mutex is free from here, so a slow transfer does not hold it. The record stays set until
    // the end, which makes process_log refuse a new one meanwhile.
    tagRECT fov;
    int32_t annotations = writeBack(*m_current_data, m_inspection_script, fov);
    if (!m_with_annotations) {
        // writeBack is still needed for the model and the field of view; just its annotation count
        // is dropped.
        annotations = 0;
    }
    sendSequence(kCaptureProfile, *m_current_data, m_has_image, fov, m_inspection_script, annotations);
    m_has_image = false;
    MutexHold hold(m_sync_logcontrol_singleton);
    // Opens the slot for the next capture; done under the mutex because process_log uses the
    // pointer from the Tcl task.
    m_current_data.reset();
    return 0;
}

}  // namespace lmsx
