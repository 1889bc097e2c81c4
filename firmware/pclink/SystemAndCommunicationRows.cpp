// Rows of the sensor as a whole, the communication settings and the one-shot
// tool runs. The PLC format rows and the tool runs other than the bead
// limits have no row yet: their ids answer as the dispatcher answers a
// message this sensor does not build.
#include "acquisition/SysStat.h"
#include "pclink/CommPortSettings.h"
#include "pclink/NetworkCalibrationSettings.h"
#include "pclink/PcIniFile.h"
#include "pclink/RemoteChannelSettings.h"
#include "pclink/SystemErrorLogs.h"
#include "pclink/TriggerOutputSettings.h"

namespace lmsx {

namespace {

using namespace pclink;

void pppOn(CommsMgr& comms)
{
    SysStat::Instance()->setConnectionPPP(true);
    comms.reply();
}

void pppOff(CommsMgr& comms)
{
    SysStat::Instance()->setConnectionPPP(false);
    comms.reply();
}

void loadIni(CommsMgr& comms) { PcIniFile::Instance().load(comms); }
void saveIni(CommsMgr& comms) { PcIniFile::Instance().save(comms); }
void getIniEntry(CommsMgr& comms) { PcIniFile::Instance().getEntry(comms); }
void setIniEntry(CommsMgr& comms) { PcIniFile::Instance().setEntry(comms); }

constexpr PcMessageRow kRows[] = {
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
    // Tool runs.
    {1324, getBeadToolLimits, PcReply::Handler, 0},
};

}  // namespace

std::span<const PcMessageRow> systemAndCommunicationRows() { return kRows; }

}  // namespace lmsx
