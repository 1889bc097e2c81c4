// The inspection manager command's teach-mode verdict: the widening walk
// over the script's test tools (TeachWidening).
#include "bindings/InspMgrTool.h"
#include "bindings/TeachWidening.h"

namespace lmsx {

int InspMgrTool::TeachCurrentResults()
{
    // The widening context lives for one walk.
    TeachWidening teaching;
    return teaching.TeachCurrentResults(m_interp, m_table, toolDefs());
}

}  // namespace lmsx
