#pragma once
// EthernetIP: the fieldbus task object. One task runs both industrial
// Ethernet servers (EtherNet/IP and Modbus/TCP, through their kits' entry
// points) and, once per poll cycle, exchanges the PLC data with the rest of
// the sensor (AssemblyProcess).
//
// The PLC data map: an input area the PLC writes (1000 words; words 0 to 239
// are input assembly 112, all of them Modbus holding registers) and an output
// area it reads (960 words; assemblies 100 to 104, Modbus input registers).
// Areas hold native 16-bit words; each protocol puts them on its wire in its
// own byte order.
//
// The communication tools write their PLC table (output words 32 to 959) from
// the Tcl task into a staging table of their own (CommToolData::plcDataBase,
// registers high byte first). Each cycle copies it into the output area only
// as it stood between two tool runs, so a PLC never reads half of a run.
//
// Threads: AssemblyProcess, the kits and the socket work run on the fieldbus
// task alone. The Tcl task takes the hand-over blocks (under their lock); the
// PC link task reads and sets the settings (single words).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fieldbus/PlcHandOver.h"
#include "fieldbus/PlcSensorView.h"
#include "messaging/CMF_Variant.h"
#include "runtime/rootwork/BaseTask.h"
#include "vxworks/semLib.h"

namespace lmsx {

class CMF_Command_VAR;

class EthernetIP : public BaseTask {
public:
    static constexpr size_t kInputWords = 1000;
    static constexpr size_t kAssemblyWords = 240;
    static constexpr size_t kOutputWords = 960;
    // Output words the communication tools own (32 to 959).
    static constexpr size_t kPlcTableFirstWord = 32;
    static constexpr size_t kPlcTableWords = kOutputWords - kPlcTableFirstWord;

    // Control bits of input word 0.
    static constexpr uint16_t kTriggerBit = 0x0001;
    static constexpr uint16_t kRemoteTeachBit = 0x0002;
    static constexpr uint16_t kProductSelectBit = 0x0004;
    static constexpr uint16_t kBarcodeStringBit = 0x0100;
    static constexpr uint16_t kStringInputBit = 0x0200;
    static constexpr uint16_t kAcknowledgedBits = 0x0307;
    // The largest product number a PLC may select; a larger one is refused.
    static constexpr uint16_t kLastProduct = 1000;
    // Poll delays, ms.
    static constexpr int kDefaultPollDelay = 10;
    static constexpr int kMaxPollDelay = 10000;

    // Messages sent and received.
    static constexpr uint32_t kTrigger = 1235;
    static constexpr uint32_t kTriggerRelease = 1352;
    static constexpr uint32_t kRemoteTeach = 1221;
    static constexpr uint32_t kProductSelect = 1244;
    static constexpr uint32_t kPollWakeUp = 1240;
    static constexpr uint32_t kPollDelayRequest = 1241;

    // The one object: registers under TASK_ETHERNETIP, loads the settings from
    // the camera file and publishes the PLC table to the communication tools.
    // `sensor` replaces the sensor's own singletons (tests); null takes them.
    explicit EthernetIP(std::unique_ptr<PlcSensorView> sensor = nullptr);
    ~EthernetIP() override;

    // The object, or null (with a console line) before it is constructed.
    static EthernetIP* Instance();

    int putQueue(CMF_Command_VAR* command) override;
    // Spawns "EthernetIP" (priority 51, stack 30000); it announces itself to
    // the monitor, gives `startup` and serves both fieldbuses for ever.
    bool Initialize(SEM_ID startup) override;
    static int MainWrapper(intptr_t self, intptr_t startup);
    void Shutdown() {}

    // Waits `ms` milliseconds through the timer queue: posts the poll-delay
    // request and blocks on the task's own queue for the wake-up (bounded, so
    // that a lost wake-up cannot stop the fieldbus). 0 or above 10000 is
    // reported and replaced by 10. Called on the fieldbus task only.
    void EipDelay(int ms);

    // One PLC data exchange: acts on the control-bit edges of input word 0,
    // then refreshes the status words, counters and the PLC table of the
    // output area. Fieldbus task only.
    void AssemblyProcess();

    // Called from the Tcl task: copies the waiting block out and empties it.
    // Returns the changed flag as it was (1 when a new block was waiting).
    int BcrCompareStringChanged(BcrCompareParams_t* out);
    int StringInputChanged(StringInputParams_t* out);

    // The settings; setters store in the object and in the camera file.
    int GetPlcProtocol() const;
    int GetPlc32BitFormat() const;
    bool GetEIPStringByteOrderLowHigh() const;
    void SetPlcProtocol(int protocol);
    void SetPlc32BitFormat(int format);
    void SetEIPStringByteOrderLowHigh(bool lowHigh);

    // The areas the kits serve.
    uint16_t* GetInput1AsmPtr() { return m_input; }
    uint16_t* GetOutput1AsmPtr() { return m_output; }
    uint16_t* GetOutput2AsmPtr() { return m_output; }
    uint16_t* GetOutput3AsmPtr() { return m_output + kAssemblyWords; }
    uint16_t* GetOutput4AsmPtr() { return m_output + 2 * kAssemblyWords; }
    uint16_t* GetOutput5AsmPtr() { return m_output + 3 * kAssemblyWords; }

    // A 32-bit value in the word order of the format setting, into
    // words[0] and words[1].
    void FormatDword(uint32_t value, uint16_t* words) const;

private:
    void TaskMain(SEM_ID startup);

    // Edge detector: 1 when the bits under mask changed since the last call
    // for them (the history is updated), else 0; `value` gets word 0 & mask.
    int BitSet(uint16_t mask, uint16_t& value);
    void CheckBcrStrChange();
    void DoBcrStrChange();
    void DoBcrStrChangeModbus();
    void DoBcrStrChangeAB();
    void CheckStringInputChange();
    void DoStringInputChange();
    void DoRemoteTeach();
    void TriggerSystem();
    void ReleaseTrigger();
    bool ProductSelectChanged();
    void DoProductSelect();
    void GetInspMgrData();
    void GetOflags();
    void GetErrCount();
    void GetFrameCount();
    void CopyPlcTable();

    // The barcode block's string and mask from their layout.
    void TakeBarcodeString(int32_t length, int32_t maskLength, bool modbus);
    int32_t ReadABLength(size_t word) const;
    void post(TASK_ID receiver, CMF_Command_VAR* command);

    static EthernetIP* mInstancePtr;

    std::unique_ptr<PlcSensorView> m_sensor;
    CMF_Command_VAR* m_triggerCommand;
    CMF_Command_VAR* m_releaseCommand;
    CMF_Command_VAR* m_teachCommand;
    uint16_t m_pollDelay[2];
    CMF_Command_VAR* m_pollDelayCommand;

    uint16_t m_input[kInputWords] = {};
    uint16_t m_output[kOutputWords] = {};
    uint16_t m_previousInput[kAssemblyWords] = {};
    // The communication tools' table: 16-bit registers high byte first.
    alignas(4) uint8_t m_plcTable[2 * kPlcTableWords] = {};

    // Guards both blocks while they are filled or taken.
    SEM_ID m_handOverLock;
    BcrCompareParams_t m_barcode;
    StringInputParams_t m_strings;

    int m_plcProtocol = 0;
    int m_plc32BitFormat = 1;
    int m_stringByteOrderLowHigh = 0;

    uint8_t m_oldLedBits = 0;
    uint16_t m_nextAckFlags = 0;
};

}  // namespace lmsx
