#pragma once
// BitMap_Xfer: the playback and record link, a TCP connection (port 30010)
// beside the command port. In playback the camera task asks for the next
// image (header 1277) and the PC uploads a BMP inside an image message,
// which is decoded and put in as the current frame; in record the end of a
// selected inspection announces the image (1266), waits for the PC's 1264
// and sends it. The PC's control messages (1250-1280) go to the link's
// control loop.
//
// Tasks: "BitMap_Xfer" (the control loop: accepts, reconnects, serves the
// control ids), "Recv_SIP0" (reads and frames what the PC sends) and
// "Send_SIP0" (sends the headers its queue asks for). The record transfer
// runs in the caller's task.
//
// The link checks no peer, as on the original sensor: whoever reaches the
// port may upload images or receive recorded ones.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "messaging/CMF_Command_VAR.h"
#include "pclink/PlaybackFrame.h"
#include "runtime/rootwork/BaseTask.h"
#include "vxworks/msgQLib.h"
#include "vxworks/semLib.h"

namespace lmsx {

class BitMap_Comms_Control;

// Commands of the send task's queue.
enum BMPXFERCOMMAND : int32_t {
    NEXT_PLAYBACK_IMAGE = 0,  // header 1277
    RECORD_IMAGE_TO_PC = 4,   // not the send task's: traced
    SEND_IDLE = 5,
    READY_TO_RECV_DATA = 1252,
};

class BitMap_Xfer : public BaseTask {
public:
    static constexpr int kSockets = 1;
    static constexpr int kBasePort = 30010;
    static constexpr uint32_t kFirstControlId = PlaybackFrame::kFirstControlId;
    static constexpr uint32_t kLastControlId = PlaybackFrame::kLastControlId;
    static constexpr uint32_t kLostConnection = 1279;
    static constexpr uint32_t kPcReadyForRecord = 1264;
    static constexpr uint32_t kRecordAnnouncement = 1266;
    static constexpr uint32_t kNextImage = 1277;
    static constexpr uint32_t kImageReady = 51;
    static constexpr uint32_t kReconnected = 1280;
    // Room beyond the pixels for the BMP file's head and the message's.
    static constexpr uint32_t kBufferSlack = 5120;

    // Created on first use; the start-up creates it. Lives for the run.
    static BitMap_Xfer* Instance();
    // For tests: ends the tasks and deletes the instance.
    static void DeleteInstance();

    ~BitMap_Xfer() override;

    // Never waits: a full queue drops the command.
    int putQueue(CMF_Command_VAR* command) override;
    bool Initialize(SEM_ID startup) override;
    static int MainWrapper(intptr_t self, intptr_t startup);

    // Before Initialize: listen on this IPv4 address (host order) and port
    // in place of any address and 30010; port 0 lets the kernel choose. For
    // tests, which must not take fixed ports.
    void listenOn(uint32_t address, int port);
    // The port bound, 0 before the bind.
    int listeningPort() const { return m_boundPort.load(); }

    // The record transfer, in the caller's task: announces the current
    // level-0 image, waits for the PC's 1264 and sends it. 1 when the image
    // went out on a working link; 0 when another transfer is running, there
    // is no image, no PC is connected, or a send failed or the link broke.
    int RecordToClient();

    // Queues a command for the send task, waiting for room.
    void BitMap_Xfer_put_on_Send_Q(BMPXFERCOMMAND command, int socket);
    // The camera task's callback: (0, 0) asks the PC for the next image.
    void BitMap_Xfer_put_on_Send_Q_accessor(int command, int socket);
    // Hands the camera task this link and its callback.
    void perform_RunTimeBind_to_CamTask();

    int32_t getImageWidth() const { return m_width; }
    int32_t getImageHeight() const { return m_height; }
    bool isRecordActive() const { return m_recordActive.load(); }
    void SetBitMapModeActiveStatus(bool active) { m_bitMapModeActive = active; }
    bool QueryBitMapModeActiveStatus() const { return m_bitMapModeActive; }
    bool Is_comms_port_ready(int socket) const;
    void get_recv_task_name(int socket, char* name) const;
    void get_send_task_name(int socket, char* name) const;
    // Posts the fixed lost-connection command, with this id, to the control loop.
    void SetLostConnectionCommand(int id);
    BMPXFERCOMMAND BitMap_Xfer_get_from_send_Q(int) const { return SEND_IDLE; }
    // The receive task's: drops what the image buffer holds, so that the
    // next message is read from the buffer's start.
    void ResetImageBuffer() { m_filled = 0; }
    // Tears the socket's listening socket down, builds it again and waits
    // for a PC, which takes the place of the one connected (the receive and
    // send tasks go on with it). Blocks until a PC has connected; 0, or
    // ERROR for a socket the link does not have or before its first PC (the
    // control loop still builds the socket then).
    int Socket_Tear_Down_Rebuild(int socket);

    // Largest upload taken: the pixels of the largest image and the slack.
    uint32_t bufferSize() const { return m_bufferSize; }

private:
    friend class BitMap_Comms_Control;

    BitMap_Xfer();
    void connection_Init_and_Setup(SEM_ID startup);
    void createBitMap_Xfer_Recv_and_SendTasks();
    void handleControl(uint32_t id);
    // The address the listening socket is bound to (host order).
    uint32_t bindAddress() const;
    void lostConnection();

    // Worker task entries: the link and the socket index.
    static int bitMap_Xfer_Recv(intptr_t self, intptr_t socket);
    static int bitMap_Xfer_Send(intptr_t self, intptr_t socket);
    void receiveLoop();
    void sendLoop();
    // The receive step: frames what has arrived, receiving more as needed;
    // false when the connection failed.
    bool receiveFrame();
    bool receiveMore();
    // Reads and drops count bytes of an upload that is refused.
    bool discard(uint64_t count);
    // Decodes the complete upload at the buffer's start into the camera task.
    void playBack(uint32_t size);
    // The receive task's side of a failed connection: report it to the
    // control loop and wait until it has reconnected.
    void receiveFailed();
    // The reconnect's side: lets the waiting receive task go on; false when
    // that failed.
    bool resumeReceiveTask();

    int32_t m_width = 0;
    int32_t m_height = 0;
    uint32_t m_pixelCount = 0;
    uint32_t m_bufferSize = 0;
    std::atomic<bool> m_recordActive{false};
    std::atomic<bool> m_bitMapModeActive{false};
    CMF_Command_VAR m_imageReady;
    CMF_Command_VAR m_lostConnection;
    CMF_Command_VAR m_reconnected;
    // One fixed command per control id, posted by the receive task.
    std::vector<std::unique_ptr<CMF_Command_VAR>> m_controlCommands;
    // Used by the receive task only: uploads arrive here.
    std::unique_ptr<uint8_t[]> m_imageBuffer;
    uint32_t m_filled = 0;
    // Used by the receive task only: each upload is decoded into it, its
    // buffer kept from one upload to the next (the camera task copies the
    // pixels out).
    Image<unsigned char> m_playbackImage;
    std::unique_ptr<BitMap_Comms_Control> m_comms;
    MSG_Q_ID m_sendQueue = nullptr;
    // Given once the socket has a client; the workers wait for it.
    SEM_ID m_syncSem;
    // The PC's permission to send a recorded image (1264, or a lost link).
    SEM_ID m_sendTaskSem;
    // Given by the control loop when the receive task may read again.
    SEM_ID m_receiveResumed;
    // Unset: the board's own address.
    std::optional<uint32_t> m_address;
    int m_port = kBasePort;
    std::atomic<int> m_boundPort{0};
    int m_recvTask = 0;
    int m_sendTask = 0;
};

}  // namespace lmsx
