// Service and task creation: the hardware configuration file fixes the
// product's hardware descriptor, the camera file is loaded, and every service
// and task object is created in its fixed order. Nothing is started here.
#include <cassert>

#include "acquisition/AutoExposure.h"
#include "acquisition/CamTask.h"
#include "acquisition/FastTask.h"
#include "acquisition/GlobISR.h"
#include "acquisition/IdleCalc.h"
#include "acquisition/Stq.h"
#include "acquisition/SysStat.h"
#include "acquisition/VideoBuf.h"
#include "boot/modloader/INIFile.h"
#include "boot/product/LMSXVersionObject.h"
#include "boot/product/ProductManager.h"
#include "boot/startline/CameraImageSource.h"
#include "boot/startline/CameraStartup.h"
#include "boot/startline/MemExceptionHandler.h"
#include "boot/startline/StartupObjects.h"
#include "boot/startline/Startup.h"
#include "fieldbus/EthernetIP.h"
#include "fieldbus/RemoteCommandChannel.h"
#include "hal/CamHal.h"
#include "inspection/InspMgrTask.h"
#include "pclink/BackXfer.h"
#include "pclink/BitMap_Xfer.h"
#include "pclink/CcpSvr.h"
#include "pclink/CommsMgr.h"
#include "pclink/DataXfer.h"
#include "pclink/DiscoverServer.h"
#include "pclink/WebPages.h"
#include "runtime/notewell/MsgRep.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemError.h"
#include "runtime/watchpost/BackMon.h"
#include "runtime/watchpost/Bit.h"
#include "script/ProductIdentity.h"
#include "storage/LMSXFileIO.h"
#include "storage/LMSXImagerInfo.h"
#include "storage/TrackingLog.h"
#include "vxworks/console.h"
#include "vxworks/taskLib.h"
#include "vxworks/tickLib.h"

namespace lmsx {

namespace startline {

SystemError* system_error = nullptr;
LMSXFileIO* config_file_ptr = nullptr;
MsgRep* msgrep_ptr = nullptr;
CamHal* camhal_ptr = nullptr;
SysStat* sysstat_ptr = nullptr;
VideoBuf* videobuf_ptr = nullptr;
GlobISR* globisr_ptr = nullptr;
BaseTask* stq_task_ptr = nullptr;
CamTask* cam_task_ptr = nullptr;
BaseTask* bit_task_ptr = nullptr;
BaseTask* backmon_task_ptr = nullptr;
BaseTask* fast_task_ptr = nullptr;
BaseTask* idlecalc_task_ptr = nullptr;
InspMgrTask* inspmgr_task_ptr = nullptr;
BaseTask* ccpsvr_task_ptr = nullptr;
BaseTask* backxfer_task_ptr = nullptr;
BaseTask* dataxfer_task_ptr = nullptr;
BaseTask* bitmapxfer_task_ptr = nullptr;
BaseTask* commsmgr_task_ptr = nullptr;
BaseTask* discover_server = nullptr;
BaseTask* ethernet_ip_ptr = nullptr;
BaseTask* web_server = nullptr;
BaseTask* remote_cmd_task_ptr = nullptr;
AutoExposure* autoExposure_ptr = nullptr;

}  // namespace startline

using namespace startline;

namespace {

// The loader reads the hardware id from the same file and section with the
// same reader; the flash volume does not tell the two spellings apart.
constexpr const char* kHardwareKeyFile = "/Tffs0/HWCONFIG.KEY";
constexpr const char* kSensorSection = "SensorDescription";
constexpr const char* kHardwareVersionKey = "Resource.HardwareVersion";
constexpr const char* kHardwareIdKey = "Resource.HardwareID";
constexpr int32_t kErrorHardwareKey = 806;
constexpr const char* kNoCameraHardware = "camera hardware not available";

CameraImageSource cameraImageSource;

// What the product says about the hardware, for the layers below the product
// module, which do not link it.
ProductIdentity productIdentity()
{
    const ProductManager& descriptor = ProductManager::GetConfiguration();
    const LMSX_IMAGER_TYPE actual = descriptor.GetActualImagerType();
    return ProductIdentity{descriptor.GetPlatformType(),
                           actual != LMSX_INVALID_IMAGER ? actual : descriptor.GetDefaultImagerType()};
}

// Steps 4 to 8: the hardware descriptor fixed from the hardware configuration
// file, and its factory white balance read. Null when done, else the text of
// the tracking-log entry.
const char* lockHardwareDescriptor(INIFile& hardwareKey, LMSXVersionObject& hardwareVersion)
{
    if (!hardwareKey.LoadFile(kHardwareKeyFile)) {
        return "Error Opening HWCONFIG.KEY";
    }
    const INIEntry* version = hardwareKey.GetEntry(kSensorSection, kHardwareVersionKey);
    if (version == nullptr) {
        return "HWCONFIG.KEY Missing 'Resource.HardwareVersion'";
    }
    hardwareVersion.SetVersion(version->GetValue());
    const INIEntry* id = hardwareKey.GetEntry(kSensorSection, kHardwareIdKey);
    if (id == nullptr) {
        return "HWCONFIG.KEY Missing 'Resource.HardwareID'";
    }
    if (!ProductManager::LockConfiguration(id->GetValue(), hardwareVersion)) {
        return "ProductManager::LockConfiguration() Failed";
    }
    GetFactoryDefaults(hardwareKey);
    hardwareKey.Reset();
    return nullptr;
}

int stopStartup(const char* text)
{
    __TrackEntry(TRACK_PERSISTENCE, TRACK_FAILURE, "load_software_modules()", "%s", text);
    system_error->set_system_error(kErrorHardwareKey);
    system_error->save_to_flash();
    taskDelay(sysClkRateGet());
    return startupStopped(text);
}

// Before the facade exists: it builds its board, imager and engine limits
// from these.
void tellHardwareLayerTheProduct()
{
    const ProductManager& descriptor = ProductManager::GetConfiguration();
    CamHal::m_PreInitPlatformType = descriptor.GetPlatformType();
    CamHal::m_PreInitImagerType = descriptor.GetDefaultImagerType();
    CamHal::m_comferr_max_bytes_per_batch = static_cast<int>(descriptor.GetComferrMaxBytesPerBatch());
    CamHal::m_recordActualImagerType = &ProductManager::SetActualImagerType;
    setProductIdentitySource(&productIdentity);
}

void obtainCameraFile()
{
    const LMSXImagerInfo& imager = LMSXImagerInfo::Imager(ProductManager::GetConfiguration().GetDefaultImagerType());
    LMSXFileIO::SetDefaultMaxPixels(imager.GetMaximumWidth(), imager.GetMaximumHeight());
    config_file_ptr = LMSXFileIO::Instance();
    StoreFactoryDefaults();
    config_file_ptr->Load();
    // Writes nothing yet: the start-up completion flags are not set.
    config_file_ptr->Save(false);
}

void obtainCameraHardware()
{
    camhal_ptr = CamHal::Instance();
    if (camhal_ptr == nullptr) {
        conPrintf("Console load_software_modules() ERROR - %s; the start-up stops\n", kNoCameraHardware);
    }
}

VideoBuf* videoBuffers()
{
    MutexHold hold(VideoBuf::m_sync_videobuf_singleton);
    if (VideoBuf::mInstance_ == nullptr) {
        VideoBuf::mInstance_ = new VideoBuf();
    }
    return VideoBuf::mInstance_;
}

// Step 14, in the fixed order. The objects of subsystems not built yet get
// their places here, as comments, so that their order is kept.
void createServicesAndTasks()
{
    if (MsgRep::mInstance_ == nullptr) {
        MsgRep::mInstance_ = new MsgRep();
    }
    msgrep_ptr = MsgRep::mInstance_;
    obtainCameraHardware();
    sysstat_ptr = SysStat::Instance();
    videobuf_ptr = videoBuffers();
    globisr_ptr = GlobISR::Instance();
    stq_task_ptr = Stq::Instance();
    ccpsvr_task_ptr = new CcpSvr();
    backxfer_task_ptr = new BackXfer();
    dataxfer_task_ptr = new DataXfer();
    bitmapxfer_task_ptr = BitMap_Xfer::Instance();
    cam_task_ptr = CamTask::Instance();
    inspmgr_task_ptr = InspMgrTask::Instance();
    bit_task_ptr = new Bit();
    backmon_task_ptr = new BackMon();
    fast_task_ptr = new FastTask();
    // After the command port server, whose object it answers through.
    commsmgr_task_ptr = new CommsMgr();
    idlecalc_task_ptr = new IdleCalc();
    ethernet_ip_ptr = new EthernetIP();
    remote_cmd_task_ptr = createRemoteCommandTask();
    discover_server = DiscoverServer::GetInstance();
    web_server = WebPages::GetInstance();
    autoExposure_ptr = AutoExposure::Instance();
    if (camhal_ptr != nullptr) {
        ActiveImageSource::setCurrent(&cameraImageSource);
    }
}

}  // namespace

int load_software_modules()
{
    LMSXVersionObject hardwareVersion;
    INIFile hardwareKey;
    system_error = SystemError::Instance();
    assert(system_error != nullptr);
    register_mem_exception_handler();

    if (const char* failure = lockHardwareDescriptor(hardwareKey, hardwareVersion)) {
        return stopStartup(failure);
    }
    tellHardwareLayerTheProduct();
    obtainCameraFile();
    createServicesAndTasks();
    // Every task drives the camera hardware: without it none may start. The
    // objects are kept, as after any other stop.
    return camhal_ptr != nullptr ? 1 : startupStopped(kNoCameraHardware);
}

}  // namespace lmsx
