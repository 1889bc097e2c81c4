// The string tool's binding.
#include "bindings/StringShim.h"

#include <tcl.h>

#include <cstring>
#include <string>

#include "bindings/IterationPreamble.h"
#include "bindings/ShimInputs.h"
#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolBinding.h"
#include "bindings/ToolPackage.h"
#include "inspection/InspMgrTask.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

constexpr const char* kStringShimArray = "tcl_string";
constexpr const char* kStringShimOwner = "string";
constexpr int kStringShimInputWords = 3;
// Value types of typed texts and of the first fieldbus string and mask regions.
constexpr int32_t kTypedText = 5;
constexpr int32_t kTypedMask = 20;
// The region number is added to these bases: string regions 1 to 6 give value types 7 to 12, mask
// regions 1 to 6 give 21 to 26.
constexpr int32_t kStringShimFirstStringRegion = 7;
constexpr int32_t kFirstMaskRegion = 21;
constexpr int kStringShimRegions = 6;

constexpr struct {
    const char* key;
    StringTool::StringInputId id;
} kStringShimInputKeys[] = {{"param_operand_1", StringTool::OPERAND_1},
                  {"param_operand_2", StringTool::OPERAND_2},
                  {"param_input_mask", StringTool::MASK}};

constexpr WordValue kQualifiers[] = {{"param_qual_ignore_case", 1},
                                     {"param_qual_ignore_special_char", 2},
                                     {"param_qual_ignore_numeric_char", 4},
                                     {"param_qual_ignore_alphabetic_char", 8},
                                     {"param_qual_ignore_whitespace_char", 16},
                                     {"param_qual_remove_adc_id", 32}};

const ShimMakerRegistration stringShimRegistration(TT_STR, makeToolShim<StringShim>);

void reportName(const std::string& word)
{
    conPrintf("Error parsing TCL inspect script - string tool:\r\n     Invalid result name in shim found (%s)\n",
              word.c_str());
}

// The value type of a fieldbus region word ("string_region_3" is 9), or 0.
int32_t regionType(const std::string& word, const char* prefix, int32_t first)
{
    // Whole words are compared instead of parsing digits, so "mask_region_2" with base 21 gives 21
    // + 2 - 1 = 22, while "mask_region_7" or "mask_region_02" matches nothing and gives 0.
    for (int n = 1; n <= kStringShimRegions; ++n) {
        if (word == prefix + std::to_string(n)) {
            return first + n - 1;
        }
    }
    return 0;
}

}  // namespace

StringShim::StringShim(const char* name, Tcl_HashTable* table)
    : Shim(name, TT_STR), m_table(table), m_tool(std::make_unique<StringTool>(GetName())),
      m_inspmgr(InspMgrTask::Instance())
{
}

// The body runs before m_tool is destroyed, so the preamble is given a pointer to a tool that
// still exists; the call is made whether or not CreateShim added the tool.
StringShim::~StringShim()
{
    // A binding deleted outside cleanup (a refused name) must not leave its
    // tool with the preamble.
    IterationPreamble::getInstance()->RemoveEthernetTool(m_tool.get());
}

int StringShim::CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    // This only prints: the returned code for a wrong count comes from the load below, which gets
    // the same words.
    if (objc != 3) {
        conPrintf("Error parsing TCL Inspect File - string section needs 3 objects \n");
    }
    ShimParameterList list(interp, kStringShimArray);
    if (list.load(objc, objv, "str name parameters") != TCL_OK) {
        return TCL_ERROR;
    }
    for (const auto& input : kStringShimInputKeys) {
        // The callback gives TCL_OK whatever parseInput did, so a reference that cannot be stored
        // is reported without failing the creation.
        list.apply(input.key, [&](const char* text) {
            parseInput(interp, text, input.id);
            return TCL_OK;
        });
    }
    list.apply("param_operation", [&](const char* word) {
        m_tool->StoreOperation(word);  // an unknown one prints the tool's console line
        return TCL_OK;
    });
    for (const WordValue& qualifier : kQualifiers) {
        list.apply(qualifier.word, [&](const char* word) {
            // The comparison is exact: "1" or "TRUE" leaves the qualifier unset, and nothing here
            // clears one.
            if (std::strcmp(word, "true") == 0) {
                m_tool->StoreParamQualifier(static_cast<uint32_t>(qualifier.value));
            }
            return TCL_OK;
        });
    }
    // Leaving here on an error keeps a tool whose parameter list was refused from being added to
    // the preamble.
    if (list.finish() != TCL_OK) {
        return TCL_ERROR;
    }
    int region = 0;
    bool masked = false;
    // Asked after the inputs are stored, because the answer depends on their fieldbus references;
    // region and masked are required outputs that go unused here.
    if (m_tool->IsEthernetUpdatable(region, masked)) {
        IterationPreamble::getInstance()->AddEthernetTool(m_tool.get(), TT_STR);
    }
    return TCL_OK;
}

// Splits the reference, fills a StringInput from a constant or from another tool's result row, and
// stores it as the last step, so each early return comes before the tool's input is touched.
void StringShim::parseInput(Tcl_Interp* interp, const char* text, StringTool::StringInputId id)
{
    const TclList words(text);
    if (!words.valid()) {
        refuseBadInputList(interp, kStringShimOwner, text);
        return;
    }
    StringInput input;
    if (words.text(0) == "USERCONST" || words.text(0) == "EIPCONST") {
        if (!parseConstant(words, id, input)) {
            return;
        }
    } else {
        Shim* shim = nullptr;
        ToolResultParams_t row{};
        if (resolveToolResult(interp, m_table, kStringShimOwner, words.text(0), words.text(1), shim, row) != TCL_OK) {
            return;
        }
        // A result that is no text would be read as one.
        if (row.valueType != TR_TEXT) {
            conPrintf("Error parsing TCL inspect script - string tool result gives no text (%s - %s) \n",
                      words.text(0).c_str(), words.text(1).c_str());
            return;
        }
        input.tool = shim->GetToolPtr();
        input.toolType = shim->GetType();
        // A reference of two words has an empty third one, which reads as index 0; "{bar1 result
        // 2}" gives 2.
        input.index = integerOfWord(words.text(2).c_str());
        input.resultId = row.resultId;
        input.kind = row.valueType;
    }
    copyInputName(input.toolName, words.text(0));
    copyInputName(input.resultName, words.text(1));
    m_tool->StoreInput(input, id);
}

bool StringShim::parseConstant(const TclList& words, StringTool::StringInputId id, StringInput& input)
{
    const std::string& kind = words.text(1);
    const bool mask = id == StringTool::MASK;
    // The input holds a terminated text: a decoded zero byte ends it.
    const std::string text = unescapedScriptText(words.text(2).c_str()).c_str();
    size_t longest = StringToolResults::BUFFER_SIZE - 1;
    if (words.text(0) == "USERCONST") {
        input.resultId = TR_USER_CONSTANT;
        // "userconst" gives 5 for operands and mask alike, while "string_mask" gives 20 for the
        // mask and 0 for an operand.
        input.kind = kind == "userconst" ? kTypedText : mask && kind == "string_mask" ? kTypedMask : 0;
    } else {
        input.resultId = TR_FIELDBUS_CONSTANT;
        // The input's role picks the prefix, so "string_region_3" gives 9 for an operand but 0 for
        // the mask.
        input.kind = mask ? regionType(kind, "mask_region_", kFirstMaskRegion)
                          : regionType(kind, "string_region_", kStringShimFirstStringRegion);
        longest = StringTool::MAX_FIELDBUS_TEXT;
    }
    if (input.kind == 0) {
        // Stored all the same, of value type 0.
        reportName(kind);
    }
    // Beyond the input's buffer: left out.
    if (text.size() > longest) {
        conPrintf("Error parsing TCL inspect script - string tool constant of %zu bytes, at most %zu \n", text.size(),
                  longest);
        // parseInput then returns before StoreInput, so an overlong text is dropped whole, not
        // cut.
        return false;
    }
    input.SetUserConstStr(text.c_str());
    return true;
}

int StringShim::AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const[])
{
    return runOnlyCommand(*this, m_inspmgr, interp, objc, *m_tool);
}

// The verdict goes out through pass; the returned 0 carries no verdict, and the teach flag is
// ignored.
int StringShim::EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool)
{
    pass = m_tool->EvaluateTest(conditions);
    return 0;
}

int StringShim::ResetResults()
{
    m_tool->ResetResults();
    return 0;
}

int StringShim::take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot)
{
    // The fresh snapshot goes straight into a unique_ptr, which passes its ownership on; the typed
    // null gives the call a StringInput pointer type without an object.
    return handOverSnapshot(snapshot, std::unique_ptr<StringTool::Snapshot>(m_tool->TakeToolSnapshot()),
                            static_cast<const StringInput*>(nullptr));
}

}  // namespace lmsx
