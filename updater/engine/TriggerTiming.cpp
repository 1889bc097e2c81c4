/*
 * Caps three timing values of an inspection script at kTriggerTimingLimit, whether the script is a
 * file of its own or a member of a container. LimitTriggerTiming chooses by extension, loads the
 * script into the model and limits the values there, so a file with nothing over the limit is not
 * rewritten. A changed .tcl is written straight back. A changed .ins is rebuilt: its other members
 * are read into memory first, then written with the new script to a replacement.
 */
#include "engine/TriggerTiming.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/TextCase.h"
#include "script/TclScriptModel.h"
#include "storage/InspContainer.h"

namespace flashlane {

namespace {

constexpr const char* kTimingScriptMember = "Inspect.tcl";
constexpr const char* kTimingReferenceImageMember = "RefImage1.bmp";
constexpr const char* kTimingInformationMember = "Information.txt";

struct TimingValue {
    const char* tool;
    const char* key;
};
constexpr TimingValue kTimingValues[] = {
    {"thetrigger", "param_width"}, {"thetrigger", "param_delay"}, {"theinspmgr", "param_fail_hold_time"}};

// The script model with the integer setter the limit needs.
class TimingScript : public lmsx::TclScriptModel {
public:
    bool SetIntParam(const char* tool, const char* key, int32_t value)
    {
        return writeLine(tool, key, std::to_string(value));
    }
};

std::string Extension(const std::string& path)
{
    // "x.ins" gives ".ins". A dot in a folder name, as in "a.b/c", gives ".b/c", which matches
    // neither extension.
    const size_t dot = path.rfind('.');
    return dot == std::string::npos || dot == 0 ? "" : path.substr(dot);
}

// Limits the three values in the model; changed tells whether any was over.
bool LimitValues(TimingScript& script, bool& changed)
{
    changed = false;
    for (const TimingValue& value : kTimingValues) {
        int32_t current = 0;
        // A value that cannot be read fails the whole call instead of passing as within the limit.
        if (!script.GetToolIntParam(value.tool, value.key, current)) {
            return false;
        }
        if (current > kTriggerTimingLimit) {
            // Values changed before a failure exist only in the model, since the caller then
            // returns without writing.
            if (!script.SetIntParam(value.tool, value.key, kTriggerTimingLimit)) {
                return false;
            }
            changed = true;
        }
    }
    return true;
}

struct Member {
    std::string name;
    std::vector<char> data;
};

// Every member but the script and the information, in archive order, the
// reference image first; and the inspection name.
bool ReadKeptMembers(const std::string& path, std::vector<Member>& kept, std::string& inspectionName)
{
    lmsx::InspectionContainer old(path.c_str());
    std::vector<std::string> names;
    if (!old.GetMemberNames(names)) {
        return false;
    }
    for (const std::string& name : names) {
        if (name == kTimingScriptMember || name == kTimingInformationMember) {
            continue;
        }
        const int32_t size = old.GetDataBlockSize(name.c_str());
        // A negative size gets an empty buffer here and is refused below; a size of 0 is kept as
        // an empty member without a read.
        Member member{name, std::vector<char>(static_cast<size_t>(size > 0 ? size : 0))};
        int32_t delivered = 0;
        if (size < 0 || (size > 0 && !old.ReadDataBlock(name.c_str(), member.data.data(), size, &delivered))) {
            return false;
        }
        kept.insert(name == kTimingReferenceImageMember ? kept.begin() : kept.end(), std::move(member));
    }
    // Zeroed, with room for the terminator, so the name reads as empty if nothing is filled in.
    char text[lmsx::InspectionContainer::MAX_INSPECTION_NAME + 1] = {};
    old.GetInspectionName(text, sizeof text);
    inspectionName = text;
    // Closed before RebuildContainer opens the same path for replacing.
    old.closeContainer();
    return true;
}

bool RebuildContainer(const std::string& path, TimingScript& script)
{
    int32_t length = 0;
    char* text = script.Out2Buffer(length);
    // Frees the text on every return; it must live until the script member is written.
    std::unique_ptr<char, void (*)(char*)> owned(text, &lmsx::TclValueTexts::DeleteString);
    std::vector<Member> kept;
    std::string inspectionName;
    if (text == nullptr || length <= 0 || !ReadKeptMembers(path, kept, inspectionName)) {
        return false;
    }
    // Replaced only once complete: a failure leaves the old container.
    lmsx::InspectionContainer rebuilt(path.c_str(), lmsx::InspectionContainer::Replace);
    const auto write = [&rebuilt](const Member& member) {
        return rebuilt.WriteDataBlock(member.name.c_str(), member.data.data(), static_cast<int32_t>(member.data.size()),
                                      false);
    };
    // The reference image (first when present), the script, then the rest.
    const bool image = !kept.empty() && kept.front().name == kTimingReferenceImageMember;
    bool ok = !image || write(kept.front());
    ok = ok && rebuilt.WriteDataBlock(kTimingScriptMember, text, length, false);
    // Starts at 1 when the image, at index 0, is already written.
    for (size_t i = image ? 1 : 0; i < kept.size() && ok; ++i) {
        ok = write(kept[i]);
    }
    ok = ok && rebuilt.SetInspectionName(inspectionName.c_str());
    // The close stands first so that it also runs after a failed write.
    return rebuilt.closeContainer() && ok;
}

}  // namespace

bool LimitTriggerTiming(const std::string& path)
{
    const std::string extension = Extension(path);
    const bool container = EqualNoCase(extension, ".ins");
    // Other file types have nothing to limit, which counts as success.
    if (!container && !EqualNoCase(extension, ".tcl")) {
        return true;
    }
    TimingScript script;
    if (!script.SetFilename(path.c_str())) {
        return false;
    }
    const lmsx::ToolDefList* tools = container ? script.InitFromInspectionContainer() : script.InitFromFile();
    bool changed = false;
    if (tools == nullptr || script.ReadFailed() || !LimitValues(script, changed)) {
        return false;
    }
    if (!changed) {
        return true;
    }
    return container ? RebuildContainer(path, script) : script.Out2File();
}

}  // namespace flashlane
