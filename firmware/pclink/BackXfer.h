#pragma once
// BackXfer: the image channel task. It owns comm port SIP1 as a TCP
// pseudo-server, waits for the PC to connect and then sends every image the
// acquisition side puts in the video buffer's transfer buffer: the 66-byte
// image message head (its length announces the pixels) followed by the
// pixels straight from the transfer buffer. While no image comes it sends an
// 8-byte keep-alive (1166) every 2 seconds. A failed send, or the PC link's
// reset (the back-transfer connection flag cleared), drops the connection;
// the next one is awaited 100 ms later. A reset that finds the loop not
// waiting for an image takes effect at the next keep-alive time.
//
// Deleting the channel lets a wait for a PC go first: that wait holds the
// port lock, which keeps the task safe from deletion until a PC comes.
//
// The channel takes no commands and neither sends nor answers the heartbeat.
// Other senders on SIP1 (inspection-log and capture entries) take the same
// port lock, so nothing falls between a message head and its pixels.
#include <atomic>
#include <cstdint>

#include "runtime/rootwork/BaseTask.h"
#include "vxworks/semLib.h"

// Send-buffer size of the channel's port in 1460-byte segments, read at each
// connection attempt (5120 bytes over PPP instead). Shell-settable; 1 to 44,
// any other value makes the port refuse its configuration.
extern "C" int32_t sendBufSize;

namespace lmsx {

class CommPortHandler;
class CommPortProxy;
class ImageBuffer;
class Semaphore;
class SysStat;
class VideoBuf;

class BackXfer : public BaseTask {
public:
    static constexpr uint32_t kKeepAliveType = 1166;
    // Longest wait for an image before a keep-alive goes out.
    static constexpr int32_t kKeepAliveMs = 2000;

    // Registers under TASK_BACKXFER and takes the singletons it uses.
    BackXfer();
    ~BackXfer() override;

    // Queues the pointer, waiting for room; the loop never reads the queue.
    int putQueue(CMF_Command_VAR* command) override;
    bool Initialize(SEM_ID startup) override;
    static int MainWrapper(intptr_t self, intptr_t startup);

    // One image from the transfer buffer under the port lock; 0 when sent.
    // The caller holds the transfer lock.
    int send_image_with_data();
    // The keep-alive under the port lock; 0 when sent.
    int send_image_header_only();

private:
    void TaskMain(SEM_ID startup);
    // Gives `startup`, then serves one connection after another for ever.
    void handleConnections(SEM_ID startup);
    void connectionAttempt();
    // Stores the channel's settings on SIP1; false when refused.
    bool configurePort();
    // Sends images and keep-alives until a send fails or the flag is cleared.
    void sendImages();
    // Waits for an offered image, sending a keep-alive every kKeepAliveMs;
    // false when a keep-alive failed or the connection flag was cleared.
    bool awaitImage();
    // Waits for `semaphore`, sending a keep-alive every kKeepAliveMs; false
    // when a keep-alive failed first.
    bool awaitWithKeepAlive(Semaphore& semaphore);
    // After a failed send: the image stays offered to the next connection
    // unless the sensor is idle.
    void reofferImage();
    // Stops connection attempts and ends one that waits for a PC.
    void stopAwaitingPc();

    VideoBuf* m_videoBuf;
    SysStat* m_sysStat;
    CommPortHandler* m_commPorts;
    ImageBuffer* m_imageBuffer;
    // Written before m_connecting is set; read by the deleting task.
    CommPortProxy* m_proxy = nullptr;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_connecting{false};
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_frameNumber = 0;
    int32_t m_ppp = 0;
};

}  // namespace lmsx
