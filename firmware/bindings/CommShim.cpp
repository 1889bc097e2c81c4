// The communication tool's binding: its keys, runs and conditions.
#include "bindings/CommShim.h"

#include <tcl.h>

#include <cstring>
#include <new>
#include <string>

#include "bindings/InspMgrTool.h"
#include "bindings/RcmdShimAccess.h"
#include "bindings/ShimInputs.h"
#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolBinding.h"
#include "bindings/ToolPackage.h"
#include "inspection/InspMgrTask.h"
#include "inspection/InspectionData.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/RCCEscape.h"
#include "tools/output/CommToolDataImage.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

constexpr const char* kCommShimArray = "tcl_comm";
// Instance name under which each run looks up the manager in the shim table.
constexpr const char* kInspectionManager = "theinspmgr";
// Port words in the order of the port name table (letter case counts).
constexpr WordValue kPorts[] = {{"com1", COM1}, {"com2", COM2}, {"ip1", IP1}, {"ip2", IP2}, {"ip3", IP3},
                                {"ip4", IP4},   {"ip5", IP5},   {"ip6", IP6}, {"ip7", IP7}, {"ip8", IP8},
                                {"ip9", IP9},   {"ip10", IP10}, {"plcdata", COMM_PORT_PLCDATA}};
// Kept out of kPorts because it has no port id: setPorts turns it into the rcc flag instead of a
// list entry.
constexpr const char* kRccPort = "rcc";
constexpr WordValue kEols[] = {{"<cr-lf>", EOL_CR_LF}, {"<lf-cr>", EOL_LF_CR}, {"<cr>", EOL_CR}, {"<lf>", EOL_LF}};
// The value is the power of four in the ratio: 16:1 is stored as 2, since 4 * 4 = 16.
constexpr WordValue kResolutions[] = {{"1:1", 0}, {"4:1", 1}, {"16:1", 2}, {"64:1", 3}};
constexpr WordValue kImageTypes[] = {{"grayscale", COMM_IMAGE_GRAY}, {"rgb24bit", COMM_IMAGE_RGB}, {"bayer", COMM_IMAGE_BAYER}};
// Compared with strcmp, so letter case counts: "True" leaves the labels off.
constexpr const char* kLabelsOn[] = {"enabled", "true", "1"};

const ShimMakerRegistration commShimRegistration(TT_COMM, makeToolShim<CommShim>);

// Takes the pointer by reference and nulls it, so a field can be freed again or refilled without a
// double delete.
void freeText(char*& text)
{
    delete[] text;
    text = nullptr;
}

}  // namespace

// m_results points at the tool's own record, so m_tool must be declared before it in the class:
// members are initialised in declaration order, and the reverse would read an empty pointer.
CommShim::CommShim(const char* name, Tcl_HashTable* table)
    : Shim(name, TT_COMM), m_table(table), m_tool(std::make_unique<CommTool>(GetName())),
      m_results(m_tool->get_results_ptr()), m_inspmgr(InspMgrTask::Instance())
{
}

// What the tool has not taken is the binding's to free.
CommShim::~CommShim() { releaseParams(); }

// Does nothing once m_params_handed is set, because the tool then owns the lists and texts. Before
// that it frees them and nulls each pointer, so the destructor may follow a refused CreateShim,
// and CreateShim may be tried again.
void CommShim::releaseParams()
{
    if (m_params_handed) {
        return;
    }
    delete m_params.ports;
    m_params.ports = nullptr;
    freeText(m_params.start_string);
    freeText(m_params.end_string);
    freeText(m_params.delimiter);
    if (m_params.items != nullptr) {
        for (CommToolData* item : *m_params.items) {
            delete item;
        }
        delete m_params.items;
        m_params.items = nullptr;
    }
    // The image item sits in the items list and was deleted with it; only the extra pointer is
    // cleared.
    m_image_item = nullptr;
}

int CommShim::CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    // A second list would overwrite pointers that the tool already owns, so it is refused before
    // any key is read.
    if (m_params_handed) {
        return badValue(interp, "comm parameters, given twice to", GetName());
    }
    ShimParameterList list(interp, kCommShimArray);
    if (list.load(objc, objv, "comm name parameters") != TCL_OK) {
        return TCL_ERROR;
    }
    readKeys(list, interp);
    if (list.finish() != TCL_OK) {
        releaseParams();
        return TCL_ERROR;
    }
    {
        // The lock covers only the read of the mode and is released before the tool opens its
        // ports.
        MutexHold hold(m_inspmgr->taskMutex());
        m_params.output_enabled = m_inspmgr->m_inspect_mode != INSPECT_MODE_TEACH;
    }
    // From here on the tool owns the record's lists and texts.
    m_params_handed = true;
    // A failure here still counts as handed over: releaseParams no longer acts, and another
    // CreateShim on this instance is refused.
    if (!m_tool->initialize(m_params)) {
        return consoleRefusal(interp, "CommShim::CreateShim() ERROR - %s could not take its ports \n", GetName());
    }
    // Only a created tool is numbered for the remote command channel: a
    // refused line must not take a number that the next tool's output needs.
    noteCommToolForRemoteCommands(GetName());
    return TCL_OK;
}

// The order of the keys matters. The items list must exist before the image export and the output
// list push into it, and the start and end strings are read before the image format, which drops
// them again.
void CommShim::readKeys(ShimParameterList& list, Tcl_Interp* interp)
{
    m_params.items = new std::list<CommToolData*>;
    list.apply("param_conditional", [&](const char* name) {
        // A name that is no instance leaves no condition tool.
        m_condition_tool = FindShim(m_table, name);
        return TCL_OK;
    });
    // Letter case is ignored here, unlike the other word keys. An unknown word means no condition,
    // so every permitted run sends.
    list.apply("param_conditional_state", [&](const char* word) {
        m_condition_state = strcasecmp(word, "pass") == 0   ? CONDITION_PASS
                            : strcasecmp(word, "fail") == 0 ? CONDITION_FAIL
                                                            : CONDITION_NONE;
        return TCL_OK;
    });
    // The port key is required. The refusal is given to the list instead of being returned, and
    // CreateShim learns of it from finish().
    if (list.get("param_port") == nullptr) {
        list.keep(consoleRefusal(interp, "CommShim - Error parsing inspection TCL file - Parsing Port Names \n"));
    }
    list.apply("param_port", [&](const char* text) { return setPorts(interp, text); });
    list.apply("param_start_string", [&](const char* text) {
        setText(m_params.start_string, text);
        return TCL_OK;
    });
    list.apply("param_end_string", [&](const char* text) {
        setText(m_params.end_string, text);
        return TCL_OK;
    });
    // Copied byte for byte with its terminator: a backslash followed by t stays two characters,
    // where setText would decode a tab. An empty delimiter is stored as an empty text, not as
    // null.
    list.apply("param_delimiter", [&](const char* text) {
        freeText(m_params.delimiter);
        const size_t size = std::strlen(text) + 1;
        m_params.delimiter = new char[size];
        std::memcpy(m_params.delimiter, text, size);
        return TCL_OK;
    });
    list.apply("param_eol", [&](const char* word) {
        // Any other word leaves the end of line.
        int32_t eol = 0;
        if (parseExactWord(word, kEols, eol)) {
            m_params.eol_type = static_cast<TY_EOL_TYPE>(eol);
        }
        return TCL_OK;
    });
    list.apply("param_labels", [&](const char* word) {
        m_params.labels = false;
        for (const char* on : kLabelsOn) {
            m_params.labels = m_params.labels || std::strcmp(word, on) == 0;
        }
        return TCL_OK;
    });
    // A word of no table is reported and changes nothing.
    list.apply("param_image_export_format", [&](const char* word) {
        setImageExport(word);
        return TCL_OK;
    });
    // The image item, if the format key made one, already holds the earlier level, so a new one
    // must be passed on to it as well as stored. Without that key only the record changes.
    list.apply("param_image_export_resolution", [&](const char* word) {
        if (!parseExactWord(word, kResolutions, m_params.image_decimation_level)) {
            conPrintf("CommShim::ParseImageExportResolution() - Invalid format (%s) \n", word);
        } else if (m_image_item != nullptr) {
            m_image_item->SetDecimationLevel(m_params.image_decimation_level);
        }
        return TCL_OK;
    });
    list.apply("param_image_export_type", [&](const char* word) {
        if (!parseExactWord(word, kImageTypes, m_params.image_type)) {
            conPrintf("CommShim::ParseImageExportType() - Invalid type (%s) \n", word);
        } else if (m_image_item != nullptr) {
            m_image_item->SetImageType(m_params.image_type);
        }
        return TCL_OK;
    });
    // Reports its problems on the console and refuses nothing, hence the fixed TCL_OK. Its items
    // go behind an image item already in the list.
    list.apply("param_output_list", [&](const char* text) {
        ParseOutputList(interp, text);
        return TCL_OK;
    });
}

// Builds a new list and replaces the old one only after every word was recognised, so a bad word
// leaves ports and rcc as they were. For example "com1 rcc ip2" gives COM1 and IP2 with rcc true,
// and "rcc" alone gives an empty list with rcc true.
int CommShim::setPorts(Tcl_Interp* interp, const char* text)
{
    const TclList words(text);
    if (!words.valid()) {
        return consoleRefusal(interp, "CommShim - Error parsing inspection TCL file - Parsing Port Names \n");
    }
    auto* ports = new std::list<TY_COMM_PORT_ID>;
    bool rcc = false;
    for (int i = 0; i < words.size(); ++i) {
        int32_t id = 0;
        if (words.text(i) == kRccPort) {
            rcc = true;
        } else if (parseExactWord(words.text(i).c_str(), kPorts, id)) {
            ports->push_back(static_cast<TY_COMM_PORT_ID>(id));
        } else {
            delete ports;
            return consoleRefusal(interp, "CommShim - Error parsing inspection TCL file - Parsing Port Names \n");
        }
    }
    delete m_params.ports;
    m_params.ports = ports;
    m_params.rcc = rcc;
    return TCL_OK;
}

void CommShim::setText(char*& field, const std::string& text)
{
    // The old text goes first, so an empty new one leaves the field null and not an empty string.
    freeText(field);
    if (text.empty()) {
        return;
    }
    const int size = static_cast<int>(text.size());
    // The buffer has one byte more than the limit given to the decoder, so the terminator fits
    // even if nothing shrinks. The four characters \r\n decode to 2 bytes and the zero goes to
    // raw[2]; a negative count gives an empty text.
    std::unique_ptr<char[]> raw(new char[text.size() + 1]);
    const int bytes = rccDelimRemoveEscChar(text.c_str(), size, raw.get(), size);
    // The record holds terminated texts: a decoded zero byte ends the text.
    raw[static_cast<size_t>(bytes > 0 ? bytes : 0)] = '\0';
    field = raw.release();
}

void CommShim::setImageExport(const char* word)
{
    if (std::strcmp(word, "bmp") != 0) {
        conPrintf("CommShim::ParseImageExportFormat() %s - Invalid format (%s) \n", GetName(), word);
        return;
    }
    // Made once: a repeated call keeps the existing item, so the image is not sent twice. The
    // items list owns it, and m_image_item only lets the later resolution and type keys reach it.
    if (m_image_item == nullptr) {
        m_image_item = new (std::nothrow) CommToolDataImage;
        if (m_image_item == nullptr) {
            conPrintf("CommShim::SetupImageExport() - Error creating CommToolDataImage object \n");
            return;
        }
        m_image_item->SetCommToolPtr(m_tool.get());
        m_image_item->SetDecimationLevel(m_params.image_decimation_level);
        m_image_item->SetImageType(m_params.image_type);
        m_params.items->push_front(m_image_item);
    }
    m_params.image_export = true;
    // An image export carries no start or end string, even when the script gave them; the
    // delimiter is kept.
    freeText(m_params.start_string);
    freeText(m_params.end_string);
}

int CommShim::AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc == 1) {
        run_comm_tool(interp);
        return TCL_OK;
    }
    if (objc > 3) {
        return wrongArgs(interp, "comm ?key? ?value?");
    }
    const char* key = Tcl_GetString(objv[1]);
    if (std::strcmp(key, "result_success") == 0) {
        setIntResult(interp, m_results->success);
    } else if (std::strcmp(key, "result_execution_time") == 0) {
        setIntResult(interp, m_results->execution_time);
    } else {
        // Clears whatever result the interpreter held, so an unknown key does not answer a stale
        // value.
        Tcl_ResetResult(interp);
    }
    return TCL_OK;
}

// Reads the manager's flags, sends or skips the output, then updates the statistics and the
// interpreter's result. The return value is 0 on each path; success is told by the tool's record.
int CommShim::run_comm_tool(Tcl_Interp* interp)
{
    {
        // Held for the flags and the inspection verdict only; the block ends before execute(), so
        // sending does not keep the manager's mutex.
        MutexHold hold(m_inspmgr->taskMutex());
        // A run that is not allowed ends here with success cleared and leaves the statistics
        // untouched.
        if (!m_inspmgr->m_tools_may_run) {
            m_tool->set_success_flag(false);
            m_tool->reset_results();
            setIntResult(interp, m_inspmgr->m_continue ? 1 : 0);
            return 0;
        }
        // When no manager is found under that name, the tool keeps the pass/fail flag it had.
        if (auto* manager = dynamic_cast<InspMgrTool*>(FindShim(m_table, kInspectionManager))) {
            m_tool->set_insp_pass_fail_flag(manager->inspection_passed(this) != 0);
        }
    }
    if (outputDue()) {
        m_tool->execute();
    } else {
        // A skipped output counts as a run of time 0, so it enters the statistics below: after a
        // run of 30 the minimum drops to 0.
        m_tool->set_execution_time(0);
        m_tool->is_connected();
    }
    // The last argument marks the first run, whose time starts both limits.
    widenStatistic(m_stats.exec_time_min, m_stats.exec_time_max, m_results->execution_time, !m_stats_started);
    m_stats_started = true;
    finishToolRun(m_inspmgr, interp);
    return 0;
}

// Without a condition tool or state the output is due. Otherwise the verdict is asked for now, so
// the condition tool should run earlier in the script's iteration. With state fail, a result of 1
// gives false and a result of 0 gives true.
bool CommShim::outputDue()
{
    if (m_condition_tool == nullptr || m_condition_state == CONDITION_NONE) {
        return true;
    }
    const bool passed = m_condition_tool->GetToolResult() != 0;
    return m_condition_state == CONDITION_PASS ? passed : !passed;
}

int CommShim::EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach)
{
    // The chain stops at the first false: after a failed run neither condition is looked at, in
    // teach mode too.
    pass = m_results->success != 0 &&
           plainConditionPasses(conditions, "result_success", static_cast<float>(m_results->success), teach) &&
           plainConditionPasses(conditions, "result_execution_time", static_cast<float>(m_results->execution_time),
                                teach);
    return 0;
}

int CommShim::ResetResults()
{
    // Only the tool's results are reset; m_stats belongs to the binding and goes on across resets.
    m_tool->reset_results();
    return 0;
}

int CommShim::take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot)
{
    // Fields are copied one by one so that no buffer pointer of the live record gets into the
    // snapshot. The unique_ptr holds the block until it is handed over, and the null stands for no
    // parameters.
    auto copy = std::make_unique<ResultsSnapshot<TY_COMM_TOOL_RESULTS, TY_COMM_TOOL_STATS>>();
    copy->results.success = m_results->success;
    copy->results.execution_time = m_results->execution_time;
    copy->results.status = m_results->status;
    copy->stats = m_stats;
    return handOverSnapshot(snapshot, std::move(copy), static_cast<const TY_COMM_TOOL_PARAMS*>(nullptr));
}

}  // namespace lmsx
