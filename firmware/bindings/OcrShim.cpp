// The OCR/OCV tool's binding.
#include "bindings/OcrShim.h"

#include <tcl.h>

#include <cstring>
#include <string>

#include "bindings/IterationPreamble.h"
#include "bindings/ShimInputs.h"
#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolPackage.h"
#include "inspection/InspMgrTask.h"
#include "inspection/InspectionData.h"
#include "runtime/portstead/MutexHold.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Connects the script's OCR command to an OcrTool that reads a string and can compare it with an
// expected one. CreateShim() loads the parameter array, readKeys() writes it into the tool's
// record in a fixed order, and the tool is then registered with the iteration preamble if it can
// be updated over Ethernet, and initialized. A one-word call runs the tool through run_ocr_tool(),
// which follows the rotation tool kept in m_rotation. Conditions and snapshots work from the
// tool's result record. Most bad parameters are reported on the console and do not stop the
// creation.
constexpr const char* kOcrShimArray = "tcl_ocr";
constexpr int kOcvWords = 3;
// Number of the first string region: regions 1 to 6 are stored in ocvRegion as 7 to 12, and 0
// means the expected string comes from no region.
constexpr int kOcrShimFirstStringRegion = 7;
constexpr int kRegions = 6;
// One less than the buffer, which leaves room for the terminating zero.
constexpr size_t kLongestOcv = OcrParams::OCV_SIZE - 1;

constexpr WordValue kPrintContrasts[] = {{"print_contrast_bright_on_dark", 0}, {"print_contrast_dark_on_bright", 1}};
constexpr WordValue kThresholdings[] = {{"thresholding_fixed", OCR_THRESHOLDING_FIXED},
                                        {"thresholding_adaptive", OCR_THRESHOLDING_ADAPTIVE},
                                        {"thresholding_uniformly_changing", OCR_THRESHOLDING_UNIFORMLY_CHANGING},
                                        {"thresholding_nonuniformly_changing", OCR_THRESHOLDING_NONUNIFORMLY_CHANGING}};
constexpr WordValue kFlipModes[] = {{"flip_mode_none", OCR_FLIP_NONE},
                                    {"flip_mode_horizontal", OCR_FLIP_HORIZONTAL},
                                    {"flip_mode_vertical", OCR_FLIP_VERTICAL},
                                    {"flip_mode_both", OCR_FLIP_BOTH}};
// The level words stand for fixed scores. The key that uses them falls back to 68, the medium
// score, when the word is not in the table.
constexpr WordValue kAcceptanceLevels[] = {
    {"read_acceptance_strict", 74}, {"read_acceptance_medium", 68}, {"read_acceptance_loose", 63}};
// The value goes into a discard flag, so "extend" is stored as 0, which is also what an unknown
// word gives.
constexpr WordValue kUndersized[] = {{"discard", 1}, {"extend", 0}};
constexpr WordValue kOversized[] = {{"discard", 1}, {"split", 0}};

// A key of one 32-bit field: a decimal number within [low, high] (a number
// outside prints the message with the word and leaves the field), or, with
// words, one of them (exact letter case; another word prints the message,
// where there is one, and takes the fallback value).
struct FieldKey {
    const char* key;
    int32_t OcrParams::*field;
    int32_t low;
    int32_t high;
    const WordValue* words;
    size_t count;
    const char* message;
    int32_t fallback;
};

// N is deduced from the word table, so the count cannot drift from it. The range fields are zero
// because setField() ignores them when words are present.
template <size_t N>
constexpr FieldKey choiceKey(const char* key, int32_t OcrParams::*field, const WordValue (&words)[N],
                             const char* message, int32_t fallback)
{
    return FieldKey{key, field, 0, 0, words, N, message, fallback};
}

// The null word table is what makes setField() treat the key as a number.
constexpr FieldKey rangeKey(const char* key, int32_t OcrParams::*field, int32_t low, int32_t high, const char* message)
{
    return FieldKey{key, field, low, high, nullptr, 0, message, 0};
}

using P = OcrParams;

// In the order the keys are read, between the expected string and the
// deslant angle (kLaterKeys follow it).
constexpr FieldKey kEarlierKeys[] = {
    rangeKey("param_maximum_vertical_gap", &P::maximumVerticalGap, 0, 255,
             "Ocr::CreateShim() ERROR - Invalid MaximumVerticalGap: %s \n"),
    rangeKey("param_maximum_horizontal_gap", &P::maximumHorizontalGap, 0, 255,
             "Ocr::CreateShim() ERROR - Invalid MaximumHorizontalGap: %s \n"),
    rangeKey("param_intercharacter_spacing", &P::intercharacterSpacing, 0, 255,
             "Ocr::CreateShim() ERROR - Invalid interCharacter spacing: %s \n"),
};
// Read after the low contrast switch and before the deslant angle. "param_thresholding" has no
// message, so an unknown word there selects fixed thresholding without a console line.
constexpr FieldKey kMiddleKeys[] = {
    rangeKey("param_read_acceptance", &P::readAcceptance, 0, 100,
             "Ocr::CreateShim() ERROR - Invalid read acceptance: %s \n"),
    rangeKey("param_training_acceptance", &P::trainingAcceptance, 0, 100,
             "Ocr::CreateShim() ERROR - Invalid training acceptance: %s \n"),
    rangeKey("param_minimum_edge_thickness", &P::minimumEdgeThickness, 0, 255,
             "Ocr::CreateShim() ERROR - Invalid MinimumEdgeThickness: %s \n"),
    rangeKey("param_num_blocks", &P::numBlocks, 4, 50, "Ocr::CreateShim() ERROR - Invalid Number of Blocks: %s \n"),
    choiceKey("param_print_contrast", &P::printContrast, kPrintContrasts, "OcrShim: Invalid print contrast value, %s\n",
              1),
    choiceKey("param_thresholding", &P::thresholding, kThresholdings, nullptr, OCR_THRESHOLDING_FIXED),
    rangeKey("param_timeout", &P::timeLimit, 0, 60000, "Ocr::CreateShim() ERROR - Invalid timeout: %s \n"),
};
// "param_max_box_width" has to stay in this table or an earlier one: readKeys() changes the sign
// of that width after these keys are applied.
constexpr FieldKey kLaterKeys[] = {
    choiceKey("param_flip_mode", &P::flipMode, kFlipModes, "OcrShim: Invalid flip mode value, %s\n", OCR_FLIP_NONE),
    choiceKey("param_read_acceptance_level", &P::readAcceptanceLevel, kAcceptanceLevels,
              "OcrShim: Invalid read acceptance value, %s\n", 68),
    rangeKey("param_low_threshold_value", &P::lowThresholdValue, 0, 255,
             "Ocr::CreateShim() ERROR - Invalid low threshold value: %s \n"),
    rangeKey("param_high_threshold_value", &P::highThresholdValue, 0, 255,
             "Ocr::CreateShim() ERROR - Invalid high threshold value: %s \n"),
    rangeKey("param_min_box_width", &P::minBoxWidth, 0, 9999, "Ocr::CreateShim() ERROR - Invalid Min Width: %s \n"),
    rangeKey("param_max_box_width", &P::maxBoxWidth, 0, 9999, "Ocr::CreateShim() ERROR - Invalid Max Width: %s \n"),
    rangeKey("param_min_box_height", &P::minBoxHeight, 0, 9999, "Ocr::CreateShim() ERROR - Invalid Min Height: %s \n"),
    rangeKey("param_max_box_height", &P::maxBoxHeight, 0, 9999, "Ocr::CreateShim() ERROR - Invalid Max Height: %s \n"),
    choiceKey("param_undersized_characters", &P::discardUndersized, kUndersized,
              "Ocr::CreateShimt() ERROR - Invalid Undersized Characters: %s\n", 0),
    choiceKey("param_oversized_characters", &P::discardOversized, kOversized,
              "Ocr::CreateShimt() ERROR - Invalid Oversized Characters: %s\n", 0),
};

// Bad input is handled in two ways: an unknown word overwrites the field with the fallback, while
// a number out of range leaves the field as it was. Both limits are included, so
// "param_num_blocks" accepts 4 and 50, and 51 prints the message and keeps the old count.
void setField(const FieldKey& key, const char* word, OcrParams& params)
{
    if (key.words != nullptr) {
        int32_t value = key.fallback;
        // `value` already holds the fallback when the lookup starts, so it is what gets stored
        // when no word matches.
        if (!parseExactWord(word, key.words, key.count, value) && key.message != nullptr) {
            conPrintf(key.message, word);
        }
        params.*key.field = value;
        return;
    }
    // Compared unsigned: a negative number is out of every range.
    const int32_t value = integerOfWord(word);
    if (value < key.low || value > key.high) {
        conPrintf(key.message, word);
        return;
    }
    params.*key.field = value;
}

// Applies one table in its written order. The lambda answers TCL_OK whatever setField() did, so a
// bad value in these tables does not refuse the list.
template <size_t N>
void applyFields(ShimParameterList& list, const FieldKey (&keys)[N], OcrParams& params)
{
    for (const FieldKey& key : keys) {
        list.apply(key.key, [&](const char* word) {
            setField(key, word, params);
            return TCL_OK;
        });
    }
}

void reportOcvName(const std::string& word)
{
    conPrintf("Error parsing TCL inspect script - ocr tool:\r\n     Invalid result name in shim found (%s)\n",
              word.c_str());
}

// One allocation holds the parameters, results and statistics, so they live and go together.
struct OcrSnapshot {
    OcrParams params;
    OcrResults results;
    OcrStatistics stats;
};

// Field by field: the found rectangle is a region, which copies only by
// its corners and rotation.
void copyResults(const OcrResults& from, OcrResults& to)
{
    std::memcpy(to.ocrString, from.ocrString, sizeof to.ocrString);
    to.stringLength = from.stringLength;
    to.charData = from.charData;
    to.success = from.success;
    to.executionTime = from.executionTime;
    to.ocvConfigured = from.ocvConfigured;
    to.ocvSuccess = from.ocvSuccess;
    std::memcpy(to.ocvExpectedString, from.ocvExpectedString, sizeof to.ocvExpectedString);
    to.status = from.status;
    to.roi.initialize(from.roi.getUpperLeftCorner(), from.roi.getLowerRightCorner(), from.roi.getRotation());
    to.untrainedCharacter = from.untrainedCharacter;
}

// Registers the maker for TT_OCR during static initialization.
const ShimMakerRegistration ocrShimRegistration(TT_OCR, makeToolShim<OcrShim>);

}  // namespace

// Creates the tool, gives it the current inspection's number and resets its results. If the tool
// cannot be made, the constructor stops before using it and m_tool stays null.
OcrShim::OcrShim(const char* name, Tcl_HashTable* table)
    : Shim(name, TT_OCR), m_table(table),
      m_tool(makeBindingTool<OcrTool>(GetName(), "Ocr shim contructor error - unable to create tool \n")),
      m_inspmgr(InspMgrTask::Instance())
{
    if (m_tool == nullptr) {
        return;
    }
    int inspection = 0;
    m_inspmgr->get_current_inspection(inspection);
    m_tool->SetInspNum(inspection);
    m_tool->ResetResults();
}

// The body runs before the members are destroyed, so m_tool still owns a live tool when the
// preamble is told to drop it.
OcrShim::~OcrShim()
{
    // A binding deleted outside cleanup (a refused name) must not leave its
    // tool with the preamble.
    IterationPreamble::getInstance()->RemoveEthernetTool(m_tool.get());
}

// A refused list ends the creation before the preamble and the tool's initialization are reached.
// A tool that fails to initialize is only reported, and the command still answers TCL_OK.
int OcrShim::CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    ShimParameterList list(interp, kOcrShimArray);
    if (list.load(objc, objv, "ocr name parameters") != TCL_OK) {
        return TCL_ERROR;
    }
    readKeys(list, interp);
    if (list.finish() != TCL_OK) {
        return TCL_ERROR;
    }
    int region = 0;
    bool masked = false;
    // Asked after the keys are read, because they may have just changed the expected string's
    // region, and only for an accepted list, so that a refused one adds nothing to the preamble.
    if (m_tool->IsEthernetUpdatable(region, masked)) {
        IterationPreamble::getInstance()->AddEthernetTool(m_tool.get(), TT_OCR);
    }
    // The instance stays as the list made it; its runs fail until the
    // tool has what it needs.
    if (m_tool->Initialize() == 0) {
        conPrintf("Ocr::CreateShim() ERROR - tool %s not ready: font, region or engine \n", GetName());
    }
    return TCL_OK;
}

// Reads the keys in a fixed order, and some steps depend on it. Only "param_region" can refuse the
// list, since its lambda returns what ParseROI() answered; the others report their problem, if at
// all, and return TCL_OK.
void OcrShim::readKeys(ShimParameterList& list, Tcl_Interp* interp)
{
    OcrParams& p = *m_tool->GetParamsPtr();
    list.apply("param_region",
               [&](const char* text) { return Shim::ParseROI(interp, text, *m_tool->GetRoiDataPtr()); });
    list.apply("param_rotation_type", [&](const char* word) {
        // Reported; the creation goes on with the type as it was.
        if (m_rotation.setType(interp, word) != TCL_OK) {
            conPrintf("OcrShim::CreateShim() ERROR - Invalid rotation value %s \n", word);
        }
        return TCL_OK;
    });
    // An unknown name leaves no rotation tool; it is reported and the creation goes on.
    list.apply("param_rotation_tool", [&](const char* name) {
        m_rotation.setTool(m_table, name);
        if (m_rotation.tool == nullptr) {
            conPrintf("Ocr::CreateShim() ERROR - Unable to location shim for location tool: %s \n", name);
        }
        return TCL_OK;
    });
    list.apply("param_font_library_filename", [&](const char* name) {
        const size_t length = std::strlen(name);
        // Reported; the name stays as it was.
        if (length == 0 || length >= sizeof p.fontLibraryFilename) {
            conPrintf("Ocr::CreateShim() ERROR - Invalid font library filename: %s \n", name);
            return TCL_OK;
        }
        std::memcpy(p.fontLibraryFilename, name, length + 1);
        return TCL_OK;
    });
    list.apply("param_ocv_string", [&](const char* text) {
        ParseOcvParam(interp, text);
        return TCL_OK;
    });
    applyFields(list, kEarlierKeys, p);
    list.apply("param_low_contrast_thresholding", [&](const char* word) {
        // The sense is inverted: a true word stores 0 and any other stores 1.
        p.thresholdMethod = Shim::IsTrue(word) ? 0 : 1;
        return TCL_OK;
    });
    applyFields(list, kMiddleKeys, p);
    // Taken without a range check, unlike the numbers in the key tables.
    list.apply("param_deslant_angle", [&](const char* word) {
        p.deslantAngle = integerOfWord(word);
        return TCL_OK;
    });
    applyFields(list, kLaterKeys, p);
    // Has to follow kLaterKeys, which sets the width. The adaptive mode is stored as the sign of
    // maxBoxWidth: a width of 200 with a true word becomes -200. Applied earlier, the sign would
    // be lost when "param_max_box_width" is read.
    list.apply("param_adaptive_max_box_width", [&](const char* word) {
        if (Shim::IsTrue(word)) {
            p.maxBoxWidth = -p.maxBoxWidth;
        }
        return TCL_OK;
    });
}

// Expects a list of kind, name and text. "USERCONST" gives a constant typed in the script, and
// "EIPCONST" one tied to a string region. The text, region and enable flag are written together at
// the end, so a return before that point does not turn the comparison on.
void OcrShim::ParseOcvParam(Tcl_Interp* interp, const char* text)
{
    const TclList words(text);
    if (!words.valid()) {
        refuseBadInputList(interp, "ocr", text);
        return;
    }
    const std::string& kind = words.text(0);
    const std::string& name = words.text(1);
    const std::string& written = words.text(2);
    // The record holds a terminated text: a decoded zero byte ends it.
    const std::string expected = unescapedScriptText(written.c_str()).c_str();
    int region = 0;
    size_t length = expected.size();
    if (kind == "USERCONST") {
        if (name != "userconst") {
            reportOcvName(name);
            return;
        }
    } else if (kind == "EIPCONST") {
        for (int n = 1; n <= kRegions && region == 0; ++n) {
            // Builds each region name and compares it; the loop stops at the first match.
            // "string_region_3" gives 7 + 3 - 1 = 9.
            region = name == "string_region_" + std::to_string(n) ? kOcrShimFirstStringRegion + n - 1 : 0;
        }
        if (region == 0) {
            reportOcvName(name);
        }
        // A region's text is measured as written, with its escapes, while a user constant is
        // measured after decoding. An escape that decodes to one character therefore counts with
        // its full spelling here.
        length = written.size();
    } else {
        // Another kind is skipped without a message, and the parameters stay as they were.
        return;
    }
    OcrParams& p = *m_tool->GetParamsPtr();
    // Too long a text is not cut: the stored string and the enable flag keep their earlier values.
    // The message gives the written length, which for a user constant can differ from the decoded
    // length tested here.
    if (length > kLongestOcv) {
        conPrintf("Error parsing TCL inspect script - ocr tool:\r\n     OCV String too long (%d)\n",
                  static_cast<int>(written.size()));
        // Drops the tie to a region set earlier, so the string that stays is no longer linked to
        // one.
        if (kind == "EIPCONST") {
            p.ocvRegion = 0;
        }
        return;
    }
    std::memcpy(p.ocvString, expected.c_str(), expected.size() + 1);
    p.ocvRegion = static_cast<uint8_t>(region);
    p.ocvEnabled = 1;
}

// The run semaphore is held until the call returns, so it covers the whole run. Extra words are
// not examined; they only clear the result.
int OcrShim::AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const[])
{
    RunSemHold hold(*this);
    if (objc == 1) {
        run_ocr_tool(interp);
    } else {
        Tcl_ResetResult(interp);
    }
    return TCL_OK;
}

// runToolStep() is given the rotation, the identity relocation and the work to do; the lambda is
// the part particular to this tool.
int OcrShim::run_ocr_tool(Tcl_Interp* interp)
{
    runToolStep(*this, m_inspmgr, m_rotation, &m_identity, interp, [this](TY_TRANS_ROT_DATA* relocation) {
        bool remoteTeach = false;
        {
            // The mode is copied out under the mutex, which is released before the reload and the
            // execution.
            MutexHold hold(m_inspmgr->taskMutex());
            remoteTeach = m_inspmgr->m_inspect_mode == INSPECT_MODE_REMOTE_TEACH;
        }
        // The reload comes before Execute(), so that a remote teach run works with the reloaded
        // state.
        if (remoteTeach) {
            reload_FPGA();
        }
        m_tool->Execute(relocation);
        // Follows Execute(), so that the statistics take in the run just made.
        m_tool->UpdateStats();
    });
    return 0;
}

// The string length sets `pass`, and the two later conditions can only turn it false. `teach`
// reaches the length condition alone.
int OcrShim::EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach)
{
    const OcrResults& r = *m_tool->GetResultsPtr();
    pass = plainConditionPasses(conditions, "result_string_length", static_cast<float>(r.stringLength), teach);
    TestCondition c;
    if (GetSpecificCondition(conditions, "result_ocr_string", c) && c.enabled == 1) {
        // An enabled string condition passes only if it is a text condition for element 1 with a
        // text present; the null test has to precede the comparison. A wrong kind or index fails
        // instead of being skipped.
        pass = pass && c.kind == TEST_CONDITION_TEXT && c.elementIndex == 1 && c.first.text != nullptr &&
               r.is_ascii_data_same(c.first.text, c.second.text);
    }
    // Counts only when a comparison was configured for the run; without one, an enabled condition
    // leaves the verdict as it is.
    if (GetSpecificCondition(conditions, "result_ocv_success", c) && c.enabled == 1 && r.ocvConfigured != 0) {
        pass = pass && r.ocvSuccess != 0;
    }
    return 0;
}

// Writes back the length and the string; "result_ocv_success" gets no value here.
void OcrShim::UpdateTest(std::list<TestCondition>* conditions)
{
    const OcrResults& r = *m_tool->GetResultsPtr();
    updateCondition(conditions, "result_string_length", static_cast<float>(r.stringLength));
    // The cast selects the text form of updateCondition().
    updateCondition(conditions, "result_ocr_string", reinterpret_cast<const unsigned char*>(r.ocrString));
}

int OcrShim::ResetResults()
{
    m_tool->ResetResults();
    return 0;
}

// Copies the tool's records, so that later runs do not alter the snapshot. Its parameters are
// handed over as well, as a pointer into the copy.
int OcrShim::take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot)
{
    auto copy = std::make_unique<OcrSnapshot>();
    copy->params = *m_tool->GetParamsPtr();
    copyResults(*m_tool->GetResultsPtr(), copy->results);
    copy->stats = *m_tool->GetStatsPtr();
    // Taken before the move, after which `copy` is null. The record stays at its heap address when
    // ownership changes, so the pointer remains valid as long as the snapshot lives.
    const OcrParams* params = &copy->params;
    return handOverSnapshot(snapshot, std::move(copy), params);
}

}  // namespace lmsx
