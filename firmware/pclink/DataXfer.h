#pragma once
// DataXfer: the status datagram task. Once the PC has named its address
// (message 1104), it sends a 72-byte datagram of big-endian words with the
// sensor's live status to that address, UDP 24004: once a second, four times
// a second while the inspection manager is idle. A failed send, or the
// command port waiting for a new client, turns the stream off.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "messaging/CMF_Command_VAR.h"
#include "runtime/rootwork/BaseTask.h"
#include "vxworks/semLib.h"

namespace lmsx {

class DataXfer : public BaseTask {
public:
    static constexpr int kPort = 24004;
    static constexpr size_t kDatagramSize = 72;
    static constexpr int32_t kSocketError = 317;
    static constexpr int32_t kBindError = 318;
    static constexpr uint32_t kLogCountQuery = 1203;
    static constexpr int32_t kIdleCode = 4;

    // Registers under TASK_DATAXFER.
    DataXfer();
    ~DataXfer() override;

    bool Initialize(SEM_ID startup) override;
    static int MainWrapper(intptr_t self, intptr_t startup);

    // Before Initialize: bind this address (host order) and source port, and
    // send to this destination port, in place of the board's address and
    // 24004 on both ends. For tests, which must not take fixed ports.
    void sendOn(uint32_t address, int sourcePort, int destinationPort);

    // The hold of the mode code across a stop, for one run of the sending loop.
    struct Hold {
        int32_t code = kIdleCode;
        bool flag = true;
    };
    // The code to send for the current mode code (kIdleCode when idle), and
    // the hold's next state: after a stop the last running code is sent
    // while the last iteration executes and for two datagrams more.
    static int32_t heldCode(Hold& hold, int32_t modeCode, bool executing);

    // Fills the 72 bytes with the code and the live status.
    void buildDatagram(uint8_t* datagram, int32_t code);

private:
    void TaskMain(SEM_ID startup);
    void sendData();
    int32_t currentModeCode();

    int m_socket = -1;
    CMF_Command_VAR m_logCount;
    std::optional<uint32_t> m_address;
    int m_sourcePort = kPort;
    int m_destinationPort = kPort;
};

}  // namespace lmsx
