// The playback and record link: control loop, receive and send tasks, and
// the record transfer.
#include "pclink/BitMap_Xfer.h"

#include <cstdio>
#include <cstring>

#include "acquisition/CamTask.h"
#include "acquisition/Decimator.h"
#include "acquisition/ImageBuffer.h"
#include "acquisition/SysStat.h"
#include "board/netIdentity.h"
#include "inspection/InspMgrTask.h"
#include "messaging/ByteOrder.h"
#include "messaging/CMF_2DVideo.h"
#include "pclink/BitMap_Comms_Control.h"
#include "pclink/PlaybackFrame.h"
#include "runtime/portstead/SystemError.h"
#include "storage/TrackingLog.h"

namespace lmsx {

namespace {

BitMap_Xfer* g_instance = nullptr;

constexpr uint32_t kHeaderBytes = PlaybackFrame::kHeaderBytes;
// The most asked of the socket in one receive, for filling the buffer and for discarding alike.
constexpr uint32_t kReceivePiece = 8192;
constexpr int kWorkerPriority = 83;
constexpr int kWorkerStack = 10000;
// Further commands make the sender wait, because they are queued with WAIT_FOREVER.
constexpr int kSendQueueDepth = 10;
constexpr int32_t kErrorNoBuffer = 326;
constexpr int32_t kErrorImageRefused = 909;
constexpr int kSocketRetryTicks = 60;

constexpr const char* kSetupLabel = "bitMap_XFer::connect_Init_and-Setup()";
constexpr const char* kRecvLabel = "bitMap_XFer::bitmap_Xfer_Recv()";
constexpr const char* kSendLabel = "bitMap_XFer::bitmap_Xfer_Send()";
// The record transfer's steps: its start, the image taken, the sends, the end.
constexpr const char* kRecordLabel = "BitMap_Xfer::RecordToClient()";
constexpr const char* kRecordImageLabel = "bitMap_XFer::BitMap_Xfer_RecordToClient()";
constexpr const char* kRecordSendLabel = "bitMap_XFer::RecordToClient()";
constexpr const char* kRecordDoneLabel = "bitMap_XFer::RecordedToClient()";
// The receive error handler: the error, then the receive task's suspension.
constexpr const char* kErrorLabel = "bitMap_XFer::BitMap_Comms_Control_Recv_Error_Hndlr()";
constexpr const char* kSuspendLabel = "bitMap_XFer::bitmap_Comms_Control-Recv_Error_Hndlr()";
// The announcement: header, variant tag and the 32-bit inspection number.
constexpr uint32_t kAnnouncementBytes = kHeaderBytes + 2 + 4;

// Type and then payload length, both big-endian; out must have room for eight bytes.
void headerBytes(uint32_t type, uint32_t length, uint8_t* out)
{
    storeBE32(out, type);
    storeBE32(out + 4, length);
}

}  // namespace

BitMap_Xfer* BitMap_Xfer::Instance()
{
    if (g_instance == nullptr) {
        g_instance = new BitMap_Xfer();
    }
    return g_instance;
}

// Clearing the pointer lets a later Instance() build a fresh link.
void BitMap_Xfer::DeleteInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

// All three semaphores start empty, so a task that takes one waits until another task gives it.
// The commands are members because they are posted by address and reused.
BitMap_Xfer::BitMap_Xfer()
    : m_imageReady(kImageReady),
      m_lostConnection(kLostConnection),
      m_reconnected(kReconnected),
      m_syncSem(semBCreate(SEM_Q_FIFO, SEM_EMPTY)),
      m_sendTaskSem(semBCreate(SEM_Q_FIFO, SEM_EMPTY)),
      m_receiveResumed(semBCreate(SEM_Q_FIFO, SEM_EMPTY))
{
    SysStat* status = SysStat::Instance();
    m_width = static_cast<int32_t>(status->GetMaxPixelWidth());
    m_height = static_cast<int32_t>(status->GetMaxPixelHeight());
    m_pixelCount = static_cast<uint32_t>(m_width) * static_cast<uint32_t>(m_height);
    // Room for the largest image the system reports plus the slack. PlaybackFrame::at is given
    // this size as the capacity when it judges a message.
    m_bufferSize = m_pixelCount + kBufferSlack;
    for (uint32_t id = kFirstControlId; id <= kLastControlId; ++id) {
        // One ready-made command per control id, in id order, so receiveFrame finds it by
        // subtracting the first id and allocates nothing per message.
        m_controlCommands.push_back(std::make_unique<CMF_Command_VAR>(id));
    }
    registerTask(TASK_BITMAP_XFER);
    // A failed allocation gives null instead of an exception. The link still starts, but the
    // receive loop then treats each pass as a failed receive and RecordToClient returns 0.
    m_imageBuffer.reset(new (std::nothrow) uint8_t[m_bufferSize]);
    if (m_imageBuffer == nullptr) {
        SystemError::Instance()->set_system_error(kErrorNoBuffer);
    }
}

// The order matters: sockets are shut down to wake blocked tasks, then the tasks are deleted, then
// the camera's callback is withdrawn. Only after that do the connection, the queue and the
// semaphores go, since the tasks and the callback use them.
BitMap_Xfer::~BitMap_Xfer()
{
    if (m_comms != nullptr) {
        m_comms->shutDown();
    }
    for (int* task : {&m_recvTask, &m_sendTask}) {
        // The worker tasks are spawned only after the first PC connects, so there may be none to
        // delete.
        if (*task != 0) {
            taskDelete(*task);
        }
    }
    deleteTask();
    if (auto* camera = dynamic_cast<CamTask*>(TaskList::Instance()->GetTask(TASK_CAMTASK))) {
        // Takes back the object and member pointer given in perform_RunTimeBind_to_CamTask, so the
        // camera does not call into a deleted link.
        camera->RunTimeBind_BMP_Xfer_obj(nullptr, nullptr);
    }
    // The entry is cleared only if it still refers to this object; another task registered there
    // is left alone.
    if (TaskList::Instance()->GetTask(TASK_BITMAP_XFER) == this) {
        TaskList::Instance()->SetTask(TASK_BITMAP_XFER, nullptr);
    }
    m_comms.reset();
    if (m_sendQueue != nullptr) {
        msgQDelete(m_sendQueue);
    }
    for (SEM_ID sem : {m_syncSem, m_sendTaskSem, m_receiveResumed}) {
        semDelete(sem);
    }
}

int BitMap_Xfer::putQueue(CMF_Command_VAR* command) { return queueCommandNoWait(command); }

bool BitMap_Xfer::Initialize(SEM_ID startup)
{
    return spawnTask(TASK_BITMAP_XFER, &BitMap_Xfer::MainWrapper, startup);
}

// Plain entry point for the task: the object and the startup semaphore come as integers and are
// cast back. The control loop does not return.
int BitMap_Xfer::MainWrapper(intptr_t self, intptr_t startup)
{
    reinterpret_cast<BitMap_Xfer*>(self)->connection_Init_and_Setup(reinterpret_cast<SEM_ID>(startup));
    return 0;
}

// Only stores the values. They take effect when a listening socket is next created, so call this
// before Initialize or expect the change at the next rebuild.
void BitMap_Xfer::listenOn(uint32_t address, int port)
{
    m_address = address;
    m_port = port;
}

// True from the first accepted PC onwards, even while a lost connection is being replaced.
bool BitMap_Xfer::Is_comms_port_ready(int socket) const
{
    return socket == 0 && m_comms != nullptr && m_comms->portReady();
}

// Socket 0 gives "Recv_SIP0", 10 bytes with the terminator; the caller supplies the buffer.
void BitMap_Xfer::get_recv_task_name(int socket, char* name) const { std::sprintf(name, "Recv_SIP%d", socket); }

void BitMap_Xfer::get_send_task_name(int socket, char* name) const { std::sprintf(name, "Send_SIP%d", socket); }

// An address given to listenOn takes precedence over the board's own.
uint32_t BitMap_Xfer::bindAddress() const { return m_address.value_or(netBindAddress()); }

// Refused until the first PC has been accepted, because up to then the control loop is creating
// the socket itself without the rebuild lock. Otherwise it blocks the caller until a PC connects.
int BitMap_Xfer::Socket_Tear_Down_Rebuild(int socket)
{
    if (socket != 0 || m_comms == nullptr || !m_comms->portReady()) {
        return ERROR;
    }
    return m_comms->BitMap_Socket_tearDown_ReBuild(bindAddress(), m_port);
}

void BitMap_Xfer::SetLostConnectionCommand(int id)
{
    // Changes the one shared command object, so the id stays in force until the next call.
    m_lostConnection.messageType = static_cast<uint32_t>(id);
    putQueue(&m_lostConnection);
}

// Lets the camera task queue send commands without knowing this class's queue; the destructor
// undoes the binding.
void BitMap_Xfer::perform_RunTimeBind_to_CamTask()
{
    if (auto* camera = dynamic_cast<CamTask*>(TaskList::Instance()->GetTask(TASK_CAMTASK))) {
        camera->RunTimeBind_BMP_Xfer_obj(this, &BitMap_Xfer::BitMap_Xfer_put_on_Send_Q_accessor);
    }
}

// A command for another socket, or one that comes before the queue exists, is dropped silently.
// With a full queue the caller blocks until the send task has taken a command.
void BitMap_Xfer::BitMap_Xfer_put_on_Send_Q(BMPXFERCOMMAND command, int socket)
{
    if (socket != 0 || m_sendQueue == nullptr) {
        return;
    }
    // Copied into exactly 32 bits, the message size the queue was created with and the size
    // sendLoop checks for.
    const int32_t value = command;
    msgQSend(m_sendQueue, reinterpret_cast<const char*>(&value), sizeof value, WAIT_FOREVER, MSG_PRI_NORMAL);
}

void BitMap_Xfer::BitMap_Xfer_put_on_Send_Q_accessor(int command, int socket)
{
    BitMap_Xfer_put_on_Send_Q(static_cast<BMPXFERCOMMAND>(command), socket);
}

// ---- Control loop ----

void BitMap_Xfer::connection_Init_and_Setup(SEM_ID startup)
{
    __TrackEntry(TRACK_PLAYBACK, TRACK_INFO, kSetupLabel, "task_sync_sem = %d", startup != nullptr ? 1 : 0);
    // Given before any socket work, because the setup below blocks until a PC connects and the
    // task that started this one should not wait for that.
    semGive(startup);
    m_comms = std::make_unique<BitMap_Comms_Control>(this, 0);
    if (m_syncSem == nullptr || m_receiveResumed == nullptr) {
        __TrackEntry(TRACK_PLAYBACK, TRACK_FAILURE, kSetupLabel, "Error Creating Playback Send/Receive Semaphores");
    }
    perform_RunTimeBind_to_CamTask();
    // Returns only once a PC is connected, so no control command is handled before then.
    createBitMap_Xfer_Recv_and_SendTasks();
    for (;;) {
        CMF_Command_VAR* command = nullptr;
        // Anything that is not a command, or whose id is outside the control range, is ignored and
        // the loop waits again.
        if (receiveCommand(command) != Received::Command || command == nullptr ||
            !PlaybackFrame::isControlId(command->messageType)) {
            continue;
        }
        handleControl(command->messageType);
    }
}

void BitMap_Xfer::createBitMap_Xfer_Recv_and_SendTasks()
{
    // Created before the wait for a PC, so send commands can already be queued while nobody is
    // connected; the send task works them off later.
    m_sendQueue = msgQCreate(kSendQueueDepth, sizeof(int32_t), MSG_Q_FIFO);
    for (;;) {
        // Each round makes a new listening socket. A failed creation pauses first, while a failed
        // listen or accept starts over at once.
        if (m_comms->set_Socket_TCPIP_Options(bindAddress(), m_port) != 0) {
            __TrackEntry(TRACK_PLAYBACK, TRACK_FAILURE, "bitMap_XFer::createBitMap_Xfer_Recv_and_SendTasks()",
                         "Socket Creation Error On Socket %d", m_port);
            taskDelay(kSocketRetryTicks);
            continue;
        }
        if (m_comms->connect_This_Socket() == 0) {
            break;
        }
    }
    char name[16];
    get_recv_task_name(0, name);
    // Both workers start only now that there is a connection, and then wait on m_syncSem until
    // both have been spawned.
    m_recvTask = taskSpawn(name, kWorkerPriority, 0, kWorkerStack, &BitMap_Xfer::bitMap_Xfer_Recv,
                           reinterpret_cast<intptr_t>(this), 0);
    get_send_task_name(0, name);
    m_sendTask = taskSpawn(name, kWorkerPriority, 0, kWorkerStack, &BitMap_Xfer::bitMap_Xfer_Send,
                           reinterpret_cast<intptr_t>(this), 0);
    if (m_recvTask == ERROR || m_sendTask == ERROR) {
        std::printf("taskSpawn failed");
        SystemError::Instance()->set_system_error(321);
    }
    // One give is enough for both workers, since each gives the semaphore back as soon as it has
    // taken it.
    semGive(m_syncSem);
}

// Runs in the control task. The record case wakes a RecordToClient call that is waiting in another
// task for the PC's go-ahead.
void BitMap_Xfer::handleControl(uint32_t id)
{
    switch (id) {
    case 1250:
    case 1251:
        // Both ids lead to the same answer, a bare READY_TO_RECV_DATA header sent by the send
        // task.
        BitMap_Xfer_put_on_Send_Q(READY_TO_RECV_DATA, 0);
        break;
    case kPcReadyForRecord:
        semGive(m_sendTaskSem);
        break;
    case kLostConnection:
        lostConnection();
        break;
    default:
        break;
    }
}

void BitMap_Xfer::lostConnection()
{
    __TrackEntry(TRACK_PLAYBACK, TRACK_INFO, kSetupLabel, "Server Lost Connection");
    // A record transfer waiting for the PC goes on (and finds the link broken).
    semGive(m_sendTaskSem);
    // Only a socket whose receive failed is connected anew.
    if (!m_comms->receiveErrorSet() ||
        m_comms->BitMap_reconnect_socket(bindAddress(), m_port) != 0) {
        __TrackEntry(TRACK_PLAYBACK, TRACK_FAILURE, kSetupLabel,
                     "No Server Connections Established (Errors On All Sockets)");
        return;
    }
    __TrackEntry(TRACK_PLAYBACK, TRACK_INFO, kSetupLabel, "Server Connection Re-Established");
    __TrackEntry(TRACK_PLAYBACK, TRACK_INFO, kSetupLabel, "Queing Reconnected Message To CamTask");
    // Posted after the reconnect has returned, so the camera task hears of it only when a PC is
    // there.
    TaskList::Instance()->PostCommand(TASK_CAMTASK, &m_reconnected);
}

// ---- Send task ----

int BitMap_Xfer::bitMap_Xfer_Send(intptr_t self, intptr_t)
{
    reinterpret_cast<BitMap_Xfer*>(self)->sendLoop();
    return 0;
}

// The only traffic sent here is bare headers; image data goes out from RecordToClient in its
// caller's task.
void BitMap_Xfer::sendLoop()
{
    semTake(m_syncSem, WAIT_FOREVER);
    // Passes the start signal on to the other worker.
    semGive(m_syncSem);
    // Kept for the trace only; it does not influence what is sent.
    int32_t previous = SEND_IDLE;
    for (;;) {
        __TrackEntry(TRACK_PLAYBACK, TRACK_INFO, kSendLabel, "Waiting For Next Send Queue Command (Previous=%i)",
                     static_cast<int>(previous));
        int32_t command = SEND_IDLE;
        if (msgQReceive(m_sendQueue, reinterpret_cast<char*>(&command), sizeof command, WAIT_FOREVER) !=
            static_cast<int>(sizeof command)) {
            continue;
        }
        __TrackEntry(TRACK_PLAYBACK, TRACK_INFO, kSendLabel, "Next Send Queue Command Received (New=%i)",
                     static_cast<int>(command));
        uint8_t header[kHeaderBytes];
        if (command == NEXT_PLAYBACK_IMAGE || command == READY_TO_RECV_DATA) {
            if (command == READY_TO_RECV_DATA) {
                __TrackEntry(TRACK_PLAYBACK, TRACK_INFO, kSendLabel, "Processing READY_TO_RECV_DATA");
            }
            // Length 0, as neither message has a payload.
            headerBytes(command == NEXT_PLAYBACK_IMAGE ? kNextImage : static_cast<uint32_t>(READY_TO_RECV_DATA), 0, header);
            // The result is not used here: reconnecting is started by the receive task when its
            // own read fails.
            m_comms->sendAll(header, sizeof header);
        } else if (command == RECORD_IMAGE_TO_PC) {
            __TrackEntry(TRACK_PLAYBACK, TRACK_FAILURE, kSendLabel, "Unexpected RECORD_IMAGE_TO_PC Received");
        }
        previous = command;
    }
}

// ---- Receive task ----

int BitMap_Xfer::bitMap_Xfer_Recv(intptr_t self, intptr_t)
{
    reinterpret_cast<BitMap_Xfer*>(self)->receiveLoop();
    return 0;
}

// Reads one message after another for as long as the link lasts. Each failure is sorted into a
// replaced connection, which just restarts parsing, or a lost one, which waits for the control
// loop.
void BitMap_Xfer::receiveLoop()
{
    semTake(m_syncSem, WAIT_FOREVER);
    semGive(m_syncSem);
    ResetImageBuffer();
    for (;;) {
        // Noted before reading, so that a PC accepted during the read shows up as a changed count.
        const uint32_t connection = m_comms->connectionCount();
        if (m_imageBuffer != nullptr && receiveFrame()) {
            continue;
        }
        if (m_imageBuffer != nullptr && m_comms->connectionCount() != connection) {
            // A rebuilt socket put another PC in place of the one read: no
            // connection was lost, and the new PC's messages start afresh.
            ResetImageBuffer();
            continue;
        }
        // Blocks until the control loop has a PC connected again, so the loop does not spin on a
        // dead link or a missing buffer.
        receiveFailed();
    }
}

bool BitMap_Xfer::receiveMore()
{
    const uint32_t room = m_bufferSize - m_filled;
    // Never asks for more than the buffer can still take: with 5000 bytes free it requests 5000,
    // not 8192.
    const int got = m_comms->receiveSome(m_imageBuffer.get() + m_filled, room < kReceivePiece ? room : kReceivePiece);
    // 0 means the PC closed and -1 a failure; both end the message being read.
    if (got <= 0) {
        return false;
    }
    m_filled += static_cast<uint32_t>(got);
    return true;
}

// Throws away a refused message of any size without leaving the link out of step. With 8192 bytes
// held of a 1,000,000-byte message, those go first and the other 991,808 are read in pieces.
bool BitMap_Xfer::discard(uint64_t count)
{
    // Bytes already in the buffer go first.
    const uint32_t held = m_filled < count ? m_filled : static_cast<uint32_t>(count);
    std::memmove(m_imageBuffer.get(), m_imageBuffer.get() + held, m_filled - held);
    m_filled -= held;
    count -= held;
    while (count > 0) {
        // Limited to what is left of this message, so the header of the next one is not swallowed.
        const uint32_t piece = count < kReceivePiece ? static_cast<uint32_t>(count) : kReceivePiece;
        // Overwriting the buffer from its start is fine here: bytes are still missing, so
        // everything held belonged to the refused message and is gone.
        const int got = m_comms->receiveSome(m_imageBuffer.get(), piece);
        if (got <= 0) {
            return false;
        }
        count -= static_cast<uint32_t>(got);
    }
    return true;
}

// Handles exactly one message from the start of the buffer. False means the receive failed; a
// message that is refused or cannot be decoded still returns true, because the link itself works.
bool BitMap_Xfer::receiveFrame()
{
    // The buffer may already hold a complete message from the previous receive, so it is examined
    // before anything is read.
    PlaybackFrame frame = PlaybackFrame::at(m_imageBuffer.get(), m_filled, m_bufferSize);
    while (frame.kind == PlaybackFrame::Kind::NeedMore) {
        if (!receiveMore()) {
            return false;
        }
        // Judged again from the start after each receive, since the header itself may arrive in
        // pieces.
        frame = PlaybackFrame::at(m_imageBuffer.get(), m_filled, m_bufferSize);
    }
    if (frame.kind == PlaybackFrame::Kind::Refused) {
        __TrackEntry(TRACK_PLAYBACK, TRACK_FAILURE, kRecvLabel, "Upload of %llu bytes refused",
                     static_cast<unsigned long long>(frame.size - kHeaderBytes));
        // The size includes the header, so header and payload are both skipped.
        return discard(frame.size);
    }
    const auto size = static_cast<uint32_t>(frame.size);
    if (frame.kind == PlaybackFrame::Kind::Control) {
        // The command is found by its distance from the first id, so the vector must stay in id
        // order without gaps.
        putQueue(m_controlCommands[frame.type - kFirstControlId].get());
    } else {
        playBack(size);
    }
    // Bytes of the next message that came in the same receive are kept.
    std::memmove(m_imageBuffer.get(), m_imageBuffer.get() + size, m_filled - size);
    // With 100 bytes held and a message of 60, the remaining 40 now stand at the front as the
    // start of the next one.
    m_filled -= size;
    return true;
}

// Decodes an upload and hands it to the camera in place of a live image. A failure drops this
// image only, and the receive loop goes on with the next message.
void BitMap_Xfer::playBack(uint32_t size)
{
    const int32_t decoded = decodePlaybackUpload(m_imageBuffer.get(), size, m_playbackImage);
    if (decoded != 0) {
        __TrackEntry(TRACK_PLAYBACK, TRACK_FAILURE, kRecvLabel,
                     decoded == 1 ? "Upload is no image message" : "Processing Bitmap File In ImageIO Failed");
        return;
    }
    auto* camera = dynamic_cast<ImageBufferCamera*>(TaskList::Instance()->GetTask(TASK_CAMTASK));
    if (camera == nullptr ||
        camera->putImage(reinterpret_cast<const char*>(m_playbackImage.pixels),
                         static_cast<unsigned int>(m_playbackImage.width),
                         static_cast<unsigned int>(m_playbackImage.height))) {
        SystemError::Instance()->set_system_error(kErrorImageRefused);
        return;
    }
    // Posted only after the image has been handed over, so the camera task is not told of one that
    // was refused.
    TaskList::Instance()->PostCommand(TASK_CAMTASK, &m_imageReady);
}

void BitMap_Xfer::receiveFailed()
{
    __TrackEntry(TRACK_PLAYBACK, TRACK_INFO, kErrorLabel, "Handling Socket Read Error (-1)");
    if (m_comms != nullptr) {
        // Must be set before the command is posted: lostConnection reconnects only if it finds the
        // flag.
        m_comms->setReceiveError(true);
    }
    // Drops a half-received message, which the next connection will not continue.
    ResetImageBuffer();
    SetLostConnectionCommand(kLostConnection);
    __TrackEntry(TRACK_PLAYBACK, TRACK_INFO, kSuspendLabel, "Suspending Receive Task");
    // The control loop's reconnect gives it once a PC is connected again.
    if (semTake(m_receiveResumed, WAIT_FOREVER) != OK) {
        __TrackEntry(TRACK_PLAYBACK, TRACK_FAILURE, kSuspendLabel, "Failure Suspending Receive Task");
    }
}

bool BitMap_Xfer::resumeReceiveTask() { return semGive(m_receiveResumed) == OK; }

// ---- Record transfer ----

int BitMap_Xfer::RecordToClient()
{
    // Stays -1 in the announcement when there is no inspection manager.
    int32_t inspection = -1;
    if (auto* manager = dynamic_cast<InspMgrTask*>(TaskList::Instance()->GetTask(TASK_INSPMGR))) {
        int current = -1;
        manager->get_current_inspection(current);
        inspection = current;
    }
    __TrackEntry(TRACK_PLAYBACK, TRACK_INFO, kRecordLabel, "Processing RECORD_IMAGE_TO_PC");
    // Tests and sets in one step, so of two simultaneous callers only one goes on. The flag stays
    // set during the wait for the PC.
    if (m_recordActive.exchange(true)) {
        __TrackEntry(TRACK_PLAYBACK, TRACK_FAILURE, kRecordLabel, "Re-Entrant Situation Detected");
        return 0;
    }
    // Clears the flag on every return below. It comes after the test so that a refused second
    // caller does not clear the flag of the transfer still running.
    struct ClearOnReturn {
        std::atomic<bool>& flag;
        ~ClearOnReturn() { flag = false; }
    } clear{m_recordActive};
    if (m_imageBuffer == nullptr) {
        __TrackEntry(TRACK_PLAYBACK, TRACK_FAILURE, kRecordLabel, "NULL image buffer detected");
        return 0;
    }

    __TrackEntry(TRACK_PLAYBACK, TRACK_INFO, kRecordImageLabel, "Calling Decimator::getNativeInstance()");
    Decimator* pyramid = Decimator::getNativeInstance();
    uint32_t width = 0;
    uint32_t height = 0;
    const unsigned char* pixels = pyramid != nullptr ? pyramid->getDecimatedImage(0, width, height) : nullptr;
    const auto address = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pixels));
    __TrackEntry(TRACK_PLAYBACK, TRACK_INFO, kRecordImageLabel, "ptr=%lu,w=%i,h=%i", address, static_cast<int>(width),
                 static_cast<int>(height));
    // Multiplied in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits.
    const uint64_t count = uint64_t{width} * height;
    // An image larger than the system's maximum pixel count is refused along with a missing or
    // empty one.
    if (pixels == nullptr || count == 0 || count > m_pixelCount || m_comms == nullptr) {
        __TrackEntry(TRACK_PLAYBACK, TRACK_FAILURE, kRecordImageLabel, "Invalid image received ptr=%lu,w=%i,h=%i",
                     address, static_cast<int>(width), static_cast<int>(height));
        return 0;
    }
    // The recorded frame is built in a buffer of its own, never in the
    // upload buffer that the receive task is filling.
    uint32_t frame = 0;
    // All zero when there is no camera task, and the image is still sent.
    uint32_t fovWords[6] = {};
    if (auto* camera = dynamic_cast<CamTask*>(TaskList::Instance()->GetTask(TASK_CAMTASK))) {
        uint16_t level = 0;
        tagRECT fov;
        camera->get_frame_number_no_sem(frame);
        camera->get_decimation_level(level);
        camera->getCurrentFov(fov);
        // The order is fixed for the receiver: frame number, decimation level, then left, top,
        // right and bottom of the field of view.
        const uint32_t words[6] = {frame, level, static_cast<uint32_t>(fov.left), static_cast<uint32_t>(fov.top),
                                   static_cast<uint32_t>(fov.right), static_cast<uint32_t>(fov.bottom)};
        std::memcpy(fovWords, words, sizeof words);
    }
    CMF_Variant parameter;
    parameter.tag = VT_ARRAY_UI4;
    parameter.count = 6;
    // Only points to the local array, which therefore has to live until the message has been
    // marshalled.
    parameter.value.u32s = fovWords;
    CMF_Variant imagery;
    imagery.tag = VT_ARRAY_UI1;
    imagery.count = static_cast<int32_t>(count);
    imagery.value.bytes = const_cast<unsigned char*>(pixels);
    CMF_2DVideo video(0, U_LONGLONG{}, width, height, imagery, parameter);
    // Marshalled before anything is announced, so a failure here leaves the PC not waiting for an
    // image. The array is released on every return.
    std::unique_ptr<uint8_t[]> message(video.toNet());
    if (message == nullptr) {
        return 0;
    }
    const uint32_t messageBytes = video.getMarshalSize();

    // Noted before the announcement, so that a PC which connects during the wait can be told from
    // the one that was asked.
    const uint32_t link = m_comms->connectionCount();
    CMF_Command_VAR announcement(kRecordAnnouncement, CMF_Variant::ofI32(inspection));
    uint8_t announced[16];
    const uint32_t announcedBytes = announcement.toNet(announced);
    // A different length is only traced; the announcement still goes out with the length toNet
    // returned.
    if (announcedBytes != kAnnouncementBytes) {
        __TrackEntry(TRACK_PLAYBACK, TRACK_WARNING, kRecordSendLabel, "Expected length and actual length mismatch.");
    }
    const int sent = m_comms->sendAll(announced, announcedBytes);
    if (sent < 0) {
        __TrackEntry(TRACK_PLAYBACK, TRACK_WARNING, kRecordSendLabel, "Error when sending ready to send message.");
        return 0;
    }
    // A partial announcement ends the transfer, because the PC cannot answer a message it has not
    // fully received.
    if (static_cast<uint32_t>(sent) < announcedBytes) {
        __TrackEntry(TRACK_PLAYBACK, TRACK_WARNING, kRecordSendLabel, "Didn't send all message bytes.");
        return 0;
    }
    // Given by handleControl when the PC reports that it is ready, and by lostConnection so that
    // this task is not left waiting for ever.
    if (semTake(m_sendTaskSem, WAIT_FOREVER) != OK) {
        __TrackEntry(TRACK_PLAYBACK, TRACK_FAILURE, kRecordSendLabel, "Could Not Obtain Bitmap Send Task Semaphore");
        return 0;
    }
    // Released by a lost connection, or the PC went meanwhile: the image
    // would go nowhere, or to a PC that never asked for it.
    if (m_comms->receiveErrorSet() || m_comms->connectionCount() != link ||
        m_comms->sendAll(message.get(), messageBytes) != static_cast<int>(messageBytes)) {
        __TrackEntry(TRACK_PLAYBACK, TRACK_WARNING, kRecordSendLabel, "Didn't send all message bytes.");
        return 0;
    }
    __TrackEntry(TRACK_PLAYBACK, TRACK_INFO, kRecordDoneLabel, "RECORD_IMAGE_TO_PC Successful");
    return 1;
}

}  // namespace lmsx
