// The inspection script with its use count, and the choice of writer by
// tool type. The writers are in one source per tool family.
#include "inspection/InspectionScript.h"

#include "script/TclInterface.h"
#include "tools/inspection/BarcodeTool.h"
#include "tools/inspection/CoordinateTool.h"
#include "tools/inspection/MathTool.h"
#include "tools/inspection/StringTool.h"
#include "tools/ocr/OcrToolDefs.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Wraps a TclInterface that several log entries can share and routes each tool snapshot to the
// writer for its type. A script is built with a file name, loaded from the inspection container or
// the Tcl file, updated tool by tool through update_tool_tcl_interface, and then written to a file
// or buffer. Records are fetched by type, so an absent block or a record of another type arrives
// at a writer as null. The use count only tracks holders; the last one deletes the object.
template <class T>
const T* resultsOf(TY_TOOL_DATA_UNION data)
{
    return data.block != nullptr ? data.block->results<T>() : nullptr;
}

const TY_TOOL_STATS* statsOf(TY_TOOL_DATA_UNION data)
{
    return data.block != nullptr ? data.block->statistics<TY_TOOL_STATS>() : nullptr;
}

}  // namespace

// The creator is the first holder, hence a count of 1. Without a file name m_script stays null,
// and the loading and output methods then fail or do nothing.
InspectionScript::InspectionScript(const char* fileName) : m_script(nullptr), m_count(1)
{
    if (fileName != nullptr) {
        m_script = new TclInterface();
        m_script->SetFilename(fileName);
    }
}

InspectionScript::~InspectionScript() { delete m_script; }

bool InspectionScript::InitFromInspectionContainer()
{
    return m_script != nullptr && m_script->InitFromInspectionContainer() != nullptr;
}

bool InspectionScript::InitFromTclFile() { return m_script != nullptr && m_script->InitFromFile() != nullptr; }

void InspectionScript::GetToolDefs(const ToolDefList** defs)
{
    // Without a model the caller's pointer is left as it was, so it should be initialised before
    // the call.
    if (m_script != nullptr && defs != nullptr) {
        *defs = &m_script->GetToolDefs();
    }
}

void InspectionScript::Out2File()
{
    if (m_script != nullptr) {
        m_script->Out2File();
    }
}

void InspectionScript::Out2Buffer(int32_t& length, char** buffer)
{
    // Without a model neither the length nor the buffer pointer is written.
    if (m_script != nullptr && buffer != nullptr) {
        *buffer = m_script->Out2Buffer(length);
    }
}

char* InspectionScript::serialize(int32_t& length)
{
    return m_script != nullptr ? m_script->serialize(length) : nullptr;
}

void InspectionScript::decrement_script_count()
{
    // Never drops below 1: the last holder deletes the script instead of decrementing, as the
    // InspectionData destructor does.
    if (m_count > 1) {
        --m_count;
    }
}

bool InspectionScript::allPresent(const char* writer, const void* results, const void* stats) const
{
    // Checks in the order model, results, statistics and names only the first one missing, so a
    // null model hides a null record.
    const char* missing = m_script == nullptr ? "TclInterface" : results == nullptr ? "results"
                                                             : stats == nullptr     ? "stats"
                                                                                    : nullptr;
    if (missing != nullptr) {
        conPrintf("InspectionScript::%s ERROR - NULL %s pointer \n", writer, missing);
    }
    return missing == nullptr;
}

void InspectionScript::update_tool_tcl_interface(const char* tool, TOOLTYPE type, TY_TOOL_DATA_UNION data)
{
    // Some writers take the whole snapshot and others the records already fetched by type. The
    // barcode writer takes both.
    switch (type) {
    case TT_PATTERN:
        UpdatePatternToolTCL(tool, data);
        break;
    case TT_BLOB:
        update_blob_tcl_interface(tool, data);
        break;
    case TT_AVGGRAY:
        update_avggray_tcl_interface(tool, data);
        break;
    case TT_MEASURE:
        UpdateMeasureToolTCL(tool, data);
        break;
    case TT_TEST:
        update_test_tcl_interface(tool, data);
        break;
    case TT_INSPMGR:
        update_inspmgr_tcl_interface(tool, data);
        break;
    case TT_EDGE:
        UpdateEdgeToolTCL(tool, data);
        break;
    case TT_OBJECT:
        UpdateObjectToolTCL(tool, data);
        break;
    case TT_LOCATE:
        UpdateLocateToolTCL(tool, data);
        break;
    case TT_COMM:
        update_comm_tool_tcl_interface(tool, data);
        break;
    case TT_GEO:
        update_geo_tcl_interface(tool, data);
        break;
    case TT_BARCODE:
        update_barcode_tcl_interface(tool, resultsOf<BcrResults>(data), data);
        break;
    case TT_MATH:
        UpdateMathToolTCL(tool, resultsOf<MathToolResults>(data), statsOf(data));
        break;
    case TT_COLORMATCH:
        UpdateColormatchTCL(tool, data);
        break;
    case TT_AVERAGECOLOR:
        UpdateAverageColorTCL(tool, data);
        break;
    case TT_BEAD:
        UpdateBeadTCL(tool, data);
        break;
    case TT_OCR:
        UpdateOcrToolTCL(tool, resultsOf<OcrResults>(data), statsOf(data));
        break;
    case TT_STR:
        UpdateStringToolTCL(tool, resultsOf<StringToolResults>(data), statsOf(data));
        break;
    case TT_COORDINATE:
        UpdateCoordinateToolTCL(tool, resultsOf<CoordinateToolResults>(data), statsOf(data));
        break;
    // Circle and line profiles share one writer.
    case TT_PROFILE_CIRCLE:
    case TT_PROFILE_LINE:
        UpdateProfileToolTCL(tool, data);
        break;
    // A tool type without a writer leaves the script unchanged and reports nothing.
    default:
        break;
    }
}

}  // namespace lmsx
