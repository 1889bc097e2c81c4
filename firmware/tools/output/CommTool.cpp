// The communication tool: set-up of its mode, one run, and the sending.
#include "tools/output/CommTool.h"

#include <algorithm>
#include <cstring>

#include "runtime/portstead/CommPortHandler.h"
#include "runtime/portstead/CommPortProxy.h"
#include "runtime/portstead/RCCHandler.h"
#include "runtime/rootwork/BaseTask.h"
#include "runtime/rootwork/RemoteCommandReceiver.h"
#include "runtime/rootwork/TaskList.h"
#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolData.h"
#include "tools/output/CommToolDataString.h"
#include "tools/output/CommToolOutputMessage.h"
#include "tools/output/PlcTableSequence.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// The remote-command task turns it into the channel's field delimiter.
constexpr char kRccDelimiter[] = "\x1F";

// The result comes from new char[], so releaseString can free it with delete[]. Copying length + 1
// bytes takes the terminating NUL along.
char* copyOf(const char* text)
{
    const size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

// Frees a record string unless the next record holds the same one.
void releaseString(char*& text, const char* kept)
{
    // When a later record carries the same pointer, the string must survive, because the tool is
    // about to adopt it again. A null text needs no check, since delete[] on null does nothing.
    if (text != kept) {
        delete[] text;
    }
    text = nullptr;
}

bool holds(const std::list<CommToolData*>* items, const CommToolData* item)
{
    return items != nullptr && std::find(items->begin(), items->end(), item) != items->end();
}

}  // namespace

CommTool::CommTool(const char* name) : BaseTool(name), m_portHandler(CommPortHandler::Instance())
{
    m_results.success = 1;
    m_results.execution_time = 0;
    setStatus(STATREP_OK, COMM_STATUS_EXECUTED);
}

CommTool::~CommTool()
{
    // Must run before releaseParams: releaseProxies reads the port ids from m_params.ports, which
    // releaseParams frees.
    releaseProxies();
    // An empty record shares no pointer with the current one, so everything is freed, including
    // the text items that addFramingItems put into the list.
    releaseParams(TY_COMM_TOOL_PARAMS{});
    for (CommToolBuffer* buffer : m_results.buffers) {
        delete buffer;
    }
}

bool CommTool::initialize(TY_COMM_TOOL_PARAMS& params)
{
    if (m_initialized) {
        conPrintf("CommTool::initialize() ERROR - object already initialized \n");
        return false;
    }
    // Frees what an earlier failed call left behind. This has to precede the assignment below,
    // which overwrites the only pointers to it.
    releaseParams(params);
    m_params = params;
    // Only the first place is tested; the same id further back in the list goes through
    // connectPorts like any other port. PLC mode returns early, with no proxies, format set-up,
    // framing items or buffers.
    if (m_params.ports != nullptr && !m_params.ports->empty() && m_params.ports->front() == COMM_PORT_PLCDATA) {
        m_plcMode = true;
        m_initialized = true;
        return true;
    }
    if (!connectPorts()) {
        return false;
    }
    // Has to come before addFramingItems: in RCC mode it clears the start and end strings, and
    // that is what keeps them out of the item list.
    setUpFormat();
    addFramingItems();
    // Counts the list after framing, since render pairs buffers and items by position. Three items
    // with both a start and an end string give five buffers.
    for (size_t i = 0; i < m_params.items->size(); ++i) {
        m_results.buffers.push_back(new CommToolBuffer(BUFFER_CAPACITY));
    }
    m_initialized = true;
    return true;
}

bool CommTool::comm_tool_set(TY_COMM_TOOL_PARAMS& params) { return initialize(params); }

void CommTool::releaseParams(const TY_COMM_TOOL_PARAMS& next)
{
    if (m_params.ports != next.ports) {
        delete m_params.ports;
    }
    m_params.ports = nullptr;
    releaseString(m_params.start_string, next.start_string);
    releaseString(m_params.end_string, next.end_string);
    releaseString(m_params.delimiter, next.delimiter);
    if (m_params.items != nullptr) {
        for (CommToolData* item : *m_params.items) {
            // Items are compared one by one even when the two lists are different objects, because
            // a new list may still hold items of the old one. If both records share the list
            // itself, every item is found and nothing in it is freed.
            if (!holds(next.items, item)) {
                delete item;
            }
        }
        if (m_params.items != next.items) {
            delete m_params.items;
        }
    }
    m_params.items = nullptr;
}

bool CommTool::connectPorts()
{
    RCCHandler* channel = RCCHandler::Instance();
    // Cleared on each attempt, because a failed earlier call may have left it set and execute
    // picks its status code from it.
    m_rccPort = false;
    if (m_params.ports == nullptr) {
        return true;
    }
    bool failed = false;
    for (TY_COMM_PORT_ID id : *m_params.ports) {
        // Meeting the channel's port ends the loop without setting failed, but the call still
        // returns false. m_rccPort stays true afterwards, so execute can report
        // COMM_STATUS_PORT_USED_BY_RCC.
        if (channel->is_port_rcc(id)) {
            m_rccPort = true;
            break;
        }
        CommPortProxy* proxy = nullptr;
        m_portStatus = m_portHandler->get_port_proxy(id, proxy);
        if (m_portStatus != COMM_OK) {
            conPrintf("CommTool::initialize() ERROR get_port_proxy failed \n");
            failed = true;
            break;
        }
        m_portStatus = proxy->connect();
        if (m_portStatus != COMM_OK) {
            conPrintf("CommTool::initialize() ERROR - proxy connect() failed \n");
            // Obtained but not connected: only its user count goes back.
            m_portHandler->release_port_proxy(id);
            failed = true;
            break;
        }
        // Added only once connected, so m_proxies matches the leading part of the port list. If
        // the third of three ports fails to connect, that one is released above and the first two
        // by releaseProxies.
        m_proxies.push_back(proxy);
    }
    if (failed || m_rccPort) {
        releaseProxies();
        return false;
    }
    return true;
}

void CommTool::releaseProxies()
{
    // Proxies were obtained in port-list order, so each pairs with the id at
    // its position.
    auto id = m_params.ports != nullptr ? m_params.ports->begin() : std::list<TY_COMM_PORT_ID>::iterator();
    for (CommPortProxy* proxy : m_proxies) {
        proxy->disconnect();
        // The iterator cannot run past the list: there are never more proxies than ports, and with
        // a null port list there are none.
        m_portHandler->release_port_proxy(*id++);
    }
    m_proxies.clear();
}

void CommTool::setUpFormat()
{
    m_format.set_rcc_enabled_flag(m_params.rcc);
    if (m_params.rcc) {
        m_params.labels = false;
        releaseString(m_params.delimiter, nullptr);
        // The record must hold a heap copy, not the constant itself, because releaseParams later
        // applies delete[] to this field.
        m_params.delimiter = copyOf(kRccDelimiter);
        releaseString(m_params.start_string, nullptr);
        releaseString(m_params.end_string, nullptr);
    }
    // The end of line first: the delimiter word "EOL" takes it.
    m_format.set_eol_string(m_params.eol_type);
    m_format.set_delimiter_string(m_params.delimiter != nullptr ? m_params.delimiter : " ");
    m_format.set_labels_enabled_flag(m_params.labels);
}

void CommTool::addFramingItems()
{
    // From here on the list is never null outside PLC mode, which lets initialize and render use
    // it unchecked.
    if (m_params.items == nullptr) {
        m_params.items = new std::list<CommToolData*>;
    }
    if (m_params.start_string != nullptr) {
        m_params.items->push_front(new CommToolDataString(m_params.start_string));
    }
    if (m_params.end_string != nullptr) {
        m_params.items->push_back(new CommToolDataString(m_params.end_string));
    }
}

bool CommTool::execute()
{
    if (!m_initialized) {
        conPrintf("CommTool::execute() ERROR - object not initialized \n");
        m_results.success = 0;
        setStatus(STATREP_NOT_INITIALIZED, m_rccPort ? COMM_STATUS_PORT_USED_BY_RCC : COMM_STATUS_EXECUTED);
        return false;
    }
    // Asked on every run, not just at set-up. This return comes before reset_results, so the
    // buffers and execution time of the previous run stay as they were.
    if (m_params.rcc && !RCCHandler::Instance()->is_rcc_enabled()) {
        // A run whose output the channel refuses has failed: a test tool that
        // reads success must not see the last run's (or a new tool's) 1.
        m_results.success = 0;
        setStatus(STATREP_TOOL_FAILED, COMM_STATUS_RCC_DISABLED);
        return false;
    }
    StartTiming();
    // Leaves success 0 and a not-initialized status, so the two lines after it are needed to start
    // the run as good. The steps that follow only ever lower success to 0.
    reset_results();
    m_results.success = 1;
    setStatus(STATREP_OK, COMM_STATUS_EXECUTED);
    if (m_plcMode) {
        // Stored whether or not output is enabled: only sending is skipped.
        storePlcData();
    } else {
        render();
        if (m_params.output_enabled) {
            if (m_params.rcc) {
                postToRemoteCommandTask();
            } else {
                sendToPorts();
            }
        }
    }
    m_results.execution_time = ComputeExecutionTime();
    return m_results.success != 0;
}

void CommTool::storePlcData()
{
    // Returning before beginStores keeps the begin and end calls paired.
    if (m_params.items == nullptr) {
        return;
    }
    PlcTableSequence::beginStores();
    for (CommToolData* item : *m_params.items) {
        if (item != nullptr) {
            item->StorePlcData();
        }
    }
    PlcTableSequence::endStores();
}

void CommTool::render()
{
    auto buffer = m_results.buffers.begin();
    for (CommToolData* item : *m_params.items) {
        // Advances before the null check, so a null item still uses up its buffer and later items
        // keep theirs.
        CommToolBuffer* into = *buffer++;
        if (item == nullptr) {
            continue;
        }
        item->add2buffer(into, &m_format);
        // An overflow fails the run but does not stop the loop; the remaining items still render.
        if (into->is_overflowed()) {
            m_results.success = 0;
            setStatus(STATREP_TOOL_FAILED, COMM_STATUS_BUFFER_OVERFLOW);
        }
    }
}

void CommTool::postToRemoteCommandTask()
{
    BaseTask* task = remoteCommandTask();
    if (task == nullptr) {
        conPrintf("CommTool::execute() ERROR - no remote command task, output dropped \n");
        return;
    }
    for (const CommToolBuffer* buffer : m_results.buffers) {
        // Skips buffers left empty, such as that of a null item, so no empty message is posted.
        if (buffer->GetNumBytesInBuffer() < 1) {
            continue;
        }
        CMF_Command_VAR* message = newCommToolOutputMessage(GetName(), *buffer);
        // Never waits: a full queue must not stall the inspection.
        if (task->putNoWaitQueue(message) != 0) {
            conPrintf("CommTool::execute() ERROR - remote command task queue refused the output \n");
            deleteCommToolOutputMessage(message);
        }
    }
}

void CommTool::sendToPorts()
{
    for (CommPortProxy* proxy : m_proxies) {
        for (const CommToolBuffer* buffer : m_results.buffers) {
            const int bytes = buffer->GetNumBytesInBuffer();
            if (bytes < 1) {
                continue;
            }
            m_portStatus = proxy->send(buffer->get_buffer_head_ptr(), bytes);
            if (m_portStatus != COMM_OK) {
                m_results.success = 0;
                setStatus(STATREP_TOOL_FAILED, COMM_STATUS_PORT_NOT_CONNECTED);
                // Gives up on this port's remaining buffers only; the next port still gets the
                // full output. Success stays 0 even if later ports succeed, and this status
                // replaces an overflow status set by render.
                break;
            }
        }
    }
}

bool CommTool::is_connected()
{
    m_results.success = 1;
    // With output disabled nothing would be sent, so the ports are not asked.
    if (!m_params.output_enabled) {
        return true;
    }
    for (const CommPortProxy* proxy : m_proxies) {
        if (!proxy->is_connected()) {
            m_results.success = 0;
            return false;
        }
    }
    return true;
}

void CommTool::reset_results()
{
    m_results.success = 0;
    m_results.execution_time = 0;
    setStatus(STATREP_NOT_INITIALIZED, COMM_STATUS_EXECUTED);
    // The buffers are emptied, not freed, so the same ones serve every run and stay matched to the
    // items.
    for (CommToolBuffer* buffer : m_results.buffers) {
        buffer->reset_buffer();
    }
}

void CommTool::setStatus(StatRepGenCodeType generic, CommToolStatusCode specific)
{
    m_results.status = StatusReport(TT_COMM, generic, specific);
}

bool CommTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID, int&, int)
{
    conPrintf("CommTool::GetResult functions not defined at this time\n");
    return true;
}

bool CommTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID, float&, int, bool)
{
    conPrintf("CommTool::GetResult functions not defined at this time\n");
    return true;
}

bool CommTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID, tagFPOINT&, int, bool)
{
    conPrintf("CommTool::GetResult functions not defined at this time\n");
    return true;
}

}  // namespace lmsx
