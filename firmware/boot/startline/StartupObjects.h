#pragma once
// The services and task objects that the start-up creates, kept for its later
// steps. Internal to the start-up module: no other module reads them. Each is
// set once by load_software_modules (initialize_software adds the last two)
// and lives until the sensor is switched off.
//
// Task objects are kept as BaseTask where the steps need no more than the
// task base (Initialize, putQueue, Kill_Task).
#include "vxworks/semLib.h"

namespace lmsx {

class BaseTask;
class CamHal;
class CamTask;
class CommPortHandler;
class GlobISR;
class InspMgrTask;
class LMSXFileIO;
class MsgRep;
class SysStat;
class SystemError;
class VideoBuf;
class AutoExposure;

namespace startline {

extern SystemError* system_error;
extern LMSXFileIO* config_file_ptr;
extern MsgRep* msgrep_ptr;
// Empty when the camera hardware facade could not be brought up.
extern CamHal* camhal_ptr;
extern SysStat* sysstat_ptr;
extern VideoBuf* videobuf_ptr;
extern GlobISR* globisr_ptr;
extern BaseTask* stq_task_ptr;
extern CamTask* cam_task_ptr;
extern BaseTask* bit_task_ptr;
extern BaseTask* backmon_task_ptr;
extern BaseTask* fast_task_ptr;
extern BaseTask* idlecalc_task_ptr;
extern InspMgrTask* inspmgr_task_ptr;
extern BaseTask* ccpsvr_task_ptr;
extern BaseTask* backxfer_task_ptr;
extern BaseTask* dataxfer_task_ptr;
extern BaseTask* bitmapxfer_task_ptr;
extern BaseTask* commsmgr_task_ptr;
extern BaseTask* discover_server;
extern BaseTask* ethernet_ip_ptr;
extern BaseTask* web_server;
extern BaseTask* remote_cmd_task_ptr;
extern AutoExposure* autoExposure_ptr;

// Made by initialize_software.
extern SEM_ID task_sync_sem;
extern CommPortHandler* comm_port_handler_ptr;

}  // namespace startline
}  // namespace lmsx
