// The hand-over of PLC text constants to the tools at each iteration.
#include "bindings/IterationPreamble.h"

#include <algorithm>

#include "tools/inspection/BaseTool.h"

namespace lmsx {

IterationPreamble* IterationPreamble::getInstance()
{
    static IterationPreamble* instance = new IterationPreamble();
    return instance;
}

void IterationPreamble::AddEthernetTool(BaseTool* tool, TOOLTYPE type)
{
    if (type == TT_TEST) {
        if (m_test_tool_registered) {
            return;
        }
        m_test_tool_registered = true;
    } else {
        m_string_tool_registered = true;
    }
    m_tools.push_back(tool);
}

void IterationPreamble::AddEthernetTool(BaseTool* tool) { m_tools.push_back(tool); }

void IterationPreamble::RemoveEthernetTool(const BaseTool* tool)
{
    m_tools.erase(std::remove(m_tools.begin(), m_tools.end(), tool), m_tools.end());
}

void IterationPreamble::Execute() {}

void IterationPreamble::Reset()
{
    ClearEthernetToolList();
    m_test_tool_registered = false;
    m_string_tool_registered = false;
}

void IterationPreamble::ClearEthernetToolList() { m_tools.clear(); }

void IterationPreamble::UpdateIndustrialEthernet(const BcrCompareParams_t*, const StringInputParams_t*,
                                                 const PlcStringFormat&)
{
}

int IterationPreamble::extractModbusString(const uint8_t*, char*, size_t, int, int&, bool) { return 0; }
int IterationPreamble::extractABString(const uint8_t*, char*, size_t, int, int&, int32_t) { return 0; }
int IterationPreamble::getRegionString(const StringInputParams_t&, char*, size_t, int, bool, int&,
                                       const PlcStringFormat&)
{
    return 0;
}
int IterationPreamble::getRegionMask(const StringInputParams_t&, char*, size_t, int, int&, const PlcStringFormat&)
{
    return 0;
}
bool IterationPreamble::regionUpdated(uint16_t flags, int regionId)
{
    return regionId >= 7 && regionId <= 12 && (flags & (1u << (regionId - 7))) != 0;
}
bool IterationPreamble::maskUpdated(uint16_t flags, int regionId)
{
    return regionId >= 7 && regionId <= 12 && (flags & (1u << (regionId - 7 + 10))) != 0;
}
bool IterationPreamble::updateBarcodeCompare(const BcrCompareParams_t&) { return true; }
void IterationPreamble::updateStringRegions(const StringInputParams_t&, const PlcStringFormat&) {}

}  // namespace lmsx
