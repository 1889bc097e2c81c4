// The log controls' common part: building the record, the script model and
// the image-channel sequence.
#include "bindings/LogControl.h"

#include <array>
#include <cstring>

#include "acquisition/CamTask.h"
#include "acquisition/FileOps.h"
#include "bindings/Shim.h"
#include "bindings/ToolPackage.h"
#include "hal/CamHal.h"
#include "inspection/InspMgrTask.h"
#include "inspection/InspectionScript.h"
#include "messaging/CMF_2DVideo.h"
#include "messaging/CMF_Annotation.h"
#include "messaging/CMF_Command_VAR.h"
#include "messaging/CMF_Event.h"
#include "runtime/portstead/CommPortHandler.h"
#include "runtime/portstead/CommPortProxy.h"
#include "script/TclValueTexts.h"
#include "tools/inspection/BeadTool.h"
#include "tools/inspection/ProfileTool.h"
#include "vxworks/console.h"
#include "runtime/rootwork/BaseTask.h"
#include "vxworks/taskLib.h"
#include "vxworks/tickLib.h"

namespace lmsx {

namespace {

// Turns one iteration's tool results into a record and plays such a record out over the image
// channel. process_log builds the record under the class mutex and parks it in m_current_data,
// which has to be emptied before another can be built. update_inspection_script supplies the
// script model, writeBack copies the snapshots into it and counts the annotations, and
// sendSequence transmits image, script and annotations through m_port_proxy, which is set only
// while that call runs. Separately, a reusable marker command lets a caller wait until a task has
// worked through its queue up to that point.
constexpr uint32_t kAnnotationEvent = 1319;
constexpr uint32_t kAnnotationCountId = 1318;
constexpr uint32_t kEndMarkId = 1320;
// How long the end of an inspection waits for a log or capture task: the
// task's own sends are bounded by the port's watchdog, not by this.
constexpr int kRunAheadSeconds = 2;

// An array variant of 32-bit words over the caller's storage.
template <size_t N>
CMF_Variant wordsVariant(std::array<uint32_t, N>& words)
{
    CMF_Variant variant;
    variant.tag = VT_ARRAY_UI4;
    variant.count = static_cast<int32_t>(N);
    // The variant borrows the array instead of copying it here, so the words must stay alive until
    // the message has been marshalled.
    variant.value.u32s = words.data();
    return variant;
}

// A byte array that announces `count` bytes the sender writes after the frame.
CMF_Variant placeholder(uint32_t count)
{
    CMF_Variant variant;
    variant.tag = VT_ARRAY_UI1;
    // Only the count is filled in, with no data pointer. The caller must follow the frame with
    // exactly this many bytes, or the announced length and the stream no longer agree.
    variant.count = static_cast<int32_t>(count);
    return variant;
}

// The annotation an element of a logged record holds: the bytes and their
// count; false for other kinds and for results without one.
bool annotationOf(const TY_TOOL_DATA& element, const char*& bytes, uint32_t& size)
{
    // On false both outputs are left untouched, so callers initialise them. On true the bytes
    // still belong to the snapshot block and may be used only while the record lives.
    const ToolDataBlock* block = element.snapshot.block;
    if (block == nullptr) {
        return false;
    }
    if (element.type == TT_BEAD) {
        const auto* results = block->results<BeadToolResults>();
        if (results != nullptr && results->annotationOwned == 1 && results->annotationBuffer != nullptr) {
            bytes = results->annotationBuffer;
            size = results->annotationSize;
            return true;
        }
    } else if (element.type == TT_PROFILE_CIRCLE || element.type == TT_PROFILE_LINE) {
        const auto* results = block->results<ProfileToolResults>();
        if (results != nullptr && results->annotationValid == 1 && results->annotationBuffer != nullptr) {
            bytes = results->annotationBuffer;
            size = results->annotationSize;
            return true;
        }
    }
    return false;
}

// Marshals a message of the pool (null when the pool was empty) under its
// wire type and returns it to the pool; the frame (delete[] it) or null.
template <class Message>
uint8_t* marshalPooled(Message* message, uint32_t type, uint32_t& size)
{
    uint8_t* frame = nullptr;
    size = 0;
    if (message != nullptr) {
        // Size and frame are both taken before the message is deleted below; the frame is a
        // separate allocation that outlives it.
        message->messageType = type;
        size = message->getMarshalSize();
        frame = message->toNet();
    }
    delete message;
    return frame;
}

}  // namespace

// In VxWorks SEM_INVERSION_SAFE is valid only together with SEM_Q_PRIORITY, so these two options
// have to be changed together.
SEM_ID LogControl::m_sync_logcontrol_singleton =
    semMCreate(SEM_Q_PRIORITY | SEM_DELETE_SAFE | SEM_INVERSION_SAFE);

// The marker semaphore starts empty, so the first wait in letTaskRunAhead blocks until
// answerMarker gives it.
LogControl::LogControl()
    : m_file_ops(FileOps::Instance()),
      m_insp_mgr_task(InspMgrTask::Instance()),
      m_cam_task(CamTask::Instance()),
      m_cam_hal(CamHal::Instance()),
      m_marker_sem(semBCreate(SEM_Q_FIFO, SEM_EMPTY))
{
}

LogControl::~LogControl()
{
    // Only tests delete a control; on the sensor they live for the whole run.
    delete m_inspection_script;
    semDelete(m_marker_sem);
}

bool LogControl::letTaskRunAhead(BaseTask* task, uint32_t markerId)
{
    if (task == nullptr) {
        return false;
    }
    // One marker is created on the first call and reused, so the id passed then is the one it
    // keeps; a different markerId in a later call has no effect.
    if (m_marker == nullptr) {
        m_marker = std::make_unique<CMF_Command_VAR>(markerId);
    }
    // A marker that an earlier wait gave up on may have been answered since.
    semTake(m_marker_sem, NO_WAIT);
    // Posting comes after the semaphore was drained: a task of higher priority may answer at once,
    // and draining afterwards would swallow that answer and let the wait run out.
    if (task->putQueue(m_marker.get()) != 0) {
        return false;
    }
    // The timeout is in ticks: at a clock rate of 60 per second, 2 seconds become 120 ticks.
    return semTake(m_marker_sem, kRunAheadSeconds * sysClkRateGet()) == OK;
}

bool LogControl::answerMarker(const CMF_Command_VAR* command)
{
    // The marker is recognised by its address, not by its id. The null test is needed because
    // m_marker is itself null until the first letTaskRunAhead, and a null command would then
    // compare equal.
    if (command == nullptr || command != m_marker.get()) {
        return false;
    }
    semGive(m_marker_sem);
    return true;
}

int LogControl::process_log(Tcl_Interp* interp, Tcl_HashTable* table, bool, InspectionScript* script)
{
    // NO_WAIT keeps the end of an iteration from blocking on a sender or another builder. The
    // caller sees the same -1 for a busy mutex as for a pending record.
    if (semTake(m_sync_logcontrol_singleton, NO_WAIT) != OK) {
        return -1;
    }
    if (m_current_data != nullptr) {
        semGive(m_sync_logcontrol_singleton);
        return -1;
    }
    auto record = std::make_unique<InspectionData>();
    int inspection = -1;
    m_insp_mgr_task->get_current_inspection(inspection);
    record->inspection_number = inspection;
    m_cam_task->get_frame_number(record->frame_number);
    m_insp_mgr_task->get_inspection_mode(record->inspection_mode);

    const ToolDefList* defs = nullptr;
    if (script != nullptr) {
        script->GetToolDefs(&defs);
    }
    // A null script, or one that yields no definitions, gives a record with an empty tool list,
    // and that record is still made pending.
    for (size_t i = 0; defs != nullptr && i < defs->size(); ++i) {
        const Tooldef& def = (*defs)[i];
        Shim* shim = GetShimPtr(table, interp, def.name);
        if (shim == nullptr) {
            continue;
        }
        // The element starts with a null block and the snapshot call's return value is not looked
        // at, which is why writeBack and annotationOf test the block before using it.
        auto element = std::make_unique<TY_TOOL_DATA>(def.name, def.type, nullptr);
        shim->take_tool_snapshot(&element->snapshot);
        record->tool_data.push_back(std::move(element));
    }
    // The record is published only once it is complete, still under the mutex, so nobody holding
    // the mutex can find a half-filled one.
    m_current_data = std::move(record);
    semGive(m_sync_logcontrol_singleton);
    return 0;
}

int LogControl::force_to_complete() { return 0; }

void LogControl::update_inspection_script(int32_t inspection)
{
    if (inspection == m_inspection_number) {
        return;
    }
    // The old model is freed first, so pointers taken from it do not survive a change of
    // inspection. With number 4 held, asking for 4 keeps the model and asking for 5 replaces it.
    delete m_inspection_script;
    m_inspection_script = loadStoredScript(inspection);
}

InspectionScript* LogControl::loadStoredScript(int32_t inspection)
{
    m_inspection_number = inspection;
    char name[FileOps::kNameSize] = {};
    // A negative number skips the lookup, since the cast would turn -1 into 4294967295; the name
    // then stays zeroed. The new model belongs to the caller, as m_inspection_script is not
    // assigned here.
    if (inspection >= 0) {
        m_file_ops->getInspectionName(static_cast<uint32_t>(inspection), name);
    }
    auto* script = new InspectionScript(name);
    script->InitFromInspectionContainer();
    return script;
}

// The old model is not freed here; it stays usable until the next update with another number
// deletes it.
void LogControl::reset_inspection_number() { m_inspection_number = -1; }

int32_t LogControl::writeBack(const InspectionData& record, InspectionScript* script, tagRECT& fov)
{
    fov = tagRECT{};
    int32_t annotations = 0;
    for (const std::unique_ptr<TY_TOOL_DATA>& element : record.tool_data) {
        const ToolDataBlock* block = element->snapshot.block;
        // A camera element contributes only its field of view: it is neither written into the
        // script nor examined for an annotation. With several cameras, a later one that has
        // results overwrites the earlier.
        if (element->type == TT_CAMERA) {
            if (block != nullptr && block->results<tagRECT>() != nullptr) {
                fov = *block->results<tagRECT>();
            }
            continue;
        }
        if (script != nullptr) {
            script->update_tool_tcl_interface(element->name.c_str(), element->type, element->snapshot);
        }
        const char* bytes = nullptr;
        uint32_t size = 0;
        // The count uses the same test as sendAnnotations, so the number announced matches the
        // annotations attempted afterwards. A bead with an owned buffer and a profile without a
        // valid one give 1.
        if (annotationOf(*element, bytes, size)) {
            ++annotations;
        }
    }
    return annotations;
}

void LogControl::sendSequence(const SendProfile& profile, const InspectionData& record, bool withImage,
                              const tagRECT& fov, InspectionScript* script, int32_t annotations)
{
    // Deletion of the task is held off until the proxy is given back; a task deleted in between
    // would leave the port locked. Each exit needs its matching taskUnsafe.
    taskSafe();
    CommPortHandler* ports = CommPortHandler::Instance();
    const int got = ports->get_port_proxy(SIP1, m_port_proxy);
    if (got != 0) {
        conPrintf("%s - comm port get proxy error (id = %d)\n", profile.owner, got);
        m_port_proxy = nullptr;
        taskUnsafe();
        return;
    }
    m_port_proxy->lock_port();
    // The && chain fixes the order on the wire and stops at the first failure. Annotation failures
    // are not returned, so the end mark is still attempted after them.
    if (sendImage(profile, record, withImage, fov) && sendScript(profile, record, script) &&
        sendCount(profile, kAnnotationCountId, static_cast<uint32_t>(annotations), 6)) {
        if (annotations > 0) {
            sendAnnotations(record);
        }
        sendCount(profile, kEndMarkId, 0, profile.endSendNumber);
    }
    m_port_proxy->unlock_port();
    const int released = ports->release_port_proxy(SIP1);
    if (released != 0) {
        conPrintf("%s - comm port release proxy error (id = %d)\n", profile.owner, released);
    }
    m_port_proxy = nullptr;
    taskUnsafe();
}

bool LogControl::sendImage(const SendProfile& profile, const InspectionData& record, bool withImage,
                           const tagRECT& fov)
{
    if (!withImage || record.image == nullptr) {
        // The header is a local object, but toNet returns a heap frame, which sendFrame frees.
        CMF_NetMessageHeader header(profile.noImageId);
        return sendFrame(profile, header.toNet(), header.getMarshalSize(), 3);
    }
    std::array<uint32_t, 6> words{record.frame_number, record.decimation_level,
                                  static_cast<uint32_t>(fov.left),  static_cast<uint32_t>(fov.top),
                                  static_cast<uint32_t>(fov.right), static_cast<uint32_t>(fov.bottom)};
    // One byte is counted per pixel: 640 by 480 announces and sends 307200 bytes.
    const uint32_t pixels = record.image_width * record.image_height;
    uint32_t size = 0;
    uint8_t* frame = marshalPooled(new CMF_2DVideo(0, U_LONGLONG{}, record.image_width, record.image_height,
                                                   placeholder(pixels), wordsVariant(words)),
                                   profile.imageId, size);
    return sendFrame(profile, frame, size, 1) && sendRaw(profile.owner, record.image, pixels, 2);
}

bool LogControl::sendScript(const SendProfile& profile, const InspectionData& record, InspectionScript* script)
{
    int32_t length = 0;
    char* text = script != nullptr ? script->serialize(length) : nullptr;
    // Without text the script event still goes out announcing zero bytes, and sendRaw accepts the
    // empty remainder, so the sequence carries on to the annotation count.
    if (text == nullptr) {
        conPrintf("%s", profile.noScriptLine);
        length = 0;
    }
    std::array<uint32_t, 4> words{static_cast<uint32_t>(record.inspection_number),
                                  static_cast<uint32_t>(record.inspection_mode), record.frame_number,
                                  static_cast<uint32_t>(record.same_slot_prod_change)};
    CMF_Variant position = wordsVariant(words);
    if (!profile.productChangeWord) {
        // Shortening the count drops the last word, the product change flag, from the message
        // while the array keeps all four.
        position.count = 3;
    }
    uint32_t size = 0;
    uint8_t* frame = marshalPooled(
        new CMF_Event(0, static_cast<uint32_t>(length), position, placeholder(static_cast<uint32_t>(length))),
        profile.scriptId, size);
    const bool sent = sendFrame(profile, frame, size, 4) && sendRaw(profile.owner, text, static_cast<uint32_t>(length), 5);
    TclValueTexts::DeleteString(text);
    return sent;
}

bool LogControl::sendCount(const SendProfile& profile, uint32_t id, uint32_t count, int sendNumber)
{
    // The annotation count and the end mark share this six-word layout, with the value in the
    // first word; the end mark carries 0 there.
    std::array<uint32_t, 6> words{count, 0, 0, 0, 0, 0};
    CMF_Command_VAR command(id, wordsVariant(words));
    return sendFrame(profile, command.toNet(), command.getMarshalSize(), sendNumber);
}

void LogControl::sendAnnotations(const InspectionData& record)
{
    int32_t index = 0;
    for (const std::unique_ptr<TY_TOOL_DATA>& element : record.tool_data) {
        const char* bytes = nullptr;
        uint32_t size = 0;
        if (annotationOf(*element, bytes, size)) {
            // The index advances only for elements that hold an annotation, so the numbers run
            // from 0 without gaps even when other tools lie between.
            send_annotation(index++, record, element->name.c_str(), bytes, static_cast<int32_t>(size));
        }
    }
}

void LogControl::send_annotation(int32_t index, const InspectionData& record, const char* name, const char* bytes,
                                 int32_t length)
{
    // sendFrame reads only the owner of a profile, so the ids stay zero; the message types come
    // from kAnnotationEvent.
    static constexpr SendProfile kOwn{"LogControl", 0, 0, 0, false, "", 0};
    std::array<uint32_t, 6> words{static_cast<uint32_t>(index), static_cast<uint32_t>(record.inspection_number),
                                  record.frame_number, 0, 0, 0};
    CMF_Variant text;
    text.tag = VT_LPSTR;
    // The count includes the terminating zero: a name of five characters gives 6.
    text.count = static_cast<int32_t>(std::strlen(name) + 1);
    text.value.str = const_cast<char*>(name);
    // A negative length becomes 0 rather than a huge unsigned count, and sendRaw then sends
    // nothing.
    const uint32_t count = length > 0 ? static_cast<uint32_t>(length) : 0;
    uint32_t size = 0;
    uint8_t* frame = marshalPooled(new CMF_Annotation(kAnnotationEvent, static_cast<uint32_t>(index),
                                                      wordsVariant(words), text, placeholder(count)),
                                   kAnnotationEvent, size);
    if (sendFrame(kOwn, frame, size, 6)) {
        sendRaw(kOwn.owner, bytes, count, 7);
    }
}

bool LogControl::sendFrame(const SendProfile& profile, uint8_t* frame, uint32_t size, int sendNumber)
{
    if (frame == nullptr) {
        conPrintf("%s - comm port send %d error (id = %d)\n", profile.owner, sendNumber, -1);
        return false;
    }
    const bool sent = sendRaw(profile.owner, frame, size, sendNumber);
    // The frame is freed whether or not the send worked, so callers must not touch it after
    // handing it over.
    delete[] frame;
    return sent;
}

bool LogControl::sendRaw(const char* owner, const void* bytes, uint32_t size, int sendNumber)
{
    // An empty send succeeds without reaching the port, so the byte pointer may be null here, as
    // it is for a script that could not be serialised.
    if (size == 0) {
        return true;
    }
    const int result = m_port_proxy->send(static_cast<const char*>(bytes), static_cast<int>(size));
    if (result != 0) {
        conPrintf("%s - comm port send %d error (id = %d)\n", owner, sendNumber, result);
    }
    return result == 0;
}

}  // namespace lmsx
