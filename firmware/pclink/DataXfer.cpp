// The status datagram task.
#include "pclink/DataXfer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "acquisition/CamTask.h"
#include "acquisition/Focus.h"
#include "acquisition/SysStat.h"
#include "acquisition/TriggerState.h"
#include "board/netIdentity.h"
#include "hal/CamHal.h"
#include "hal/CpApex.h"
#include "inspection/InspLogTask.h"
#include "inspection/InspMgrTask.h"
#include "messaging/ByteOrder.h"
#include "pclink/CameraModeAndSnap.h"
#include "runtime/portstead/SystemError.h"
#include "vxworks/console.h"
#include "vxworks/tickLib.h"

namespace lmsx {

namespace {

// Shares one word with the six pin bits: pins 0x05 with an active trigger are sent as 0x80000005.
constexpr uint32_t kTriggerActiveBit = 0x80000000u;
constexpr uint32_t kIoPinMask = 0x3F;
constexpr uint32_t kNoInspection = 0xFFFF;

// Field offsets of the datagram.
enum Field : size_t {
    // The fields are 4 bytes apart and end at byte 55. The remaining 16 of the 72 bytes stay zero
    // from the memset in buildDatagram().
    kModeCode = 0,
    kIoAndTrigger = 4,
    kLedMask = 8,
    kFocus = 12,
    kAutoExposure = 16,
    kGain = 20,
    kExposure = 24,
    kPass = 28,
    kFail = 32,
    kLogCount = 36,
    kProductSelect = 40,
    kRunning = 44,
    kBackIllumination = 48,
    kShortCircuit = 52,
};

// The 64-bit parameter takes signed and unsigned words alike. The cast keeps the low 32 bits, so
// -1 goes out as 0xFFFFFFFF.
void put(uint8_t* datagram, Field field, int64_t value) { storeBE32(datagram + field, static_cast<uint32_t>(value)); }

}  // namespace

DataXfer::DataXfer() : m_logCount(kLogCountQuery) { registerTask(TASK_DATAXFER); }

DataXfer::~DataXfer()
{
    // The task is ended before its socket is closed, since its loop may be sending on it.
    deleteTask();
    if (m_socket >= 0) {
        close(m_socket);
    }
    if (TaskList::Instance()->GetTask(TASK_DATAXFER) == this) {
        TaskList::Instance()->SetTask(TASK_DATAXFER, nullptr);
    }
}

bool DataXfer::Initialize(SEM_ID startup) { return spawnTask(TASK_DATAXFER, &DataXfer::MainWrapper, startup); }

int DataXfer::MainWrapper(intptr_t self, intptr_t startup)
{
    reinterpret_cast<DataXfer*>(self)->TaskMain(reinterpret_cast<SEM_ID>(startup));
    return 0;
}

void DataXfer::sendOn(uint32_t address, int sourcePort, int destinationPort)
{
    m_address = address;
    m_sourcePort = sourcePort;
    m_destinationPort = destinationPort;
}

void DataXfer::TaskMain(SEM_ID startup)
{
    // Without the stream the sensor still inspects: on a socket or bind
    // failure the start-up goes on (where the original would wait for ever)
    // and the task ends.
    m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0) {
        SystemError::Instance()->set_system_error(kSocketError);
        semGive(startup);
        return;
    }
    // The socket only sends: a second sensor or test on the same address
    // may hold the port as well.
    const int on = 1;
    setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(m_sourcePort));
    local.sin_addr.s_addr = htonl(m_address.value_or(netBindAddress()));
    if (bind(m_socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        SystemError::Instance()->set_system_error(kBindError);
        semGive(startup);
        return;
    }
    semGive(startup);
    SysStat* status = SysStat::Instance();
    for (;;) {
        // sendData() tests the flag again itself, so if Take() returns while the stream is still
        // off, nothing is sent and the loop comes back here.
        if (!status->IsDataXfer()) {
            status->Take();
        }
        sendData();
    }
}

// Example with running code 7: while it runs, 7 is sent and the hold is armed. Once idle, 7 is
// repeated unchanged as long as the last iteration executes. The next datagram sends 7 and drops
// the flag, the one after sends 7 and resets the code to 4, and from then on 4 is sent.
int32_t DataXfer::heldCode(Hold& hold, int32_t modeCode, bool executing)
{
    if (modeCode != kIdleCode) {
        hold.code = modeCode;
        hold.flag = true;
        return modeCode;
    }
    // Taken before the hold changes, so the datagram that ends the hold still carries the old
    // code.
    const int32_t sent = hold.code;
    if (sent != kIdleCode && !executing) {
        if (hold.flag) {
            hold.flag = false;
        } else {
            hold.code = kIdleCode;
        }
    }
    return sent;
}

int32_t DataXfer::currentModeCode()
{
    // The three locals have starting values, so the code is defined even if a getter leaves its
    // argument alone.
    TY_INSPECT_MODE mode = INSPECT_MODE_IDLE;
    InspMgrTask::Instance()->get_inspection_mode(mode);
    TY_TRIGGER_MODE trigger = TRIGGER_IMMEDIATE;
    TY_SNAP_MODE snap = SNAP_AUTOMATIC;
    CamTask::Instance()->get_trigger_mode(trigger);
    CamTask::Instance()->get_snap_mode(snap);
    return pclink::cameraModeCode(mode, trigger, snap);
}

void DataXfer::buildDatagram(uint8_t* datagram, int32_t code)
{
    std::memset(datagram, 0, kDatagramSize);
    put(datagram, kModeCode, code);
    CamHal* hal = CamHal::Instance();
    // Either pointer may be null; the pins, the LED mask and the short-circuit word are then sent
    // as 0 and the rest is filled as usual.
    CpApex* apex = hal != nullptr ? hal->getCpApex() : nullptr;
    const bool triggered = TriggerState::getInstance()->getTriggerState() == TriggerState::TS_ACTIVE;
    const uint32_t pins = hal != nullptr ? hal->GetIOPinState() & kIoPinMask : 0;
    put(datagram, kIoAndTrigger, pins | (triggered ? kTriggerActiveBit : 0));
    unsigned char leds = 0;
    if (apex != nullptr) {
        apex->getLedMask(leds);
    }
    put(datagram, kLedMask, leds);
    put(datagram, kFocus, Focus::Instance()->get_focus_number());
    SysStat* status = SysStat::Instance();
    put(datagram, kAutoExposure, status->GetAutoExpState());
    int32_t gain = 0;
    int32_t exposure = 0;
    CamTask::Instance()->get_gain(gain);
    CamTask::Instance()->get_exposure_time(exposure);
    put(datagram, kGain, gain);
    put(datagram, kExposure, exposure);
    InspMgrTask* manager = InspMgrTask::Instance();
    int32_t pass = 0;
    int32_t fail = 0;
    manager->get_pass_fail_count(pass, fail);
    put(datagram, kPass, pass);
    put(datagram, kFail, fail);
    // The query is handled by a direct call in this task, not through a queue, and its return
    // value is the count. That is why one command member can serve for every datagram.
    put(datagram, kLogCount, InspLogTask::Instance()->handle_message(&m_logCount));
    int32_t select = 0;
    manager->get_hw_select_register(select);
    put(datagram, kProductSelect, select);
    // Starts at -1 so that no running inspection is sent as 0xFFFF and cannot be mistaken for
    // inspection 0.
    int running = -1;
    manager->get_current_inspection(running);
    put(datagram, kRunning, running < 0 ? kNoInspection : static_cast<uint32_t>(running));
    put(datagram, kBackIllumination, status->GetLastBackIllValue());
    put(datagram, kShortCircuit, apex != nullptr ? apex->getShortCircuitInputState() & 0xFF : 0);
}

void DataXfer::sendData()
{
    SysStat* status = SysStat::Instance();
    // The destination is read once per run of the stream, so a changed address counts only after
    // the stream has stopped and sendData() is entered again.
    const char* text = status->GetDataXferIP();
    conPrintf("***** DataXfer IP is %s *****\n", text);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(m_destinationPort));
    // inet_addr() already returns network byte order, so there is no htonl() here.
    to.sin_addr.s_addr = inet_addr(text);
    // Local on purpose: each run starts idle, and no code held from an earlier run is sent.
    Hold hold;
    uint8_t datagram[kDatagramSize];
    while (status->IsDataXfer()) {
        const int32_t modeCode = currentModeCode();
        bool executing = false;
        InspMgrTask::Instance()->is_inspection_executing(executing);
        buildDatagram(datagram, heldCode(hold, modeCode, executing));
        if (sendto(m_socket, datagram, sizeof datagram, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
            // Clearing the flag makes TaskMain() wait in Take() again instead of retrying the
            // failed send at once.
            status->SetDataXfer(false);
            return;
        }
        const int rate = sysClkRateGet();
        // The pace follows the real mode, not the held code, so the held datagrams after a stop
        // already go at the idle rate. At 60 ticks a second the delays are 16 and 61 ticks. The
        // extra tick keeps the idle delay above 0 even when rate / 4 rounds down to 0.
        taskDelay(modeCode == kIdleCode ? rate / 4 + 1 : rate + 1);
    }
}

}  // namespace lmsx
