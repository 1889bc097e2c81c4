// The test tool's run: the inputs' states, their combination by the boolean
// operation, the output, the execution time.
#include <tcl.h>

#include "acquisition/Stq.h"
#include "bindings/TCLWrapper.h"
#include "bindings/TestShim.h"
#include "hal/CamHal.h"
#include "inspection/InspMgrTask.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemError.h"
#include "runtime/portstead/SystemTimer.h"
#include "runtime/portstead/SystemUptime.h"

namespace lmsx {

namespace {

// combine() computes NAND, NOR and NXOR exactly as AND, OR and XOR. The inversion goes into the
// logical output alone, so success keeps the uninverted value.
bool inverting(int32_t operation)
{
    return operation == TestShim::OP_NAND || operation == TestShim::OP_NOR || operation == TestShim::OP_NXOR;
}

}  // namespace

int TestShim::RunTool()
{
    uint32_t start = 0;
    {
        // The hold ends with this block, so the inputs are evaluated without the mutex.
        MutexHold hold(m_inspmgr->taskMutex());
        if (!m_inspmgr->m_tools_may_run) {
            ResetResults();
            return 1;
        }
        // Runs before the inputs are evaluated, so this run already tests against the values just
        // stored.
        RemoteTeachUpdate();
        m_uptime->get_hardware_timestamp(start);
        // evaluateInput() records a name while this is null; a name left from the previous run
        // would hide this run's first failure.
        m_failed_tool = nullptr;
    }
    TY_INSPECT_MODE mode = INSPECT_MODE_IDLE;
    m_inspmgr->get_inspection_mode(mode);
    const bool teach = mode == INSPECT_MODE_TEACH;

    for (int n = 0; n < INPUTS; ++n) {
        // Set before the call, because evaluateInput() clears the flag for an input that is not
        // given.
        m_in_use[n] = true;
        m_state[n] = evaluateInput(n, teach);
    }
    m_results.success = combine();
    setLogicalOutput();
    for (int n = 0; n < INPUTS; ++n) {
        m_results.logical_input[n] = m_in_use[n] ? m_state[n] : -1;
    }
    if (m_params.output >= 0 && !teach) {
        // With set-on-fail the output fires on a logical output of 0, so a NAND whose inputs all
        // pass fires it.
        const bool fire = m_set_on_fail ? m_results.logical_output == 0 : m_results.logical_output != 0;
        Stq::Instance()->InspFireOutput(m_params.output, fire);
    }
    if (m_interp != nullptr) {
        setIntResult(m_interp, m_results.success);
    }
    uint32_t now = 0;
    m_uptime->get_hardware_timestamp(now);
    // Unsigned subtraction keeps the difference right across one wrap of the 32-bit count: from
    // 0xFFFFFFF0 to 0x10 is 32 counts.
    const uint32_t elapsed = (now - start) / SystemTimer::COUNTS_PER_100_MICROSECONDS;
    // A completed run reports at least 1, even when it took less than one unit; 0 is what
    // ResetResults() leaves.
    m_results.execution_time = static_cast<int32_t>(elapsed) <= 0 ? 1 : static_cast<int32_t>(elapsed);
    UpdateStats();
    return 0;
}

int TestShim::evaluateInput(int n, bool teach)
{
    const bool invert = m_params.input_invert[n] != 0;
    if (Shim* input = m_input[n]) {
        bool pass = false;
        // A test tool is asked even when its success is 0, because its logical output may still be
        // 1: a NAND with one failing input has success 0 and passes here. Another tool that did
        // not succeed keeps pass false, which an inverted input turns into state 1.
        if (input->Succeeded() != 0 || input->GetType() == TT_TEST) {
            input->EvaluateTest(&m_params.conditions[n], pass, teach);
        }
        const int32_t state = (pass != invert) ? 1 : 0;
        // Judged after the inversion, so an inverted input names its tool when that tool passed.
        if (state == 0 && m_failed_tool == nullptr) {
            m_failed_tool = input->GetName();
        }
        return state;
    }
    const int32_t source = m_params.input_source[n];
    if (source == SOURCE_TOOL) {
        m_in_use[n] = false;
        return 0;
    }
    if (source == SOURCE_SYSTEM_ERROR) {
        bool occurred = false;
        m_system_error->system_error_occurred(occurred);
        return (occurred != invert) ? 1 : 0;
    }
    // A line that cannot be read does not pass, inverted or not: nothing
    // is known of its level.
    char level = 0;
    if (source == SOURCE_NO_LINE || m_camhal == nullptr || m_camhal->get_sampled_input(source, level) == 0) {
        return 0;
    }
    return ((level != 0) != invert) ? 1 : 0;
}

int TestShim::combine() const
{
    const int32_t operation = m_params.boolean_operation;
    if (operation == OP_XOR || operation == OP_NXOR) {
        int inUse = 0;
        int passing = 0;
        for (int n = 0; n < INPUTS; ++n) {
            if (m_in_use[n]) {
                ++inUse;
                passing += m_state[n] != 0 ? 1 : 0;
            }
        }
        // Odd parity over the inputs in use: states 1, 1, 1 give 1, and 1, 1, 0 give 0. With fewer
        // than two inputs in use the answer is 0 whatever their states.
        return inUse >= 2 && passing % 2 == 1 ? 1 : 0;
    }
    // An operation outside the enumeration falls through to the OR branch. With no input in use,
    // AND yields 1 and OR yields 0.
    const bool all = operation == OP_AND || operation == OP_NAND;
    if (all) {
        for (int n = 0; n < INPUTS; ++n) {
            if (m_in_use[n] && m_state[n] == 0) {
                return 0;
            }
        }
        return 1;
    }
    for (int n = 0; n < INPUTS; ++n) {
        if (m_in_use[n] && m_state[n] != 0) {
            return 1;
        }
    }
    return 0;
}

void TestShim::setLogicalOutput()
{
    m_results.logical_output = inverting(m_params.boolean_operation) ? (m_results.success != 0 ? 0 : 1)
                                                                      : m_results.success;
}

int TestShim::EvaluateTest(std::list<TestCondition>*, bool& pass, bool)
{
    pass = m_results.logical_output != 0;
    return 0;
}

// m_state and m_in_use keep the last run's values. The logical output becomes 0 for the inverting
// operations too, so a test tool fed by this one sees no pass.
int TestShim::ResetResults()
{
    m_results.success = 0;
    m_results.execution_time = 0;
    m_results.logical_output = 0;
    for (int32_t& input : m_results.logical_input) {
        input = -1;
    }
    m_failed_tool = nullptr;
    return 0;
}

void TestShim::UpdateResult(int input)
{
    // A number outside 1 to 4 changes no state, but the success and the logical output are still
    // recomputed below.
    if (input >= 1 && input <= INPUTS) {
        m_state[input - 1] = 1;
        m_results.logical_input[input - 1] = 1;
    }
    bool anyInUse = false;
    bool allPass = true;
    for (int n = 0; n < INPUTS; ++n) {
        if (m_in_use[n]) {
            anyInUse = true;
            allPass = allPass && m_state[n] != 0;
        }
    }
    m_results.success = anyInUse && allPass ? 1 : 0;
    setLogicalOutput();
}

void TestShim::UpdateStats() { updateExecutionStats(m_stats, m_stats_valid, m_results.execution_time); }

int TestShim::RemoteTeachUpdate()
{
    if (m_inspmgr->m_inspect_mode != INSPECT_MODE_REMOTE_TEACH || !m_remote_teachable) {
        return 1;
    }
    for (int n = 0; n < INPUTS; ++n) {
        if (m_input[n] != nullptr) {
            m_input[n]->UpdateTest(&m_params.conditions[n]);
        }
    }
    return 1;
}

}  // namespace lmsx
