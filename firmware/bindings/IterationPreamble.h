#pragma once
// IterationPreamble: at the start of every inspection iteration, hands the
// text constants that a PLC changed over the industrial-Ethernet link (the
// barcode compare string and six string regions with optional masks) to the
// string, OCR and test tools that registered for them. It does not own the
// tools. Runs in the Tcl task; Reset runs there under the shim table's mutex.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fieldbus/PlcHandOver.h"
#include "script/ToolResultIds.h"

namespace lmsx {

class BaseTool;

// How the PLC's link lays out its strings (the camera file's settings).
struct PlcStringFormat {
    int32_t protocol = 0;        // 0 and 2: Modbus strings; otherwise AB strings
    bool byteOrderLowHigh = false;  // Modbus: swap the bytes of each register
    int32_t plc32BitFormat = 0;  // AB: 1 swaps the halves of the length
};

class IterationPreamble {
public:
    static constexpr size_t BUFFER_SIZE = 400;
    static constexpr int REGION_NONE = 0;
    static constexpr int REGION_BARCODE_COMPARE = 19;

    // Made on first use; never deleted.
    static IterationPreamble* getInstance();

    // Only the first test tool (type 9) is kept; other types always add.
    void AddEthernetTool(BaseTool* tool, TOOLTYPE type);
    void AddEthernetTool(BaseTool* tool);
    // Forgets one tool (a shim deleted before cleanup).
    void RemoveEthernetTool(const BaseTool* tool);
    // Fetches the fieldbus task's pending blocks and hands them on.
    void Execute();
    // Forgets every tool and both flags.
    void Reset();

    // Hands the texts of fetched blocks to the registered tools (null: no
    // block). Nothing happens without a registered tool.
    void UpdateIndustrialEthernet(const BcrCompareParams_t* barcode, const StringInputParams_t* strings,
                                  const PlcStringFormat& format);

    bool testToolRegistered() const { return m_test_tool_registered; }
    const std::vector<BaseTool*>& tools() const { return m_tools; }

    // ---- Reading one string from the PLC data (1 read, 0 not) ----
    // The register image is big-endian. source holds available bytes; at
    // most max characters, and never more than fit in buffer with its
    // terminator. The length read is reported even when it is refused.
    // Modbus form: a 16-bit length, then the characters (each register's
    // two bytes exchanged for byteOrderLowHigh).
    static int extractModbusString(const uint8_t* source, size_t available, char* buffer, size_t size, int max,
                                   int& length, bool byteOrderLowHigh);
    // AB form: a 32-bit length (its halves exchanged for plc32BitFormat 1),
    // then ceil(length / 2) 16-bit words, each with its bytes exchanged.
    static int extractABString(const uint8_t* source, size_t available, char* buffer, size_t size, int max,
                               int& length, int32_t plc32BitFormat);
    static int getRegionString(const StringInputParams_t& block, char* buffer, size_t size, int regionId,
                               bool hasMask, int& length, const PlcStringFormat& format);
    // A mask must be only 0 and 1; anything else clears it and gives 0.
    static int getRegionMask(const StringInputParams_t& block, char* buffer, size_t size, int regionId,
                             int& length, const PlcStringFormat& format);
    static bool regionUpdated(uint16_t flags, int regionId);
    static bool maskUpdated(uint16_t flags, int regionId);

private:
    IterationPreamble() = default;
    void ClearEthernetToolList();
    // False when the barcode string was invalid: the regions wait.
    bool updateBarcodeCompare(const BcrCompareParams_t& block);
    void updateStringRegions(const StringInputParams_t& block, const PlcStringFormat& format);

    bool m_test_tool_registered = false;
    bool m_string_tool_registered = false;
    std::vector<BaseTool*> m_tools;
};

}  // namespace lmsx
