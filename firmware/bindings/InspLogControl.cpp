// The inspection log: its queue, the log task's commands, the sequence to
// the PC and the web form's block.
#include "bindings/InspLogControl.h"

#include <cstring>
#include <new>

#include "acquisition/CamTask.h"
#include "acquisition/Decimator.h"
#include "acquisition/FileOps.h"
#include "hal/CamHal.h"
#include "inspection/InspImgPool.h"
#include "inspection/InspLogTask.h"
#include "inspection/InspMgrTask.h"
#include "inspection/InspectionScript.h"
#include "messaging/CMF_Command_VAR.h"
#include "runtime/portstead/MutexHold.h"
#include "script/TclValueTexts.h"
#include "storage/LMSXFileIO.h"
#include "tools/inspection/BeadTool.h"
#include "tools/inspection/ProfileTool.h"
#include "vxworks/console.h"
#include "vxworks/taskLib.h"

namespace lmsx {

namespace {

constexpr uint32_t kMarkerId = 1177;

const LogControl::SendProfile kLogProfile{"InspLogControl", 1191, 1192, 1193, false,
                                          "InspLogControl - No enough space for serializing tcl.\n", 6};

// The integer a command carries, by its variant's tag; false for other tags.
bool integerOf(const CMF_Variant& variant, int32_t& value)
{
    // A tag outside the list leaves value untouched, so callers must look at the return value
    // before using it.
    switch (variant.tag) {
    case VT_I1: value = variant.value.i8; return true;
    case VT_UI1: value = variant.value.u8; return true;
    case VT_I2: value = variant.value.i16; return true;
    case VT_UI2: value = variant.value.u16; return true;
    case VT_I4: value = variant.value.i32; return true;
    // A value above 2147483647 comes out negative: 4294967295 becomes -1.
    case VT_UI4: value = static_cast<int32_t>(variant.value.u32); return true;
    default: return false;
    }
}

// The 1280 x 1024 imagers log from pyramid level 1.
int32_t decimationFor(LMSX_IMAGER_TYPE imager)
{
    switch (imager) {
    case FILLFACTORY_CMOS_1280_1024_IMAGER:
    case Kestrel_1280_1024_CMOS_FILLFACTORY_IMAGER:
    case FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER:
    case Kestrel_FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER:
        return 1;
    default:
        return 0;
    }
}

// Appends a big-endian 32-bit word.
uint8_t* putWord(uint8_t* at, uint32_t value)
{
    // Written byte by byte, so the result depends neither on the processor's byte order nor on
    // alignment, which matters because a name of any length stands before later words. 0x01020304
    // gives the bytes 01 02 03 04; the return value is the place for the next word.
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
    return at + 4;
}

}  // namespace

InspLogControl* InspLogControl::m_instance_ptr = nullptr;
// Guards the queue. Where several mutexes are held, the order is m_send_mutex, then
// m_sync_logcontrol_singleton, then this one; taking them in another order could deadlock the log
// task and an inspection.
SEM_ID InspLogControl::m_queue_mutex = semMCreate(SEM_Q_PRIORITY | SEM_DELETE_SAFE | SEM_INVERSION_SAFE);

InspLogControl* InspLogControl::Instance()
{
    // The lock covers both the test and the creation, so two tasks calling at once cannot each
    // construct an instance.
    MutexHold hold(m_sync_logcontrol_singleton);
    if (m_instance_ptr == nullptr) {
        m_instance_ptr = new InspLogControl();
    }
    return m_instance_ptr;
}

InspLogControl::InspLogControl()
    : m_insp_log_task(InspLogTask::Instance()),
      m_file_io(LMSXFileIO::Instance()),
      m_send_mutex(semMCreate(SEM_Q_PRIORITY | SEM_DELETE_SAFE | SEM_INVERSION_SAFE))
{
    // The task gets this object as the callback's argument, which is why the destructor takes the
    // callback back before it frees anything.
    m_insp_log_task->set_callback_method(&InspLogControl::process_log_callback, this);
    m_decimation = m_cam_hal != nullptr ? decimationFor(m_cam_hal->getImagerType()) : 0;
    m_queue = InspLogQueue::create(m_file_io->GetInspectionLogStrategy(), m_queue_size);

    uint32_t width = 0;
    uint32_t height = 0;
    if (m_cam_hal != nullptr && m_cam_hal->getImager() != nullptr) {
        m_cam_hal->getMaxFov(width, height);
    }
    // Level n divides each side by n + 1: a 1280 x 1024 imager at level 1 needs buffers of 640 x
    // 512. The decimation level must therefore be known before the pool is sized.
    width /= static_cast<uint32_t>(m_decimation + 1);
    height /= static_cast<uint32_t>(m_decimation + 1);
    // One buffer more than the queue is made for, so an entry taken out for sending can keep its
    // image while the queue fills up again.
    if (InspImgPool::getInstance()->initialize(m_queue_size + 1, width, height)) {
        m_pool_buffer_size = static_cast<size_t>(width) * height;
    } else {
        conPrintf("InspLogControl::InspLogControl - image pool initialization failed\n");
    }
}

InspLogControl::~InspLogControl()
{
    // First, so that the task's commands no longer reach a queue that is being torn down.
    m_insp_log_task->clear_callback_method();
    m_queue.reset();
    m_current_data.reset();
    // The entries held the other uses of the script model.
    semDelete(m_send_mutex);
}

// Has the base class gather the record in m_current_data, adds the image, drops the annotations if
// they are not wanted and queues the result. A skipped log also returns 0; -1 means that the base
// class could not make the record.
int InspLogControl::process_log(Tcl_Interp* interp, Tcl_HashTable* table, bool flag, InspectionScript* script)
{
    MutexHold hold(m_sync_logcontrol_singleton);
    bool withImage = false;
    bool withExtData = false;
    m_insp_mgr_task->get_insp_log_image_enable(withImage);
    m_insp_mgr_task->get_insp_log_ext_data_enable(withExtData);
    {
        MutexHold queue(m_queue_mutex);
        // Tested before any work is done: a full or locked queue costs the inspection only a count
        // in the missed logs. The queue mutex is held just for this test, so the queue can still
        // be asked for its count while the record is gathered.
        if (m_queue->is_full() || m_queue->is_locked()) {
            ++m_missed_logs_counter;
            return 0;
        }
    }
    if (withImage) {
        // Started before the record is gathered, so the decimation can go on meanwhile;
        // copyImage() finishes it before it reads the pixels.
        m_cam_task->start_decimation(m_decimation);
    }
    if (LogControl::process_log(interp, table, flag, script) != 0) {
        return -1;
    }
    if (withImage) {
        copyImage(*m_current_data);
    }
    if (!withExtData) {
        dropAnnotations();
    }
    return push_data_to_queue();
}

// Gives the record its own copy of the decimated image, from the pool if possible and from the
// heap otherwise. Without pixels or memory it just returns, and the record is queued without a
// picture.
void InspLogControl::copyImage(InspectionData& record)
{
    m_cam_task->finish_decimation(m_decimation);
    record.decimation_level = static_cast<uint16_t>(m_decimation);
    uint32_t width = 0;
    uint32_t height = 0;
    const unsigned char* pixels =
        Decimator::getNativeInstance()->getDecimatedImage(static_cast<uint32_t>(m_decimation), width, height);
    const size_t size = static_cast<size_t>(width) * height;
    if (pixels == nullptr || size == 0) {
        return;
    }
    InspImgPool* pool = InspImgPool::getInstance();
    uint8_t* buffer = pool->getImageBuffer();
    if (buffer != nullptr && size > m_pool_buffer_size) {
        // A field of view larger than the pool was made for.
        pool->returnImageBuffer(buffer);
        buffer = nullptr;
    }
    // Reached when the pool had no buffer to give as well as when its buffer was too small. The
    // allocation does not throw; it gives null when memory is short.
    if (buffer == nullptr) {
        conPrintf("InspLogControl::process_log - non-pooled allocation\n");
        buffer = new (std::nothrow) uint8_t[size];
    }
    // The pointer and the sizes are set together after the copy, so a non-null image comes with
    // valid dimensions; get_insp_log() relies on that.
    if (buffer != nullptr) {
        std::memcpy(buffer, pixels, size);
        record.image = buffer;
        record.image_width = width;
        record.image_height = height;
    }
}

void InspLogControl::dropAnnotations()
{
    for (std::unique_ptr<TY_TOOL_DATA>& element : m_current_data->tool_data) {
        const ToolDataBlock* block = element->snapshot.block;
        if (block == nullptr) {
            continue;
        }
        // The records of a snapshot are the block's own copies.
        if (const auto* bead = block->results<BeadToolResults>()) {
            // The block hands out its results as const, but releasing their records changes them.
            // The cast is acceptable here because only the snapshot's copy is touched, not the
            // live tool's results.
            releaseSnapshotRecord(const_cast<BeadToolResults&>(*bead));
        } else if (const auto* profile = block->results<ProfileToolResults>()) {
            releaseSnapshotRecord(const_cast<ProfileToolResults&>(*profile));
        }
    }
}

int InspLogControl::push_data_to_queue()
{
    // process_log() already holds this mutex when it calls here, so it must be one its owner can
    // take again, as VxWorks mutex semaphores are.
    MutexHold hold(m_sync_logcontrol_singleton);
    if (m_current_data == nullptr) {
        return 0;
    }
    // The script has to be attached before the push, because the move leaves m_current_data empty.
    update_inspection_script(m_current_data->inspection_number);
    MutexHold queue(m_queue_mutex);
    m_queue->push(std::move(m_current_data));
    return 0;
}

// Keeps one script model and shares it with the queued entries by counting uses: this object's own
// plus one for each entry. With two entries waiting the count is 3. The count is changed under
// m_sync_logcontrol_singleton, which the caller holds.
void InspLogControl::update_inspection_script(int32_t inspection)
{
    if (m_inspection_script == nullptr || inspection != m_inspection_number) {
        if (m_inspection_script != nullptr) {
            // A count of 1 means that no entry uses the old model, so it is deleted; otherwise
            // only this object's use is given up and the model stays for the entries that still
            // need it.
            if (m_inspection_script->get_script_count() == 1) {
                delete m_inspection_script;
            } else {
                m_inspection_script->decrement_script_count();
            }
        }
        m_inspection_script = loadStoredScript(inspection);
    }
    if (m_current_data != nullptr) {
        // The entry takes a use of its own, so its script survives a change to another inspection
        // while it waits in the queue.
        m_inspection_script->increment_script_count();
        m_current_data->script = m_inspection_script;
    }
}

int InspLogControl::force_to_complete()
{
    // Comes before the lock: the log task's commands take the same mutex, so waiting for the task
    // while holding it could stall both.
    letTaskRunAhead(m_insp_log_task, kMarkerId);
    MutexHold hold(m_sync_logcontrol_singleton);
    reset_inspection_number();
    return 0;
}

int InspLogControl::process_log_callback(void* object, CMF_Command_VAR* command)
{
    auto* control = static_cast<InspLogControl*>(object);
    if (control == nullptr || command == nullptr) {
        return 0;
    }
    return control->callback(*command);
}

// Runs one command and returns its answer as the integer result. value first carries the command's
// parameter and is then reused as the output of the queries. A marker is answered before the
// switch; an unknown type gives 0.
int InspLogControl::callback(CMF_Command_VAR& command)
{
    if (answerMarker(&command)) {
        return 0;
    }
    int32_t value = 0;
    const bool hasValue = integerOf(command.getParam1(), value);
    switch (command.messageType) {
    case 1198:
        if (hasValue) {
            set_insp_log_strategy(value);
        }
        return 0;
    case 1199: {
        TY_INSP_LOG_STRATEGY strategy = LOGFIFO;
        get_insp_log_strategy(strategy);
        return strategy;
    }
    case 1200: return flush_insp_log();
    case 1201: pop_insp_log(); return 0;
    case 1202: return pop_all_insp_logs();
    case 1203: get_insp_log_count(value); return value;
    case 1204: get_missed_logs_counter(value); return value;
    case 1205: return reset_missed_logs_counter();
    case 1282:
        if (hasValue) {
            flush_selected_insp_log(value);
        }
        return 0;
    case 1299:
        // The parameter carries the address of the requester's slot, which get_insp_log() fills; a
        // null address is ignored.
        if (auto* slot = static_cast<LogBlockSlot*>(command.getParam1().value.data)) {
            get_insp_log(*slot);
        }
        return 0;
    case 1315: get_insp_log_size(value); return value;
    default: return 0;
    }
}

int InspLogControl::set_insp_log_strategy(int32_t strategy)
{
    MutexHold hold(m_sync_logcontrol_singleton);
    MutexHold queue(m_queue_mutex);
    // The old queue is destroyed with its waiting entries before the new one is made; nothing is
    // carried over. Both mutexes are held, so no other method meets the empty pointer in between.
    m_queue.reset();
    m_queue = InspLogQueue::create(strategy, m_queue_size);
    // Stores the strategy the new queue reports rather than the argument, so the saved setting
    // matches the queue in use.
    m_file_io->SetInspectionLogStrategy(m_queue->get_strategy());
    m_file_io->Save(false);
    return 0;
}

int InspLogControl::get_insp_log_strategy(TY_INSP_LOG_STRATEGY& strategy)
{
    MutexHold queue(m_queue_mutex);
    strategy = m_queue->get_strategy();
    return 0;
}

int InspLogControl::flush_insp_log()
{
    MutexHold hold(m_sync_logcontrol_singleton);
    {
        MutexHold queue(m_queue_mutex);
        m_queue->flush();
    }
    // A full flush also starts the missed logs again from zero, which the flush of a single
    // inspection does not do. The counter is guarded by the outer mutex, so the queue mutex is
    // already released.
    m_missed_logs_counter = 0;
    return 0;
}

int InspLogControl::flush_selected_insp_log(int32_t inspection)
{
    MutexHold hold(m_sync_logcontrol_singleton);
    MutexHold queue(m_queue_mutex);
    m_queue->flush(inspection);
    // While the number is -1, the script held here does not match an inspection numbered 0 or
    // above, so update_inspection_script() loads it anew.
    m_inspection_number = -1;
    return 0;
}

int InspLogControl::pop_insp_log()
{
    process_insp_log();
    return 0;
}

int InspLogControl::pop_all_insp_logs()
{
    int32_t count = 0;
    {
        MutexHold queue(m_queue_mutex);
        // Locking the queue makes process_log() count new logs as missed, so the loop works on a
        // fixed number of entries. The mutex itself is released before the loop, because
        // popOldest() takes it and sending would otherwise keep it busy for the whole transfer.
        m_queue->lock_queue();
        count = m_queue->get_count();
    }
    for (int32_t i = 0; i < count; ++i) {
        // An entry that someone else has taken or flushed meanwhile does no harm: the call finds
        // the queue empty and returns -1.
        process_insp_log();
    }
    MutexHold queue(m_queue_mutex);
    m_queue->unlock_queue();
    return 0;
}

int InspLogControl::get_insp_log_count(int32_t& count)
{
    MutexHold queue(m_queue_mutex);
    count = m_queue->get_count();
    return 0;
}

int InspLogControl::get_insp_log_size(int32_t& size)
{
    MutexHold queue(m_queue_mutex);
    size = m_queue_size;
    return 0;
}

int InspLogControl::get_missed_logs_counter(int32_t& count)
{
    MutexHold hold(m_sync_logcontrol_singleton);
    count = m_missed_logs_counter;
    return 0;
}

int InspLogControl::reset_missed_logs_counter()
{
    MutexHold hold(m_sync_logcontrol_singleton);
    m_missed_logs_counter = 0;
    return 0;
}

// Holds the two mutexes only for the pop, so inspections can go on logging while the caller sends
// the entry. The result is null when the queue had nothing to give.
std::unique_ptr<InspectionData> InspLogControl::popOldest()
{
    MutexHold hold(m_sync_logcontrol_singleton);
    MutexHold queue(m_queue_mutex);
    std::unique_ptr<InspectionData> entry;
    m_queue->pop(entry);
    return entry;
}

void InspLogControl::discard(std::unique_ptr<InspectionData>& entry)
{
    // The entry holds a use of the shared script model, whose count update_inspection_script()
    // changes under this mutex, so the entry is destroyed under it too.
    MutexHold hold(m_sync_logcontrol_singleton);
    entry.reset();
}

int InspLogControl::process_insp_log()
{
    // Held for the whole entry, so that two senders cannot mix their sequences or take entries out
    // of turn.
    MutexHold sending(m_send_mutex);
    std::unique_ptr<InspectionData> entry = popOldest();
    if (entry == nullptr) {
        return -1;
    }
    tagRECT fov;
    const int32_t annotations = writeBack(*entry, entry->script, fov);
    sendSequence(kLogProfile, *entry, true, fov, entry->script, annotations);
    discard(entry);
    return 0;
}

int InspLogControl::get_insp_log(LogBlockSlot& slot)
{
    MutexHold sending(m_send_mutex);
    std::unique_ptr<InspectionData> entry = popOldest();
    if (entry == nullptr) {
        // An empty queue is answered as well: four zero bytes, which read as a length word of 0,
        // so a requester watching the slot is not left waiting.
        slot.store(new (std::nothrow) char[4]{}, std::memory_order_release);
        return -1;
    }
    tagRECT fov;
    writeBack(*entry, entry->script, fov);
    // Keeps the task from being deleted while it holds raw buffers that nobody else could free;
    // every path from here must reach taskUnsafe().
    taskSafe();
    char user[FileOps::kNameSize] = {};
    if (entry->inspection_number >= 0) {
        m_file_ops->getInspectionsUserName(static_cast<uint32_t>(entry->inspection_number), user);
    }
    // Ends the name even if it fills the buffer, so the strlen() below stays inside it.
    user[sizeof user - 1] = '\0';
    int32_t scriptLength = 0;
    char* script = entry->script != nullptr ? entry->script->serialize(scriptLength) : nullptr;
    if (script == nullptr) {
        scriptLength = 0;
    }
    const uint32_t nameLength = static_cast<uint32_t>(std::strlen(user) + 1);
    const bool withImage = entry->image != nullptr;
    const size_t pixels = withImage ? static_cast<size_t>(entry->image_width) * entry->image_height : 0;
    // The 52 bytes are 13 words: the name length, eight for the image and four after the pixels.
    // The leading total does not count itself, hence the 4 more in the allocation. A name of 3
    // letters, 640 x 512 pixels and a script of 1000 bytes give 4 + 327680 + 1000 + 52 = 328736,
    // in a block of 328740.
    const size_t remaining = nameLength + pixels + static_cast<size_t>(scriptLength) + 52;
    auto* bytes = new (std::nothrow) uint8_t[remaining + 4];
    int result = -1;
    if (bytes != nullptr) {
        uint8_t* at = putWord(bytes, static_cast<uint32_t>(remaining));
        at = putWord(at, nameLength);
        std::memcpy(at, user, nameLength);
        at += nameLength;
        // The eight words are written even without an image, then all 0, so a reader finds the
        // later fields by the same steps in both cases.
        const uint32_t image[8] = {0,
                                   withImage ? entry->image_width : 0,
                                   withImage ? entry->image_height : 0,
                                   withImage ? entry->decimation_level : 0u,
                                   withImage ? static_cast<uint32_t>(fov.left) : 0,
                                   withImage ? static_cast<uint32_t>(fov.top) : 0,
                                   withImage ? static_cast<uint32_t>(fov.right) : 0,
                                   withImage ? static_cast<uint32_t>(fov.bottom) : 0};
        for (uint32_t word : image) {
            at = putWord(at, word);
        }
        if (pixels > 0) {
            std::memcpy(at, entry->image, pixels);
            at += pixels;
        }
        at = putWord(at, static_cast<uint32_t>(entry->inspection_number));
        at = putWord(at, entry->frame_number);
        at = putWord(at, static_cast<uint32_t>(entry->inspection_mode));
        at = putWord(at, static_cast<uint32_t>(scriptLength));
        if (scriptLength > 0) {
            std::memcpy(at, script, static_cast<size_t>(scriptLength));
        }
        // The release order publishes the pointer after the bytes: a reader that loads it with
        // acquire sees the finished block.
        slot.store(reinterpret_cast<char*>(bytes), std::memory_order_release);
        result = 0;
    }
    TclValueTexts::DeleteString(script);
    // Done explicitly, because leaving it to the end of the scope would destroy the entry without
    // the singleton mutex and after taskUnsafe().
    discard(entry);
    taskUnsafe();
    return result;
}

}  // namespace lmsx
