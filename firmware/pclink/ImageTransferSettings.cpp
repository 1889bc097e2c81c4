#include "pclink/ImageTransferSettings.h"

#include <string>

#include "acquisition/CamTask.h"
#include "acquisition/SysStat.h"
#include "acquisition/VideoBufAccess.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"

namespace lmsx::pclink {

namespace {

constexpr uint32_t kCamDecimation = 82;

void replyU16(CommsMgr& comms, uint32_t value) { comms.reply(scalarVariant(VT_UI2, value)); }

// Sets a 16-bit setting of the system status from a tag-18 request.
void setU16(CommsMgr& comms, void (SysStat::*set)(uint16_t))
{
    if (!acceptTag(comms, VT_UI2)) {
        return;
    }
    (SysStat::Instance()->*set)(comms.param().value.u16);
    comms.reply();
}

}  // namespace

void setDataXferIP(CommsMgr& comms)
{
    const CMF_Variant& request = comms.param();
    if (!acceptTag(comms, VT_LPSTR)) {
        return;
    }
    // The text need not end with a zero on the wire: copy what it counts.
    const std::string address = request.value.str == nullptr || request.count <= 0
                                    ? std::string()
                                    : std::string(request.value.str, static_cast<size_t>(request.count));
    if (address.size() > kDataXferAddressMax) {
        comms.setStatus(CommsMgr::kWrongType);
        comms.reply();
        return;
    }
    SysStat::Instance()->SetDataXferIP(address.c_str());
    comms.reply();
}

void backXferReset(CommsMgr& comms)
{
    SysStat* status = SysStat::Instance();
    if (!status->IsBackXferConnection()) {
        comms.setStatus(CommsMgr::kRefused);
    } else if (status->IsSnapContinuous()) {
        conPrintf("Error: backXferReset without stopping image capture.\n");
        comms.setStatus(CommsMgr::kRefused);
    } else {
        status->SetBackXferConnection(false);
        // Wakes a send loop that waits for an image: it finds the flag
        // cleared and closes. The take restores a semaphore nobody waited
        // on; it never waits, so the dispatcher cannot hang on it.
        Semaphore& ready = videoBufInstance()->transferReady();
        ready.Give();
        ready.Give();
        ready.TakeAvailable();
    }
    comms.reply();
}

void setXferDecimation(CommsMgr& comms)
{
    if (comms.param().tag != VT_UI2) {
        return;
    }
    postNew(comms, TASK_CAMTASK, kCamDecimation, scalarVariant(VT_UI2, comms.param().value.u16));
}

void getXferDecimation(CommsMgr& comms)
{
    uint16_t level = 0;
    CamTask::Instance()->get_decimation_level(level);
    replyU16(comms, level);
}

void setCompressionType(CommsMgr& comms) { setU16(comms, &SysStat::SetCompressionType); }

void getCompressionType(CommsMgr& comms) { replyU16(comms, SysStat::Instance()->GetCompressionType()); }

void setCompressionLevel(CommsMgr& comms) { setU16(comms, &SysStat::SetCompressionLevel); }

void getCompressionLevel(CommsMgr& comms) { replyU16(comms, SysStat::Instance()->GetCompressionLevel()); }

void IsRamdiskRemote(CommsMgr& comms) { replyU16(comms, LMSXFileIO::Instance()->IsRemoteFileSystem() ? 1 : 0); }

}  // namespace lmsx::pclink
