// The image channel: connection attempts on SIP1, the send loop, and the
// image and keep-alive messages.
#include "pclink/BackXfer.h"

#include <climits>

#include "acquisition/ImageBuffer.h"
#include "acquisition/SysStat.h"
#include "acquisition/VideoBuf.h"
#include "acquisition/VideoBufAccess.h"
#include "messaging/CMF_2DVideo.h"
#include "runtime/portstead/CommPortHandler.h"
#include "runtime/portstead/CommPortProxy.h"
#include "vxworks/tickLib.h"

int32_t sendBufSize = 20;

namespace lmsx {

namespace {

constexpr int kSegmentBytes = 1460;
constexpr int kPppSendBuffer = 5120;
constexpr int kReceiveBuffer = 10240;
constexpr int32_t kMaxUsers = 512;
constexpr int32_t kCameraModeIdle = 4;

// The configured segments as bytes; a product past int is refused as well.
int sendBufferBytes(int32_t segments)
{
    // The product is formed in 64 bits so that a huge setting cannot wrap round to a plausible
    // size. The default of 20 segments gives 29200 bytes; 2000000 would give 2920000000, which is
    // past int and becomes -1.
    const int64_t bytes = static_cast<int64_t>(segments) * kSegmentBytes;
    return bytes > INT_MAX || bytes < INT_MIN ? -1 : static_cast<int>(bytes);
}

// Sends under the port lock, the second buffer only when the first went.
int sendLocked(CommPortProxy* proxy, const uint8_t* head, int headBytes, const uint8_t* body, int bodyBytes)
{
    proxy->lock_port();
    int result = proxy->send(reinterpret_cast<const char*>(head), headBytes);
    // A keep-alive passes a null body with length 0, so this test also keeps the null pointer from
    // being sent.
    if (result == 0 && bodyBytes > 0) {
        result = proxy->send(reinterpret_cast<const char*>(body), bodyBytes);
    }
    proxy->unlock_port();
    return result;
}

}  // namespace

BackXfer::BackXfer()
    : m_videoBuf(videoBufInstance()),
      m_sysStat(SysStat::Instance()),
      m_commPorts(CommPortHandler::Instance()),
      m_imageBuffer(ImageBuffer::Instance())
{
    registerTask(TASK_BACKXFER);
    m_width = static_cast<int32_t>(m_sysStat->GetMaxPixelWidth());
    m_height = static_cast<int32_t>(m_sysStat->GetMaxPixelHeight());
}

BackXfer::~BackXfer()
{
    // This must come before deleteTask, because a task still waiting for a PC holds the port lock.
    stopAwaitingPc();
    deleteTask();
    // Clears the list entry only while it still names this object, so another task registered
    // there stays in place.
    if (TaskList::Instance()->GetTask(TASK_BACKXFER) == this) {
        TaskList::Instance()->SetTask(TASK_BACKXFER, nullptr);
    }
}

int BackXfer::putQueue(CMF_Command_VAR* command) { return queueCommand(command); }

bool BackXfer::Initialize(SEM_ID startup) { return spawnTask(TASK_BACKXFER, &BackXfer::MainWrapper, startup); }

int BackXfer::MainWrapper(intptr_t self, intptr_t startup)
{
    reinterpret_cast<BackXfer*>(self)->TaskMain(reinterpret_cast<SEM_ID>(startup));
    return 0;
}

void BackXfer::TaskMain(SEM_ID startup) { handleConnections(startup); }

void BackXfer::handleConnections(SEM_ID startup)
{
    // Given before the first attempt, so whoever waits for the startup does not have to wait for a
    // PC as well.
    semGive(startup);
    for (;;) {
        if (!m_stopping) {
            connectionAttempt();
        }
        // The pause also keeps the loop from spinning when the port refuses its configuration.
        // Once m_stopping is set, the loop does nothing but pause until the task is deleted.
        taskDelay(sysClkRateGet() / 10);
    }
}

void BackXfer::stopAwaitingPc()
{
    // The attempt sets m_connecting before it looks at m_stopping, and this
    // the other way round: an attempt that did not see the stop is seen here.
    m_stopping = true;
    // The cancel is repeated each tick because m_connecting is set before connect() is entered, so
    // a single cancel could come too early to end the wait.
    while (m_connecting) {
        m_proxy->cancel_connect();
        taskDelay(1);
    }
}

bool BackXfer::configurePort()
{
    const CommPortConfigData* current = nullptr;
    if (m_commPorts->get_port_configuration(SIP1, current) != COMM_OK) {
        return false;
    }
    const auto* ip = dynamic_cast<const CommPortConfigDataIP*>(current);
    if (ip == nullptr) {
        return false;
    }
    // The changes are made on a copy, which set_port_configuration hands over as a whole; if a
    // setting is refused, the stored configuration is left as it was.
    CommPortConfigDataIP channel(*ip);
    m_ppp = m_sysStat->getConnectionPPP() ? 1 : 0;
    // Every setter runs even when an earlier one refuses, and the sum is tested once at the end. A
    // send-buffer size of -1 from sendBufferBytes is meant to be refused here.
    const int refused = channel.set_comm_protocol(COMM_PROTOCOL_TCP) +
                        channel.set_strategy_type(COMM_STRATEGY_PSEUDO_SERVER) +
                        channel.set_ref_count_max(kMaxUsers) +
                        channel.set_snd_buf_size(m_ppp == 1 ? kPppSendBuffer : sendBufferBytes(sendBufSize)) +
                        channel.set_rcv_buf_size(kReceiveBuffer) + channel.set_tcp_no_delay_enabled(true) +
                        channel.set_keep_alive(true, *ip->get_keep_alive_data()) + channel.set_linger_time(0);
    return refused == 0 && m_commPorts->set_port_configuration(SIP1, &channel) == COMM_OK;
}

void BackXfer::connectionAttempt()
{
    if (!configurePort()) {
        return;
    }
    CommPortProxy* proxy = nullptr;
    if (m_commPorts->get_port_proxy(SIP1, proxy) != COMM_OK) {
        return;
    }
    m_proxy = proxy;
    m_connecting = true;
    const bool connected = !m_stopping && proxy->connect() == COMM_OK;
    m_connecting = false;
    if (connected) {
        // A stop may have arrived while connect() was waiting; the new connection is then closed
        // without sending anything.
        if (!m_stopping) {
            // The flag stays down while the sync image buffer is reset and must be up before
            // sendImages, which gives up as soon as it finds the flag cleared.
            m_sysStat->SetBackXferConnection(false);
            m_imageBuffer->reset_sync_image_buffer();
            m_sysStat->SetBackXferConnection(true);
            sendImages();
        }
        proxy->disconnect();
    }
    // Balances get_port_proxy whether or not a PC connected.
    m_commPorts->release_port_proxy(SIP1);
}

bool BackXfer::awaitImage()
{
    while (m_videoBuf->transferReady().TakeTimed(kKeepAliveMs) != 0) {
        // The reset's wake-up reaches the loop only while it waits: one given
        // while a keep-alive went out, or before the loop first waited, is
        // taken back by the reset itself and would leave the PC connected.
        if (!m_sysStat->IsBackXferConnection() || send_image_header_only() != 0) {
            return false;
        }
    }
    // A successful take does not prove that there is an image: the reset gives the same semaphore
    // to wake the loop, and the cleared flag tells the two apart.
    return m_sysStat->IsBackXferConnection();
}

bool BackXfer::awaitWithKeepAlive(Semaphore& semaphore)
{
    while (semaphore.TakeTimed(kKeepAliveMs) != 0) {
        if (send_image_header_only() != 0) {
            return false;
        }
    }
    return true;
}

void BackXfer::reofferImage()
{
    // awaitImage has already taken the semaphore for this image, so without another give the next
    // connection would wait for a newer one.
    if (m_sysStat->GetCameraMode() != kCameraModeIdle) {
        m_videoBuf->transferReady().Give();
    }
}

void BackXfer::sendImages()
{
    for (;;) {
        if (!awaitImage()) {
            return;
        }
        // The loop waits for the image first and for the transfer lock second. On failure here the
        // lock was not obtained, so it must not be given back.
        if (!awaitWithKeepAlive(m_videoBuf->transferLock())) {
            reofferImage();
            return;
        }
        // The flag is read again because the link may have been reset during the wait for the
        // lock. From here on the lock is held, so each way out has to give it.
        if (!m_sysStat->IsBackXferConnection()) {
            m_videoBuf->transferLock().Give();
            return;
        }
        const int failed = send_image_with_data();
        // Given before the result is looked at, so a failed send does not leave the transfer
        // buffer locked.
        m_videoBuf->transferLock().Give();
        if (failed != 0) {
            reofferImage();
            return;
        }
    }
}

int BackXfer::send_image_with_data()
{
    // The size, frame number, field of view and pixels belong to the same image because the caller
    // holds the transfer lock throughout.
    m_width = m_videoBuf->GetXferBufWidth();
    m_height = m_videoBuf->GetXferBufHeight();
    m_frameNumber = m_videoBuf->GetXferBufFrameNumber();
    const int32_t level = m_videoBuf->GetXferBufDecimationLevel();
    const tagRECT fov = m_videoBuf->GetXferBufFov();
    uint32_t parameters[] = {static_cast<uint32_t>(m_frameNumber), static_cast<uint32_t>(level),
                             static_cast<uint32_t>(fov.left),      static_cast<uint32_t>(fov.top),
                             static_cast<uint32_t>(fov.right),     static_cast<uint32_t>(fov.bottom)};
    // A width or height of zero or less counts as no pixels, and sendLocked then sends the head
    // alone. A 640 by 480 image announces 307200 bytes.
    const int pixels = m_width > 0 && m_height > 0 ? m_width * m_height : 0;
    CMF_Variant parameter;
    parameter.tag = VT_ARRAY_UI4;
    parameter.count = static_cast<int32_t>(sizeof parameters / sizeof parameters[0]);
    parameter.value.u32s = parameters;
    // The image placeholder: a count without data, so that the head announces
    // the pixels that follow it straight from the transfer buffer.
    CMF_Variant imagery;
    imagery.tag = VT_ARRAY_UI1;
    imagery.count = pixels;
    CMF_2DVideo video(0, U_LONGLONG{}, static_cast<uint32_t>(m_width), static_cast<uint32_t>(m_height), imagery,
                      parameter);
    uint8_t head[128];
    // toNet is given no buffer length, so the size has to be checked before it writes.
    if (video.getMarshalSize() > sizeof head) {
        return 1;
    }
    const int headBytes = static_cast<int>(video.getMarshalSize());
    video.toNet(head);
    return sendLocked(m_proxy, head, headBytes, m_videoBuf->getXferImagePointer(), pixels) == COMM_OK ? 0 : 1;
}

int BackXfer::send_image_header_only()
{
    CMF_NetMessageHeader keepAlive(kKeepAliveType);
    uint8_t bytes[8];
    keepAlive.toNet(bytes);
    return sendLocked(m_proxy, bytes, sizeof bytes, nullptr, 0) == COMM_OK ? 0 : 1;
}

}  // namespace lmsx
