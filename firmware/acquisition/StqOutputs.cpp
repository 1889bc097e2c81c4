// Outputs driven by the timer queue: delays from the trigger, pulses,
// latched and trigger-gated outputs, and the shared strobe line.
#include "acquisition/CamTaskLink.h"
#include "acquisition/Stq.h"
#include "acquisition/TriggerState.h"
#include "hal/CamHal.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemError.h"
#include "runtime/portstead/SystemTimer.h"
#include "storage/LMSXFileIO.h"

namespace lmsx {

namespace {

constexpr int32_t kErrorFirePulseMaximum = 23;
constexpr int32_t kErrorSetPulseMaximum = 24;

int32_t outputTickDiff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }

_OutputSettings settingsOf(int output)
{
    return LMSXFileIO::Instance()->GetOutputProperty(static_cast<uint16_t>(output));
}

bool validOutput(int output) { return output >= 0 && output < Stq::kOutputs; }

uint32_t triggerTimestamp(uint32_t previous)
{
    CamTaskLink* camTask = CamTaskLink::Current();
    return camTask != nullptr ? camTask->get_trigger_timestamp() : previous;
}

}  // namespace

void Stq::driveOutput(int output, bool active)
{
    const bool normallyOpen = settingsOf(output).contact != OUTPUT_NORMALLYCLOSED;
    if (CamHal* hal = CamHal::Instance()) {
        hal->setDigOut(active == normallyOpen, output);
    }
}

void Stq::SetOutput(int output)
{
    MutexHold hold(m_output_sync);
    if (m_outputsEnabled != 0) {
        driveOutput(output, true);
    }
}

void Stq::ClearOutput(int output)
{
    MutexHold hold(m_output_sync);
    if (m_outputsEnabled != 0) {
        driveOutput(output, false);
    }
}

void Stq::set_outputs_enabled_state(bool enabled)
{
    MutexHold timers(m_sync_stq_singleton);
    MutexHold outputs(m_output_sync);
    m_outputsEnabled = enabled ? 1 : 0;
}

void Stq::get_outputs_enabled_state(bool& enabled)
{
    MutexHold timers(m_sync_stq_singleton);
    MutexHold outputs(m_output_sync);
    enabled = m_outputsEnabled != 0;
}

void Stq::LoadInsp()
{
    MutexHold hold(m_sync_stq_singleton);
    m_delayedCount = 0;
    for (int32_t& flag : m_inInspection) {
        flag = 0;
    }
    TriggerState* triggerState = TriggerState::getInstance();
    triggerState->setGatedTrigger(false);
    CamHal* hal = CamHal::Instance();
    if (hal == nullptr) {
        return;
    }
    for (int pin = 0; pin < NUM_IO_PINS; ++pin) {
        const IO_TYPE type = hal->Get_IOPin_IOType(pin);
        int output = -1;
        bool gatedCheck = false;
        switch (type) {
        case IO_OUTPUT:
            if (settingsOf(pin).durationType == OUTPUT_TRIGGERGATED) {
                triggerState->setGatedTrigger(true);
            }
            continue;
        case IO_PASS:
        case IO_FAIL:
        case IO_SYSERR:
        case IO_MISSEDTRIGGER:
            gatedCheck = true;
            output = type;
            break;
        case IO_READY:
        case IO_ONLINE:
            output = type;
            break;
        default:
            continue;
        }
        const _OutputSettings settings = settingsOf(output);
        if (settings.delay != 0 || settings.durationType == OUTPUT_TIME) {
            SetOutputInInsp(output);
        }
        if (gatedCheck && settings.durationType == OUTPUT_TRIGGERGATED) {
            triggerState->setGatedTrigger(true);
        }
    }
}

void Stq::SetOutputInInsp(int output)
{
    if (!validOutput(output)) {
        return;
    }
    MutexHold hold(m_sync_stq_singleton);
    m_inInspection[output] = 1;
    m_outputState[output] = OS_IDLE;
    const _OutputSettings settings = settingsOf(output);
    if (settings.delay == 0 || settings.delayType != OUTPUT_TIME) {
        return;
    }
    for (int32_t i = 0; i < m_delayedCount; ++i) {
        if (m_delayedOutput[i] == output) {
            return;
        }
    }
    if (m_delayedCount >= kOutputs) {
        return;
    }
    // Insertion sort: an equal delay lands after the entries already there.
    int32_t at = m_delayedCount;
    while (at > 0 && m_delayedDelay[at - 1] > settings.delay) {
        m_delayedOutput[at] = m_delayedOutput[at - 1];
        m_delayedDelay[at] = m_delayedDelay[at - 1];
        --at;
    }
    m_delayedOutput[at] = output;
    m_delayedDelay[at] = settings.delay;
    ++m_delayedCount;
}

void Stq::UpdateCurrentOutputTimers()
{
    MutexHold hold(m_sync_stq_singleton);
    for (int32_t& state : m_outputState) {
        if (state != OS_ON) {
            state = OS_IDLE;
        }
    }
}

void Stq::loadOutputSetTimers()
{
    MutexHold hold(m_sync_stq_singleton);
    if (m_delayedCount == 0) {
        return;
    }
    m_triggerTimestamp = triggerTimestamp(m_triggerTimestamp);
    for (int output = 0; output < kOutputs; ++output) {
        removeOutputTimers(output + kOutputSetKey);
        m_pendingSet[output] = 0;
    }
    for (int32_t i = 0; i < m_delayedCount; ++i) {
        const int output = m_delayedOutput[i];
        const uint32_t expiry = m_triggerTimestamp +
                                static_cast<uint32_t>(m_delayedDelay[i]) * SystemTimer::COUNTS_PER_MILLISECOND -
                                FIXED_HARDWARE_FILTER_OFFSET_MSEC;
        if (outputTickDiff(expiry, m_timer->getTimeStamp()) < static_cast<int32_t>(DOUBLE_HANDLE_INTERRUPT_WINDOW)) {
            m_outputState[output] = OS_TOO_LATE;
            m_pendingSet[output] = 0;
            continue;
        }
        m_pendingSet[output] = putTimer(output + kOutputSetKey, static_cast<int32_t>(expiry), true);
        if (m_pendingSet[output] == 0) {
            m_outputState[output] = OS_TOO_LATE;
        }
    }
}

int Stq::InspFireOutput(int output, bool fire)
{
    if (!validOutput(output)) {
        return 1;
    }
    MutexHold hold(m_sync_stq_singleton);
    const _OutputSettings settings = settingsOf(output);
    if (settings.durationType == OUTPUT_TRIGGERGATED &&
        TriggerState::getInstance()->getTriggerState() == TriggerState::TS_INACTIVE) {
        return 1;
    }
    m_triggerTimestamp = triggerTimestamp(m_triggerTimestamp);
    int32_t& state = m_outputState[output];
    if (fire) {
        if (settings.delay != 0 && state != OS_TOO_LATE) {
            state = OS_SET_REQUESTED;
            return 1;
        }
        SetOutput(output);
        state = OS_ON;
        if (settings.durationType == OUTPUT_TIME) {
            removeOutputTimers(output + kOutputClearKey);
            if (settings.duration > MAX_DELAY_VALUE_MSEC) {
                m_systemError->set_system_error(kErrorFirePulseMaximum);
            } else if (loadOutputClearTimer(output, m_timer->getTimeStamp() +
                                                        settings.duration * SystemTimer::COUNTS_PER_MILLISECOND) == 0) {
                ClearOutput(output);
                state = OS_OFF;
            }
        }
        return 1;
    }
    if (settings.durationType == OUTPUT_TRIGGERGATED ||
        (settings.durationType == OUTPUT_LATCHED && (settings.delay == 0 || state == OS_TOO_LATE))) {
        ClearOutput(output);
        if (state == OS_ON) {
            state = OS_OFF;
        }
    } else {
        state = OS_CLEAR_REQUESTED;
    }
    return 1;
}

void Stq::StqSetOutput(int output, uint32_t expiry)
{
    if (!validOutput(output)) {
        return;
    }
    m_pendingSet[output] = 0;
    int32_t& state = m_outputState[output];
    switch (state) {
    case OS_SET_REQUESTED: {
        SetOutput(output);
        state = OS_ON;
        const _OutputSettings settings = settingsOf(output);
        if (settings.delayType == OUTPUT_TIME && settings.durationType == OUTPUT_TIME) {
            // The pulse counts from the set timer's own expiry, not from now.
            removeOutputTimers(output + kOutputClearKey);
            if (settings.duration > MAX_DELAY_VALUE_MSEC) {
                m_systemError->set_system_error(kErrorSetPulseMaximum);
            } else if (loadOutputClearTimer(output, expiry + settings.duration * SystemTimer::COUNTS_PER_MILLISECOND) ==
                       0) {
                ClearOutput(output);
                state = OS_OFF;
            }
        }
        break;
    }
    case OS_IDLE:
        state = OS_TOO_LATE;
        break;
    case OS_CLEAR_REQUESTED:
        ClearOutput(output);
        state = OS_OFF;
        break;
    default:
        break;
    }
}

void Stq::StqClearOutput(int output)
{
    if (!validOutput(output)) {
        return;
    }
    ClearOutput(output);
    if (m_outputState[output] == OS_ON) {
        m_outputState[output] = OS_OFF;
    }
}

void Stq::ClearAllOutputs()
{
    CamHal* hal = CamHal::Instance();
    if (hal == nullptr) {
        return;
    }
    IO_CONFIG_STRUCT configs[NUM_IO_PINS];
    hal->get_all_io_configuration(configs);
    for (const IO_CONFIG_STRUCT& config : configs) {
        switch (config.ioType) {
        case IO_OUTPUT:
            ClearOutput(config.pinId);
            break;
        case IO_PASS:
        case IO_FAIL:
        case IO_MISSEDTRIGGER:
            ClearOutput(config.ioType);
            break;
        default:
            break;
        }
    }
}

void Stq::ClearTriggerGatedOutputs()
{
    MutexHold hold(m_sync_stq_singleton);
    CamHal* hal = CamHal::Instance();
    if (hal == nullptr) {
        return;
    }
    for (int pin = 0; pin < NUM_IO_PINS; ++pin) {
        const IO_TYPE type = hal->Get_IOPin_IOType(pin);
        int output;
        switch (type) {
        case IO_OUTPUT:
            output = pin;
            break;
        case IO_PASS:
        case IO_FAIL:
        case IO_SYSERR:
        case IO_MISSEDTRIGGER:
            output = type;
            break;
        default:
            continue;
        }
        if (settingsOf(output).durationType == OUTPUT_TRIGGERGATED) {
            ClearOutput(output);
        }
    }
}

void Stq::SetStrobeOutput()
{
    MutexHold hold(m_output_sync);
    if (m_strobeCount <= 1) {
        ++m_strobeCount;
    }
    driveOutput(OUT_STROBE, true);
}

void Stq::ClearStrobeOutput()
{
    MutexHold hold(m_output_sync);
    if (m_strobeCount > 0) {
        --m_strobeCount;
    }
    if (m_strobeCount == 0) {
        driveOutput(OUT_STROBE, false);
    }
}

}  // namespace lmsx
