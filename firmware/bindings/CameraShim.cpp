// The camera command: construction, the parameter list and the keys.
#include "bindings/CameraShim.h"

#include <tcl.h>

#include <cstring>
#include <memory>
#include <string>

#include "acquisition/CamTask.h"
#include "acquisition/FileOps.h"
#include "bindings/Extract.h"
#include "bindings/ShimCommands.h"
#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolPackage.h"
#include "inspection/InspMgrTask.h"
#include "inspection/InspectionData.h"
#include "messaging/TagRect.h"
#include "runtime/portstead/SystemUptime.h"
#include "storage/LMSXFileIO.h"
#include "vision/ImageProcessing/WhiteBalanceMap.h"
#include "vxworks/console.h"

namespace lmsx {

// Settings from a script's parameter list are parsed here, kept in the shim and posted to the
// camera task as messages; the instance call then starts iterations or reads and changes single
// settings. The static members are shared by every camera shim, and simTrig writes simulatedImage,
// which the next instance call without a key consumes. Constructing a shim must come first, since
// it sets the camera task pointer that the other methods use unchecked.
CamTask* CameraShim::m_camtask_ptr = nullptr;
CMF_Command_VAR CameraShim::mg_camtask_snap_command{1003};
CMF_Command_VAR CameraShim::mg_camtask_update_image_command{83};
CMF_Command_VAR CameraShim::mg_stqtask_load_output_timers{67};
CMF_Command_VAR CameraShim::simActiveTrigger{1169};
TY_TIMESTAMP CameraShim::m_iteration_starttime{};
int32_t CameraShim::firstIteration = 1;
char CameraShim::simulatedImage[CameraShim::SIMULATED_IMAGE_SIZE] = {};

namespace {

constexpr const char* kCameraShimArray = "tcl_camera";
constexpr uint32_t kExposureMessage = 81;
constexpr uint32_t kGainMessage = 1007;
constexpr uint32_t kFovMessage = 1208;
constexpr uint32_t kWhiteBalanceMessage = 1289;
constexpr int32_t kWhiteBalanceMax = 255;

Shim* makeCameraShim(const char* name, Tcl_HashTable* table, TOOLTYPE) { return new CameraShim(name, table); }
// A namespace-scope object, so its constructor registers the maker for TT_CAMERA during static
// initialisation and no other code has to call it.
const ShimMakerRegistration cameraShimRegistration(TT_CAMERA, makeCameraShim);

// Null when the list did not hold the key. The change methods accept null themselves; the white
// balance parser does not test for it, so CreateShim does.
const char* cameraShimElement(Tcl_Interp* interp, const char* key) { return TCLWrapper::Tcl_GetVar2(interp, kCameraShimArray, key, 0); }

// The first list element is the shape word; it is read only after the list proved valid.
bool isRectangle(const char* text)
{
    const TclList region(text);
    return region.valid() && tclRegionShape(region.text(0)) == TCL_RECTANGLE;
}

}  // namespace

// Also resets the shared iteration state, so a newly created camera command starts with a first
// iteration and a zero start time.
CameraShim::CameraShim(const char* name, Tcl_HashTable* table)
    : Shim(name, TT_CAMERA),
      m_table(table),
      m_inspmgr(InspMgrTask::Instance()),
      m_fileops(FileOps::Instance()),
      m_uptime(SystemUptime::Instance())
{
    m_camtask_ptr = CamTask::Instance();
    m_iteration_starttime = TY_TIMESTAMP{};
    firstIteration = 1;
}

// Unpacks the key and value list into a temporary Tcl array, applies the four settings from it and
// removes the array again, so that no key lingers for the next creation. After the word count is
// accepted it returns TCL_OK whatever the single settings answered.
int CameraShim::CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    m_interp = interp;
    if (objc != 3) {
        return wrongArgs(interp, "camera name ?parameters?");
    }
    // A list that is no array leaves the keys absent: the largest field of
    // view applies, as it does for a list without the key.
    const char* words[] = {"array", "set", kCameraShimArray, Tcl_GetString(objv[2])};
    TCLWrapper::TclInvoke(interp, 4, words);
    change_exposure(cameraShimElement(interp, "param_exposure"));
    change_gain(cameraShimElement(interp, "param_gain"));
    const char* whiteBalance = cameraShimElement(interp, "param_white_balance_values");
    if (whiteBalance != nullptr) {
        ParseWhiteBalanceValues(interp, whiteBalance);
    }
    change_current_fov(cameraShimElement(interp, "param_adj_fov_region"), interp);
    Tcl_UnsetVar(interp, kCameraShimArray, 0);
    // Drops any message left by the array command or the parsers, so a successful creation answers
    // nothing.
    Tcl_ResetResult(interp);
    return TCL_OK;
}

bool CameraShim::change_exposure(const char* text) { return sendSetting(text, m_exposure, kExposureMessage); }

bool CameraShim::change_gain(const char* text) { return sendSetting(text, m_gain, kGainMessage); }

// Shared by exposure and gain, with the member passed by reference. A null text leaves the stored
// value alone. The number travels as unsigned 32 bits: "250" is sent as 250, while "-1" is kept as
// -1 and sent as 4294967295.
bool CameraShim::sendSetting(const char* text, int32_t& stored, uint32_t message)
{
    if (text == nullptr) {
        return false;
    }
    // atoi's reading: a stored inspection's value is taken as far as it is
    // a number (0 for none); the camera task bounds what it applies.
    parseInt(text, stored);
    postNewCommand(TASK_CAMTASK, message, CMF_Variant::ofU32(static_cast<uint32_t>(stored)));
    return true;
}

bool CameraShim::change_current_fov(const char* text, Tcl_Interp* interp)
{
    tagRECT fov{};
    // ParseROI runs for any valid list, so m_fov can hold another shape while the largest field of
    // view is sent. With no text or no valid list, m_fov keeps its former region.
    if (text != nullptr && TclList(text).valid()) {
        ParseROI(interp, text, m_fov);
    }
    // A shape word other than "rectangle", or a text that is no list, is
    // not a rectangle: the largest field of view applies.
    if (text != nullptr && isRectangle(text)) {
        // For a rectangle the four integers are left, top, right and bottom, the same order
        // setFovKey writes them back in.
        fov = tagRECT{m_fov.ints[0], m_fov.ints[1], m_fov.ints[2], m_fov.ints[3]};
    } else {
        m_camtask_ptr->getMaxFov(fov);
    }
    const uint32_t values[4] = {static_cast<uint32_t>(fov.left), static_cast<uint32_t>(fov.top),
                                static_cast<uint32_t>(fov.right), static_cast<uint32_t>(fov.bottom)};
    postNewCommand(TASK_CAMTASK, kFovMessage, CMF_Variant::ofU32Array(values, 4));
    return true;
}

// Checks the list, compares it with the colour the camera task holds and only then stores and
// posts it. True means the values are in force or on their way; each false return comes before
// anything is stored or sent.
bool CameraShim::ParseWhiteBalanceValues(Tcl_Interp* interp, const char* text)
{
    const TclList items(text);
    if (!items.valid()) {
        conPrintf("Error parsing TCL inspect script - camera white balance has invalid values - %s \n %s \n",
                  listParseReason(interp, text).c_str(), text);
        return false;
    }
    uint32_t rgb[3] = {};
    // The count is tested before the loop, which keeps the index inside rgb. The loop stops at the
    // first bad value: 255 passes, 256 does not, and -1 turns into 4294967295 and fails the same
    // test.
    bool valid = items.size() == 3;
    for (int i = 0; valid && i < items.size(); ++i) {
        int value = 0;
        parseInt(items.text(i).c_str(), value);
        // One unsigned test refuses negative values too.
        valid = static_cast<uint32_t>(value) <= static_cast<uint32_t>(kWhiteBalanceMax);
        rgb[i] = static_cast<uint32_t>(value);
    }
    if (!valid) {
        conPrintf("CameraShim::ParseWhiteBalanceValues() ERROR - Invalid White Balance Values in inspection TCL - "
                  "%s \n",
                  text);
        return false;
    }
    WhiteBalanceMap map;
    // The narrowing to unsigned char loses nothing, because every value has been checked to be at
    // most 255.
    map.configure(RGBPixel(static_cast<unsigned char>(rgb[0]), static_cast<unsigned char>(rgb[1]),
                           static_cast<unsigned char>(rgb[2])));
    const RGBPixel& held = m_camtask_ptr->GetWhiteBalanceValues()->referenceColor;
    // Equal colours end here, which spares a store and a message each time a script with unchanged
    // values is created.
    if (map.referenceColor.red == held.red && map.referenceColor.green == held.green &&
        map.referenceColor.blue == held.blue) {
        return true;
    }
    LMSXFileIO* file = LMSXFileIO::Instance();
    if (file == nullptr) {
        conPrintf("CameraShim::ParseWhiteBalanceValues() ERROR - Unable to get FileIO ptr \n");
        return false;
    }
    file->SetWhiteBalanceValues(rgb);
    postNewCommand(TASK_CAMTASK, kWhiteBalanceMessage, CMF_Variant::ofU32Array(rgb, 3));
    return true;
}

// Without a key this runs one iteration and answers 1 or 0 for the script loop; with a key it
// dispatches by exact name. A key that matches none returns TCL_OK without setting a result here.
int CameraShim::AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    m_interp = interp;
    if (objc > 3) {
        return wrongArgs(interp, "camera ?key? ?value?");
    }
    if (objc == 1) {
        int result = run_with_real_image();
        // Looked at after the real-image run, so that a path simTrig leaves while that run waits
        // for its image is used in the same call. The simulated run's result then replaces the
        // real one's.
        if (simulatedImage[0] != '\0') {
            char path[SIMULATED_IMAGE_SIZE];
            // Copied and cleared before the run, so each path is used once and a new one arriving
            // during the run is not wiped afterwards.
            std::memcpy(path, simulatedImage, sizeof path);
            simulatedImage[0] = '\0';
            result = run_with_simulated_image(path);
        }
        setIntResult(interp, result);
        return TCL_OK;
    }
    const char* key = Tcl_GetString(objv[1]);
    if (std::strcmp(key, "param_exposure") == 0) {
        return setSettingKey(interp, objc, objv, true);
    }
    if (std::strcmp(key, "param_gain") == 0) {
        return setSettingKey(interp, objc, objv, false);
    }
    if (std::strcmp(key, "param_adj_fov_region") == 0) {
        return setFovKey(interp, objc, objv);
    }
    if (std::strcmp(key, "simsnap") == 0) {
        const char* path = objc == 3 ? Tcl_GetString(objv[2]) : DEFAULT_SERIES_FOLDER;
        // Any path containing ".bmp" in lower case is one image; everything else, the default
        // folder included, is taken as the folder of a series.
        const bool oneImage = objc == 3 && std::strstr(path, ".bmp") != nullptr;
        setIntResult(interp, oneImage ? run_with_simulated_image(path) : run_simulated_image_list(path));
        return TCL_OK;
    }
    if (std::strcmp(key, "no_snap") == 0) {
        setIntResult(interp, run_without_snap());
    }
    return TCL_OK;
}

int CameraShim::setSettingKey(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[], bool exposure)
{
    if (objc == 3) {
        const char* text = Tcl_GetString(objv[2]);
        exposure ? change_exposure(text) : change_gain(text);
        // A set answers the value sent: the camera task applies it later.
        setIntResult(interp, exposure ? m_exposure : m_gain);
        return TCL_OK;
    }
    // A read asks the camera task and overwrites the stored value, so the answer is what the task
    // reports rather than what was last sent.
    if (exposure) {
        m_camtask_ptr->get_exposure_time(m_exposure);
    } else {
        m_camtask_ptr->get_gain(m_gain);
    }
    setIntResult(interp, exposure ? m_exposure : m_gain);
    return TCL_OK;
}

int CameraShim::setFovKey(Tcl_Interp* interp, int objc, Tcl_Obj* const[])
{
    // A value is ignored: the field of view is set by the parameter list
    // only, and the answer is the stored region.
    if (objc != 3) {
        tagRECT fov{};
        m_camtask_ptr->getCurrentFov(fov);
        // The field of view is a rectangle, whatever shape was given.
        m_fov.shape = TCL_RECTANGLE;
        m_fov.ints[0] = fov.left;
        m_fov.ints[1] = fov.top;
        m_fov.ints[2] = fov.right;
        m_fov.ints[3] = fov.bottom;
    }
    // Region2String hands over an array, so it is held in a char[] pointer that frees it with
    // delete[]; a null answer becomes an empty text.
    std::unique_ptr<char[]> text(Region2String(m_fov));
    setStringResult(interp, text != nullptr ? text.get() : "");
    return TCL_OK;
}

int CameraShim::take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot)
{
    auto fov = std::make_unique<tagRECT>();
    m_camtask_ptr->getCurrentFov(*fov);
    auto block = std::make_unique<ToolDataBlock>();
    block->adopt(ToolDataBlock::RESULTS, std::move(fov));
    // Ownership passes to the snapshot as a raw pointer: whoever holds the snapshot has to free
    // the block, and the rectangle it adopted goes with it.
    snapshot->block = block.release();
    return 0;
}

}  // namespace lmsx
