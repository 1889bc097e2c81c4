// The fieldbus task object: construction, the task, the poll delay, the
// settings and the hand-over blocks. The PLC data exchange itself is in
// EthernetIPDataMap.cpp, the loop in PollingLoop.cpp.
#include "fieldbus/EthernetIP.h"

#include <atomic>
#include <cstring>

#include "acquisition/Heartbeat.h"
#include "fieldbus/PollingLoop.h"
#include "messaging/CMF_Command_VAR.h"
#include "runtime/portstead/MutexHold.h"
#include "storage/LMSXFileIO.h"
#include "tools/output/CommToolData.h"
#include "vxworks/console.h"
#include "vxworks/tickLib.h"

namespace lmsx {

// Gives the fieldbus its task and holds the state it shares with other tasks. The constructor
// loads the settings and publishes the PLC table through CommToolData; Initialize then spawns the
// task, and TaskMain gives the startup semaphore before it enters eipsapp. EipDelay paces the task
// by a request to the timer queue and a bounded wait on the task's own queue. The string blocks
// change hands under m_handOverLock, while the settings are single words accessed atomically
// without it.
EthernetIP* EthernetIP::mInstancePtr = nullptr;

namespace {

// A lost wake-up must not stop the fieldbus: the wait gives up this long
// after the delay asked for.
constexpr int kWakeUpSlackTicks = 60;

// Relaxed order keeps the one word whole but orders nothing around it, so a setting cannot serve
// to announce other data.
int loadWord(const int& word) { return std::atomic_ref<const int>(word).load(std::memory_order_relaxed); }
void storeWord(int& word, int value) { std::atomic_ref<int>(word).store(value, std::memory_order_relaxed); }

}  // namespace

EthernetIP::EthernetIP(std::unique_ptr<PlcSensorView> sensor)
    : m_triggerCommand(new CMF_Command_VAR(kTrigger)),
      m_releaseCommand(new CMF_Command_VAR(kTriggerRelease)),
      m_teachCommand(new CMF_Command_VAR(kRemoteTeach)),
      m_pollDelay{static_cast<uint16_t>(kPollWakeUp), static_cast<uint16_t>(kDefaultPollDelay)},
      m_pollDelayCommand(nullptr),
      m_handOverLock(semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE | SEM_DELETE_SAFE))
{
    m_sensor = sensor != nullptr ? std::move(sensor) : std::make_unique<LiveSensorView>();
    registerTask(TASK_ETHERNETIP);
    mInstancePtr = this;

    CMF_Variant delay;
    delay.tag = VT_ARRAY_UI2;
    delay.count = 2;
    // The variant points at the member array instead of owning a copy, so EipDelay changes the
    // request just by writing m_pollDelay[1]. Element 0 stays kPollWakeUp, the type EipDelay
    // expects back.
    delay.value.u16s = m_pollDelay;
    m_pollDelayCommand = new CMF_Command_VAR(kPollDelayRequest, delay);

    LMSXFileIO* camera = LMSXFileIO::Instance();
    int32_t value = 0;
    camera->GetPlcProtocol(value);
    m_plcProtocol = value;
    camera->GetPlc32BitFormat(value);
    m_plc32BitFormat = value;
    m_stringByteOrderLowHigh = camera->GetEIPStringByteOrderLowHigh() ? 1 : 0;

    // Addresses of members are published, not copies: a later setter call shows through them, and
    // they must be withdrawn before the object goes.
    CommToolData::plcDataBase = m_plcTable;
    CommToolData::plc32BitFormat = &m_plc32BitFormat;
    CommToolData::plcProtocol = &m_plcProtocol;
    CommToolData::stringByteOrderLowHigh = &m_stringByteOrderLowHigh;
}

EthernetIP::~EthernetIP()
{
    // The task goes first, since it uses the commands, the lock and the tables released below.
    deleteTask();
    // Each shared pointer is cleared only while it still refers to this object, so one that a
    // newer object has set survives.
    if (CommToolData::plcDataBase == m_plcTable) {
        CommToolData::plcDataBase = nullptr;
        CommToolData::plc32BitFormat = nullptr;
        CommToolData::plcProtocol = nullptr;
        CommToolData::stringByteOrderLowHigh = nullptr;
    }
    if (TaskList::Instance()->GetTask(TASK_ETHERNETIP) == this) {
        TaskList::Instance()->SetTask(TASK_ETHERNETIP, nullptr);
    }
    if (mInstancePtr == this) {
        mInstancePtr = nullptr;
    }
    delete m_triggerCommand;
    delete m_releaseCommand;
    delete m_teachCommand;
    delete m_pollDelayCommand;  // its variant points at m_pollDelay: nothing more to free
    semDelete(m_handOverLock);
}

EthernetIP* EthernetIP::Instance()
{
    if (mInstancePtr == nullptr) {
        conPrintf("EIP - ERROR:  Instance ptr is NULL \n");
    }
    return mInstancePtr;
}

int EthernetIP::putQueue(CMF_Command_VAR* command) { return queueCommand(command); }

bool EthernetIP::Initialize(SEM_ID startup)
{
    return spawnTask(TASK_ETHERNETIP, &EthernetIP::MainWrapper, startup);
}

int EthernetIP::MainWrapper(intptr_t self, intptr_t startup)
{
    reinterpret_cast<EthernetIP*>(self)->TaskMain(reinterpret_cast<SEM_ID>(startup));
    return 0;
}

void EthernetIP::TaskMain(SEM_ID startup)
{
    postHeartbeat(TASK_ETHERNETIP);
    // Given before eipsapp is entered, so a waiter learns that the task runs, not that the servers
    // are up.
    semGive(startup);
    eipsapp();
}

void EthernetIP::EipDelay(int ms)
{
    if (ms <= 0 || ms > kMaxPollDelay) {
        conPrintf("EIP - Error:  invalid task delay value (%d) \n", ms);
        ms = kDefaultPollDelay;
    }
    m_pollDelay[1] = static_cast<uint16_t>(ms);
    if (TaskList::Instance()->PostCommand(TASK_STQ, m_pollDelayCommand) != 0) {
        // Nothing would wake the task: wait by the clock instead.
        conPrintf("EIP - Error:  timer queue refused the poll delay \n");
        // The division rounds down: 10 ms at 60 ticks per second gives 0, and the added tick keeps
        // the wait from being empty.
        taskDelay(ms * sysClkRateGet() / 1000 + 1);
        return;
    }
    CMF_Command_VAR* command = nullptr;
    // With the same figures the bound is 0 + 60 ticks. Every outcome below only prints, so the
    // caller carries on with its cycle even without a wake-up.
    const int bound = ms * sysClkRateGet() / 1000 + kWakeUpSlackTicks;
    const Received received = receiveCommand(command, bound);
    if (received == Received::Failed) {
        conPrintf("EIP - Error:  no wake-up from the timer queue \n");
    } else if (received != Received::Command || command == nullptr) {
        conPrintf("EIP - Error:  recieved invalid message length \n");
    } else if (command->messageType != kPollWakeUp) {
        conPrintf("EIP - Error:  Recieved invalid message \n");
    }
    // The wake-up is the timer queue's fixed command: never deleted here.
}

int EthernetIP::BcrCompareStringChanged(BcrCompareParams_t* out)
{
    MutexHold hold(m_handOverLock);
    const int changed = m_barcode.changed;
    *out = m_barcode;
    // Cleared after the copy, so the caller's block still carries the flag as it was. The text
    // stays in place: a second call returns 0 with the same string.
    m_barcode.changed = 0;
    return changed;
}

int EthernetIP::StringInputChanged(StringInputParams_t* out)
{
    MutexHold hold(m_handOverLock);
    const int changed = m_strings.changed;
    *out = m_strings;
    m_strings.changed = 0;
    return changed;
}

int EthernetIP::GetPlcProtocol() const { return loadWord(m_plcProtocol); }
int EthernetIP::GetPlc32BitFormat() const { return loadWord(m_plc32BitFormat); }
bool EthernetIP::GetEIPStringByteOrderLowHigh() const { return loadWord(m_stringByteOrderLowHigh) != 0; }

void EthernetIP::SetPlcProtocol(int protocol)
{
    // The object's word comes first, so the running fieldbus uses the new value without waiting
    // for the camera file.
    storeWord(m_plcProtocol, protocol);
    LMSXFileIO::Instance()->SetPlcProtocol(protocol);
}

void EthernetIP::SetPlc32BitFormat(int format)
{
    storeWord(m_plc32BitFormat, format);
    LMSXFileIO::Instance()->SetPlc32BitFormat(format);
}

void EthernetIP::SetEIPStringByteOrderLowHigh(bool lowHigh)
{
    storeWord(m_stringByteOrderLowHigh, lowHigh ? 1 : 0);
    LMSXFileIO::Instance()->SetEIPStringByteOrderLowHigh(lowHigh);
}

void EthernetIP::post(TASK_ID receiver, CMF_Command_VAR* command)
{
    // The commands sent this way belong to the object and are reused, so a refusal leaves nothing
    // to free. DoProductSelect allocates its command and therefore posts it itself.
    TaskList::Instance()->PostCommand(receiver, command);
}

}  // namespace lmsx
