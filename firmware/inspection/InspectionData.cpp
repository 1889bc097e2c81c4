// The logged inspection record and its tool snapshots.
#include "inspection/InspectionData.h"

#include "inspection/InspImgPool.h"
#include "inspection/InspectionScript.h"
#include "tools/inspection/BeadTool.h"
#include "tools/inspection/ProfileTool.h"

namespace lmsx {

// Releases what a logged iteration owns. Tool records give back their annotations before deletion,
// while the InspectionData destructor returns the image, gives up its use of the shared script and
// frees the tool snapshots.
void releaseSnapshotRecord(BeadToolResults& results)
{
    if (results.annotationOwned == 1) {
        results.reset_annotations();
    }
}

void releaseSnapshotRecord(ProfileToolResults& results)
{
    if (results.annotationValid != 0) {
        results.resetAnnotations();
    }
}

ToolDataBlock::~ToolDataBlock() = default;

TY_TOOL_DATA::TY_TOOL_DATA(const char* toolName, TOOLTYPE toolType, std::unique_ptr<ToolDataBlock> data)
    : name(toolName != nullptr ? toolName : ""), type(toolType), snapshot{data.release()}
{
}

TY_TOOL_DATA::~TY_TOOL_DATA() { delete snapshot.block; }

InspectionData::~InspectionData()
{
    // The pool refuses a buffer that is not its own, which must then be a new[] array.
    if (image != nullptr && !InspImgPool::getInstance()->returnImageBuffer(image)) {
        delete[] image;
    }
    image = nullptr;

    if (script != nullptr) {
        // The count includes this entry, so 1 means that no other holder remains.
        if (script->get_script_count() == 1) {
            delete script;
        } else {
            script->decrement_script_count();
        }
        script = nullptr;
    }
    tool_data.clear();
}

}  // namespace lmsx
