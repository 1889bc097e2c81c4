// Rows of the sensor as a whole, the communication settings and the one-shot
// tool runs.
#include "acquisition/SysStat.h"
#include "pclink/AverageGrayRun.h"
#include "pclink/BarcodeRun.h"
#include "pclink/BeadRun.h"
#include "pclink/BlobRun.h"
#include "pclink/ColorRuns.h"
#include "pclink/CommPortSettings.h"
#include "pclink/EdgeAndObjectRuns.h"
#include "pclink/ImageTransferSettings.h"
#include "pclink/LocateRun.h"
#include "pclink/NetworkCalibrationSettings.h"
#include "pclink/PatternFindAndGeoRuns.h"
#include "pclink/PcIniFile.h"
#include "pclink/PlcFormatSettings.h"
#include "pclink/PointMeasurement.h"
#include "pclink/ProfileRun.h"
#include "pclink/RemoteChannelSettings.h"
#include "pclink/SystemErrorLogs.h"
#include "pclink/TriggerOutputSettings.h"

namespace lmsx {

namespace {

using namespace pclink;

// Sets the PPP flag in the shared SysStat object before it answers, so the new state is already in
// place when the PC gets the reply. Nothing is read from the request.
void pppOn(CommsMgr& comms)
{
    SysStat::Instance()->setConnectionPPP(true);
    comms.reply();
}

// Clears the flag that pppOn sets; repeating either message just stores the same value again.
void pppOff(CommsMgr& comms)
{
    SysStat::Instance()->setConnectionPPP(false);
    comms.reply();
}

// The four wrappers below bind the ROI type, which the run functions take as a second argument
// while a table row names a function of CommsMgr alone. The message number therefore selects line
// or arc: 1130 runs the edge tool on a line, 1301 on an arc.
void edgeOnLine(CommsMgr& comms) { run_edge_tool(comms, EDGE_TOOL_ROI_TYPE_LINE); }
void edgeOnArc(CommsMgr& comms) { run_edge_tool(comms, EDGE_TOOL_ROI_TYPE_ARC); }
void objectOnLine(CommsMgr& comms) { run_object_tool(comms, EDGE_TOOL_ROI_TYPE_LINE); }
void objectOnArc(CommsMgr& comms) { run_object_tool(comms, EDGE_TOOL_ROI_TYPE_ARC); }

// These four forward to member functions of the one PcIniFile object, which a row cannot name
// directly. The object is fetched at each call, not when the table is built.
void loadIni(CommsMgr& comms) { PcIniFile::Instance().load(comms); }
void saveIni(CommsMgr& comms) { PcIniFile::Instance().save(comms); }
void getIniEntry(CommsMgr& comms) { PcIniFile::Instance().getEntry(comms); }
void setIniEntry(CommsMgr& comms) { PcIniFile::Instance().setEntry(comms); }

// Each row joins a message number to its handler, the kind of reply and the reply's variant tag,
// which is 0 except in the Variant rows. The tag has to agree with what the handler sends: 1163
// names VT_ARRAY_UI1, and getSystemErrorLog passes the same tag to replyArray. A Status row does
// not relieve its handler of answering, as pppOn calls reply() itself. Rows are grouped by subject
// and not sorted by number (1350 stands before 1349), so a binary search over them would fail.
// 1220 and 1230 share one handler.
constexpr PcMessageRow kSystemAndCommunicationRows[] = {
    // The sensor as a whole.
    {1049, runSelfTest, PcReply::Handler, 0},
    {1050, systemReset, PcReply::Handler, 0},
    {1137, clearSystemErrorFlag, PcReply::Status, 0},
    {1138, clearSystemErrorLog, PcReply::Status, 0},
    {1163, getSystemErrorLog, PcReply::Variant, VT_ARRAY_UI1},
    {1118, pppOn, PcReply::Status, 0},
    {1119, pppOff, PcReply::Status, 0},
    {1167, set_camera_bootline_ip_address, PcReply::Handler, 0},
    {1168, get_camera_bootline_ip_address, PcReply::Handler, 0},
    {1350, set_rwc, PcReply::Handler, 0},
    {1349, get_rwc, PcReply::Handler, 0},
    {1231, set_unit_converter, PcReply::Handler, 0},
    {1232, get_unit_converter, PcReply::Handler, 0},
    {1104, setDataXferIP, PcReply::Handler, 0},
    // Communication settings.
    {1184, set_comm_port_configuration, PcReply::Status, 0},
    {1185, get_comm_port_configuration, PcReply::Variant, VT_ARRAY_UI4},
    {1335, set_rcc_configuration, PcReply::Status, 0},
    {1336, get_rcc_configuration, PcReply::Variant, VT_ARRAY_VARIANT},
    {1337, get_rcc_log, PcReply::Variant, VT_LPSTR},
    {1338, clear_rcc_log, PcReply::Status, 0},
    {1310, loadIni, PcReply::Status, 0},
    {1311, saveIni, PcReply::Status, 0},
    {1312, getIniEntry, PcReply::Variant, VT_LPSTR},
    {1313, setIniEntry, PcReply::Status, 0},
    {1245, get_plc_protocol, PcReply::Variant, VT_I4},
    {1246, set_plc_protocol, PcReply::Status, 0},
    {1247, get_plc_32bit_format, PcReply::Variant, VT_I4},
    {1248, set_plc_32bit_format, PcReply::Status, 0},
    {1326, get_eip_string_byte_order, PcReply::Variant, VT_UI2},
    {1325, set_eip_string_byte_order, PcReply::Status, 0},
    // Tool runs.
    {1130, edgeOnLine, PcReply::Handler, 0},
    {1301, edgeOnArc, PcReply::Handler, 0},
    {1131, objectOnLine, PcReply::Handler, 0},
    {1302, objectOnArc, PcReply::Handler, 0},
    {1121, run_locate_tool, PcReply::Handler, 0},
    {1133, run_blob_tool, PcReply::Handler, 0},
    {1132, run_avggray_tool, PcReply::Handler, 0},
    {1134, run_measure_tool, PcReply::Handler, 0},
    {1152, run_pattern_find_tool, PcReply::Handler, 0},
    {1220, run_geo_tool, PcReply::Handler, 0},
    {1230, run_geo_tool, PcReply::Handler, 0},
    {1324, getBeadToolLimits, PcReply::Handler, 0},
    {1234, run_barcode_tool, PcReply::Handler, 0},
    {1290, run_colormatch_tool, PcReply::Handler, 0},
    {1308, run_average_color_tool, PcReply::Handler, 0},
    {1309, run_bead_tool, PcReply::Handler, 0},
    {1348, run_profile_tool, PcReply::Handler, 0},
};

}  // namespace

// The span points into the constant table, which lives as long as the program, and takes its
// length from the array, so an added row needs no count changed.
std::span<const PcMessageRow> systemAndCommunicationRows() { return kSystemAndCommunicationRows; }

}  // namespace lmsx
