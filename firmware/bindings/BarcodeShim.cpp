// The barcode tool's binding: construction, the parameter list, the keys,
// the run and the snapshot.
#include "bindings/BarcodeShim.h"

#include <tcl.h>

#include <cstring>
#include <iterator>
#include <string>

#include "bindings/ShimValues.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolPackage.h"
#include "inspection/InspMgrTask.h"
#include "inspection/InspectionData.h"
#include "script/TclValueTexts.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Binds the barcode tool to a Tcl command. The constructor sets the default parameters and builds
// the tool, and CreateShim lays the script's list over them and initialises the tool even when
// part of the list was refused. A call without a key runs the tool, and a call with one tries the
// parameter keys, then the result keys, then the symbol keys. A run keeps the text of the first
// symbol beside the results, and both are cleared by ResetResults. A snapshot copies every symbol
// of a known record family, so it does not depend on later runs.
constexpr const char* kBarcodeShimArray = "tcl_barcode";

// The words are matched exactly and the numbers are stored in the parameters as they stand, so a
// word can be renamed but its number is what the tool receives.
constexpr WordValue kColours[] = {{"either", 0}, {"b_on_w", 1}, {"w_on_b", 2}};
constexpr WordValue kViews[] = {{"either", 0}, {"normal", 1}, {"mirrored", 2}};
// The script writer's words, "button" and all.
constexpr WordValue kDirections[] = {{"barcode_left_to_right", 0},
                                     {"barcode_right_to_left", 1},
                                     {"barcode_top_to_button", 2},
                                     {"barcode_button_to_top", 3}};
constexpr WordValue kDecoderModes[] = {{"fast", 0}, {"robust", 1}};
// The symbology words of the parameter list and their codes.
constexpr WordValue kSymbologies[] = {
    {"any", BARCODE_ANY},         {"dm", BARCODE_DATAMATRIX},         {"pdf417", BARCODE_PDF417},
    {"lin", BARCODE_LINEAR},      {"lin_128", BARCODE_CODE128},       {"lin_39", BARCODE_CODE39},
    {"lin_codabar", BARCODE_CODABAR}, {"lin_2_of_5", BARCODE_2_OF_5}, {"lin_ean13", BARCODE_EAN13},
    {"lin_ean8", BARCODE_EAN8},   {"dotpeened", BARCODE_DOTPEENED},   {"lin_upce", BARCODE_UPCE},
    {"lin_postnet", BARCODE_POSTNET}, {"lin_imb", BARCODE_IMB},       {"lin_pharmacode", BARCODE_PHARMACODE},
};

// The words an instance call takes for "param_barcode_type"; any other word
// is a linear code.
constexpr WordValue kFamilies[] = {{"unknown", BARCODE_UNKNOWN}, {"any", BARCODE_ANY},     {"dm", BARCODE_DATAMATRIX},
                                   {"pdf417", BARCODE_PDF417},   {"lin", BARCODE_LINEAR}};

const ShimMakerRegistration barcodeShimRegistration(TT_BARCODE, makeToolShim<BarcodeShim>);

// A new record of the symbol's own family holding a copy of it.
std::unique_ptr<BarcodeToolRecord> copyOfSymbol(const BarcodeToolRecord& symbol)
{
    // The family is found from the object's dynamic type, since the base record alone does not
    // tell which fields have to be copied.
    if (const auto* matrix = dynamic_cast<const BarcodeToolDataMatrixData*>(&symbol)) {
        auto copy = std::make_unique<BarcodeToolDataMatrixData>();
        // The new record is the destination and the argument the source, whatever the method's
        // name suggests; the source is const and cannot be written to.
        copy->copy_to(*matrix);
        return copy;
    }
    if (const auto* pdf = dynamic_cast<const BarcodeToolPDF417Data*>(&symbol)) {
        auto copy = std::make_unique<BarcodeToolPDF417Data>();
        copy->copy_to(*pdf);
        return copy;
    }
    if (const auto* linear = dynamic_cast<const BarcodeToolLinearData*>(&symbol)) {
        auto copy = std::make_unique<BarcodeToolLinearData>();
        copy->copy_to(*linear);
        return copy;
    }
    // A record of no known family gives null, and the snapshot leaves it out.
    return nullptr;
}

}  // namespace

BarcodeShim::BarcodeShim(const char* name, Tcl_HashTable* table)
    : Shim(name, TT_BARCODE), m_table(table), m_inspmgr(InspMgrTask::Instance())
{
    int32_t width = 0;
    int32_t height = 0;
    // Without a field of view the constructor stops here, and neither the tool nor its results are
    // set up.
    if (!currentFieldOfView(width, height)) {
        return;
    }
    // The edges are inclusive: a view of 640 by 480 gives right 639 and bottom 479.
    m_params.right = width - 1;
    m_params.bottom = height - 1;
    // This is the word "robust" of kDecoderModes, so a list without the key gets the robust
    // decoder.
    m_params.decoderMode = 1;
    m_params.reserved[1] = 1;
    m_params.timeout = 2000;
    m_params.checksumVerify = 1;
    m_params.quietZoneVerify = 1;
    m_params.mainQuietZoneSize = 10;
    m_params.quietZoneSize = 10;
    m_search_region = fullViewRegion(width, height);
    m_tool = std::make_unique<BarcodeTool>(GetName());
    // The results belong to the tool; this pointer is good for as long as m_tool lives.
    m_results = m_tool->get_results_ptr();
    // Needs m_tool, so it can come only after the tool is built.
    ResetResults();
    // Gives the results a relocation to refer to before the first run; run_barcode_tool then
    // replaces it with the one used for that run.
    m_results->relocation = &m_params.relocation;
}

BarcodeShim::~BarcodeShim() = default;

int BarcodeShim::CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    // A problem is recorded in the tracking log and the creation goes on:
    // the tool takes whatever the list held, and the answer is then 1.
    std::string problem;
    // The latest problem overwrites the earlier ones, so the script's answer names the last, while
    // the tracking log is given each of them.
    auto record = [&](const std::string& what) {
        problem = what;
        trackCreationProblem("BarcodeShim::CreateShim()", what);
    };
    auto finished = [&](const char* key) { record(refusedKeyProblem(key)); };
    if (objc != 3) {
        record(kIncorrectArgumentCount);
    }
    ShimParameterList list(interp, kBarcodeShimArray);
    // With fewer than three words there is no list to load, and objv[2] must not be read. With
    // more than three the first three are still used, though the count has already been recorded
    // as a problem.
    if (objc >= 3 && list.load(3, objv, "barcode name parameters") == TCL_OK) {
        // The rectangle handed along is the one in the parameters, which the constructor set to
        // the full view.
        list.apply("param_search_region", [&](const char* t) {
            return setSearchRegionKey(interp, t, m_search_region,
                                      {m_params.left, m_params.top, m_params.right, m_params.bottom});
        });
        const KeyedField<int32_t> flags[] = {{"param_remote_teachable", m_params.remoteTeachable},
                                             {"param_checksum_verify", m_params.checksumVerify},
                                             {"param_quitezone_verify", m_params.quietZoneVerify},
                                             {"param_grades_enable", m_params.gradesEnable}};
        const KeyedField<int32_t> integers[] = {{"param_timeout", m_params.timeout},
                                                {"param_mainqz_size", m_params.mainQuietZoneSize},
                                                {"param_qz_size", m_params.quietZoneSize}};
        // Tables of key and field keep the flags and the integers apart, because the two kinds are
        // parsed by different setters.
        applyKeyedFields(list, interp, flags, setFlagField);
        applyKeyedFields(list, interp, integers, setIntegerField);
        // Shared by the keys that take one word from a table. A refused word is recorded through
        // finished and answered with TCL_OK, so the keys after it are still applied.
        auto word = [&](const char* key, const WordValue* table, size_t count, int32_t& field) {
            list.apply(key, [&](const char* t) {
                if (!parseExactWord(t, table, count, field)) {
                    finished(key);
                }
                return TCL_OK;
            });
        };
        word("param_barcode_color", kColours, std::size(kColours), m_params.barcodeColour);
        word("param_barcode_view", kViews, std::size(kViews), m_params.barcodeView);
        word("param_pharmacode_direction", kDirections, std::size(kDirections), m_params.pharmacodeDirection);
        list.apply("param_number_of_barcodes_to_find", [&](const char* t) {
            return setIntegerField(interp, "param_number_of_barcodes_to_find", t, m_params.numberToFind);
        });
        word("param_barcode_decoder_mode", kDecoderModes, std::size(kDecoderModes), m_params.decoderMode);
        // Unlike the keys above, this one takes a list of words, and it is refused only when no
        // symbology is held afterwards.
        list.apply("param_barcode_type", [&](const char* t) {
            if (!addSymbologies(t)) {
                finished("param_barcode_type");
            }
            return TCL_OK;
        });
        list.apply("param_rotation_type", [&](const char* t) {
            if (m_rotation.setType(interp, t) != TCL_OK) {
                finished("param_rotation_type");
            }
            return TCL_OK;
        });
        list.apply("param_rotation_tool", [&](const char* name) {
            m_rotation.setTool(m_table, name);
            return TCL_OK;
        });
    } else if (objc >= 3) {
        // The load has left its message as the interpreter's result, and that text becomes the
        // recorded problem.
        record(Tcl_GetStringResult(interp));
    }
    // A main quiet zone of 5 is read without the zone check, any other size
    // with it.
    m_params.quietZoneVerify = m_params.mainQuietZoneSize == 5 ? 0 : 1;
    list.finish();
    // Runs with or without a recorded problem, after the last change to the parameters, so the
    // tool holds what the list gave it.
    m_tool->initialize(m_params);
    if (!problem.empty()) {
        // Set at the end, so that no result left by the steps before it hides the problem from the
        // script.
        setStringResult(interp, problem.c_str());
        return TCL_ERROR;
    }
    return TCL_OK;
}

bool BarcodeShim::addSymbologies(const char* text)
{
    // Splits the text as a Tcl list, so several symbologies can be given at once.
    const TclList words(text);
    for (int i = 0; i < words.size(); ++i) {
        int32_t code = 0;
        // Unknown words are passed over: "dm foo lin_39" adds two entries, the count becomes 2 and
        // the answer is true. "foo" alone on an empty list leaves the count at 0 and the answer is
        // false.
        if (parseExactWord(words.text(i).c_str(), kSymbologies, std::size(kSymbologies), code)) {
            m_params.types.push_back(static_cast<TY_BARCODE_TYPE>(code));
        }
    }
    // The tool reads as many entries as the count says.
    m_params.typeCount = static_cast<int32_t>(m_params.types.size());
    return m_params.typeCount != 0;
}

int BarcodeShim::AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc == 1) {
        return run_barcode_tool(interp);
    }
    if (objc > 3) {
        return wrongArgs(interp, "barcode-instance ?key? ?value?");
    }
    const char* key = Tcl_GetString(objv[1]);
    // Null marks a read. The value goes to the parameter keys only, so a third word after a result
    // key has no effect.
    const char* value = objc == 3 ? Tcl_GetString(objv[2]) : nullptr;
    int code = TCL_OK;
    // The first function that knows the key ends the chain, so an earlier group wins over a later
    // one. The code differs from TCL_OK only when a parameter key has set it.
    if (setParameterKey(interp, key, value, code) || answerResultKey(interp, key) || answerSymbolKey(interp, key)) {
        return code;
    }
    // An unknown key answers with an empty result and no error.
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// The return value says whether the key belongs here, and the outcome of a set travels separately
// in code. Without a value the key is only read.
bool BarcodeShim::setParameterKey(Tcl_Interp* interp, const char* key, const char* value, int& code)
{
    if (std::strcmp(key, "param_remote_teachable") == 0) {
        // The tool does not read it: no new initialisation.
        if (value != nullptr) {
            code = setFlagField(interp, key, value, m_params.remoteTeachable);
        }
        setIntResult(interp, m_params.remoteTeachable);
        return true;
    }
    if (std::strcmp(key, "param_barcode_type") == 0) {
        if (value != nullptr) {
            // One code of the family words, counted so that the tool reads
            // it too (left uncounted, the set would change nothing).
            int32_t type = BARCODE_LINEAR;
            // The result is not checked, because a word outside the table leaves the linear code
            // set on the line before.
            parseExactWord(value, kFamilies, std::size(kFamilies), type);
            m_params.types.push_back(static_cast<TY_BARCODE_TYPE>(type));
            m_params.typeCount = static_cast<int32_t>(m_params.types.size());
            // Inside the branch for a value, so that reading the key does not initialise the tool
            // again.
            m_tool->initialize(m_params);
        }
        // The answer is the first entry of the list. An empty list has no front element to read,
        // so it is answered as BARCODE_UNKNOWN.
        setIntResult(interp, m_params.types.empty() ? BARCODE_UNKNOWN : m_params.types.front());
        return true;
    }
    return false;
}

bool BarcodeShim::answerResultKey(Tcl_Interp* interp, const char* key)
{
    // The flags are turned into 1 or 0, so the script gets plain integers.
    return answerInteger(interp, key,
                         {{"result_success", m_results->success ? 1 : 0},
                          {"result_execution_time", m_results->execution_time},
                          {"result_number_of_barcodes_found", static_cast<int>(m_results->numberFound)},
                          {"result_max_time_exceeded", m_results->max_time_exceeded ? 1 : 0}});
}

int BarcodeShim::run_barcode_tool(Tcl_Interp* interp)
{
    // The relocation lent to the step is the one inside the parameters, so the tool's parameters
    // and the step share one record.
    runToolStep(*this, m_inspmgr, m_rotation, &m_params.relocation, interp, [this](TY_TRANS_ROT_DATA* relocation) {
        // Cleared before the execution, so a run that reads nothing does not leave the text of the
        // run before.
        m_has_read_data = false;
        m_read_data.clear();
        RemoteTeachUpdate();
        // Set before the execution, so the results refer to the relocation the tool is about to
        // use.
        m_results->relocation = relocation;
        m_tool->execute(relocation);
        update_stats();
        // The list is checked as well as the count, because front() needs an entry to exist.
        if (m_results->success && m_results->numberFound > 0 && !m_results->symbols.empty()) {
            // One byte more than the record's data size, zeroed at the start, leaves room for the
            // terminating zero that the assignment to m_read_data depends on.
            unsigned char data[BarcodeToolRecord::DATA_SIZE + 1] = {};
            m_results->symbols.front()->get_ascii_barcode_data(data, sizeof data);
            m_read_data = reinterpret_cast<const char*>(data);
            m_has_read_data = true;
        }
    });
    return TCL_OK;
}

int BarcodeShim::RemoteTeachUpdate()
{
    // The barcode tool learns nothing in remote teach.
    TY_INSPECT_MODE mode = INSPECT_MODE_IDLE;
    m_inspmgr->get_inspection_mode(mode);
    return 1;
}

void BarcodeShim::update_stats()
{
    // The first run sets both ends of a range and later runs only widen it: times of 40, 55 and 35
    // give a range from 35 to 55. The flag changes after both calls, so both ranges see the first
    // run as first.
    widenStatistic(m_stats.exec_time_min, m_stats.exec_time_max, m_results->execution_time, !m_stats_started);
    widenStatistic(m_stats.symbols_found_min, m_stats.symbols_found_max, m_results->numberFound, !m_stats_started);
    m_stats_started = true;
}

int BarcodeShim::Succeeded() { return m_results->success ? 1 : 0; }

int BarcodeShim::ResetResults()
{
    // The kept text is cleared together with the results it was read from. The statistics stay, so
    // they span resets.
    m_tool->reset_results();
    m_has_read_data = false;
    m_read_data.clear();
    return 0;
}

int BarcodeShim::take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot)
{
    // The fields are copied one by one because the symbols are held through pointers and each
    // needs a new record of its own.
    auto results = std::make_unique<BcrResults>();
    results->success = m_results->success;
    results->execution_time = m_results->execution_time;
    results->numberFound = m_results->numberFound;
    results->max_time_exceeded = m_results->max_time_exceeded;
    results->status = m_results->status;
    // Each symbol is copied by its record family, whatever code the tool
    // gave it, so that the log keeps every symbol it read.
    for (const auto& symbol : m_results->symbols) {
        // Empty entries and unknown families are passed over, so the copied list can be shorter
        // than numberFound says.
        if (symbol != nullptr) {
            if (std::unique_ptr<BarcodeToolRecord> copy = copyOfSymbol(*symbol)) {
                results->symbols.push_back(std::move(copy));
            }
        }
    }
    // The block takes ownership of each part as it is adopted; until the release below, leaving
    // early frees everything copied so far.
    auto block = std::make_unique<ToolDataBlock>();
    block->adopt(ToolDataBlock::PARAMETERS, std::make_unique<TY_BARCODE_TOOL_PARAMS>(m_params));
    block->adopt(ToolDataBlock::RESULTS, std::move(results));
    block->adopt(ToolDataBlock::STATISTICS, std::make_unique<TY_BARCODE_TOOL_STATS>(m_stats));
    // From here on the block belongs to whoever holds the snapshot, and nothing in this class
    // frees it.
    snapshot->block = block.release();
    return 0;
}

int BarcodeShim::Point2String(const TY_BARCODE_COORDINATES& corners, char* buffer, size_t size)
{
    // Turns the formatter's answer into 1 for success and 0 for failure. The text goes into the
    // caller's buffer, whose size is passed along as its limit.
    return TclValueTexts::Point2String(corners, buffer, size) ? 1 : 0;
}

int BarcodeShim::Dimensions2String(const TY_BARCODE_2D_DIMENSION& dimensions, char* buffer, size_t size)
{
    return TclValueTexts::Point2String(dimensions, buffer, size) ? 1 : 0;
}

}  // namespace lmsx
