#pragma once
// The communication tool (tool type 15): sends results of other tools out
// of the sensor. Once per inspection run every output item renders into its
// own buffer and the buffers go, in item order, to every destination port.
// Two modes replace the ports: PLC mode (first port `plcdata`), where every
// item stores into the PLC register table instead, and RCC mode, where each
// rendered buffer is posted to the remote-command task (message 1330,
// CommToolOutputMessage.h). The mode is fixed by initialize.
//
// Runs in the task that runs the inspection script, which alone calls it:
// construct, initialize once, then per run execute (or is_connected alone
// when the script skips the output), destroy when the script is unloaded.
#include <cstdint>
#include <list>

#include "storage/CommPortId.h"
#include "tools/inspection/BaseTool.h"
#include "tools/output/CommToolDataFormat.h"
#include "tools/output/CommToolRecords.h"

namespace lmsx {

class CommPortHandler;
class CommPortProxy;
class CommToolBuffer;
class CommToolData;

// The port id of the PLC register table (script word `plcdata`); it is the
// PLC mode only in the first place of the port list.
constexpr TY_COMM_PORT_ID COMM_PORT_PLCDATA = static_cast<TY_COMM_PORT_ID>(17);

// Specific codes of the tool's status words (component 15).
enum CommToolStatusCode : unsigned char {
    COMM_STATUS_EXECUTED = 0,
    COMM_STATUS_BUFFER_OVERFLOW = 1,
    COMM_STATUS_PORT_NOT_CONNECTED = 2,
    COMM_STATUS_PORT_USED_BY_RCC = 3,
    COMM_STATUS_RCC_DISABLED = 4,
};

// The parameter record handed to initialize, filled by the script binding.
//
// Ownership: from initialize on, the tool owns everything the record points
// to and frees it when it is destroyed: the port list and the item list
// with `delete`, every item through its virtual destructor, the three
// strings with `delete[]` (so the binding allocates them with new[]). The
// record is copied field by field: the caller keeps the pointers but must
// not free or change what they point to. A call refused because the tool is
// already initialised takes nothing; the caller keeps what that record
// points to. A second call after a failed one takes the new record and frees
// what the first left, except pointers both records share.
struct TY_COMM_TOOL_PARAMS {
    // Destination ports in script order; null reads as an empty list.
    std::list<TY_COMM_PORT_ID>* ports = nullptr;
    char* start_string = nullptr;  // sent in front of the items; null: none
    char* end_string = nullptr;    // sent after the items; null: none
    char* delimiter = nullptr;     // null: one blank
    TY_EOL_TYPE eol_type = EOL_CR_LF;
    bool labels = false;
    // False (teach mode at script load): items render, or store into the
    // PLC table, but nothing is sent or posted.
    bool output_enabled = false;
    // The output items in output order; null reads as an empty list.
    std::list<CommToolData*>* items = nullptr;
    bool image_export = false;           // read by the binding only
    int32_t image_decimation_level = 0;  // copied into the image item by the binding
    int32_t image_type = 0;              // likewise
    bool rcc = false;                    // RCC mode (port word `rcc`)
};

class CommTool : public BaseTool {
public:
    // What every item's buffer holds.
    static constexpr int BUFFER_CAPACITY = 16384;

    // The name pointer is kept (BaseTool). Result record: success 1, status
    // (6, 0), no buffers.
    explicit CommTool(const char* name);
    // Disconnects and releases every proxy, then frees what the parameter
    // record points to and the buffers.
    ~CommTool() override;

    // Takes over the record (see TY_COMM_TOOL_PARAMS) and sets up the mode:
    // PLC mode when the first port is plcdata; otherwise connects every port
    // (stopping, and failing, at the port of the enabled remote command
    // channel or at a port that cannot be had or connected, every proxy
    // obtained then released again), sets up the format, wraps the start and
    // end strings in text items at the ends of the item list (RCC mode drops
    // them) and makes one buffer per item. False when already initialised or
    // a port failed; a failed call may be followed by another.
    bool initialize(TY_COMM_TOOL_PARAMS& params);
    // The value of initialize.
    bool comm_tool_set(TY_COMM_TOOL_PARAMS& params);

    // One run: renders every item (or stores into the PLC table) and then
    // sends, posts or, in PLC mode, has stored. Answers the success field,
    // which is 0 after a buffer overflow or a failed send and for a tool
    // not initialised. In RCC mode with the channel disabled the run does
    // nothing and answers false, the success field keeping its value.
    // Never blocks on the remote-command task: a post its queue refuses is
    // dropped with a console line.
    bool execute();
    // Success := 1; with output disabled true; else false (success 0) when
    // a destination port is not connected.
    bool is_connected();
    // Success 0, execution time 0, status (7, 0), every buffer emptied.
    void reset_results();

    TY_COMM_TOOL_RESULTS* get_results_ptr() { return &m_results; }
    void set_success_flag(bool success) { m_results.success = success ? 1 : 0; }
    void set_execution_time(int32_t time) { m_results.execution_time = time; }
    // Kept for the binding; nothing reads it.
    void set_insp_pass_fail_flag(bool passed) { m_inspPassed = passed; }
    bool is_initialized() const { return m_initialized; }

    // The tool offers no results of its own: each prints its console line
    // and answers true, leaving the value alone.
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int index) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int index, bool rwc) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT& value, int index, bool rwc) override;

private:
    // Frees what the record points to, except what `next` points to too.
    void releaseParams(const TY_COMM_TOOL_PARAMS& next);
    // Connects the port list's ports; false after a failure or at the
    // channel's port, with every proxy released.
    bool connectPorts();
    void releaseProxies();
    void setUpFormat();
    void addFramingItems();
    void render();
    void storePlcData();
    void postToRemoteCommandTask();
    void sendToPorts();
    void setStatus(StatRepGenCodeType generic, CommToolStatusCode specific);

    CommToolDataFormat m_format;
    bool m_initialized = false;
    TY_COMM_TOOL_PARAMS m_params;
    TY_COMM_TOOL_RESULTS m_results;
    CommPortHandler* m_portHandler;
    std::list<CommPortProxy*> m_proxies;
    int m_portStatus = 0;  // result of the last port operation
    bool m_plcMode = false;
    bool m_rccPort = false;  // the port list names the channel's port
    bool m_inspPassed = false;
};

}  // namespace lmsx
