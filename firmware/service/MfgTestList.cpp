/*
 * Prints a fixed table of text on the console. MfgTestFunctions goes through kList once from top
 * to bottom, so the order of the rows is the order on the screen, and a row without a label
 * becomes the gap between two groups. The rows are plain text: nothing here looks up or calls the
 * functions they name, so a function that is added, renamed or given other arguments needs its row
 * changed by hand. No state is kept between calls.
 */
#include "service/MfgTestList.h"

#include "vxworks/console.h"

namespace {

// One row of the table. The two pointers are either both set or both null: a row with a label
// needs a text as well, because the print hands it to %s without testing it.
struct ListLine {
    // The name to type in the shell, with the arguments in brackets where the row shows them. The
    // longest labels, such as SampleInputLine(line, numsamples), have 33 characters and so just
    // fit the 34 columns they are printed in.
    const char* label;
    // Where the text ends with a word in brackets, as in (snap), that is the console word for the
    // same job; rows such as testEnet have none. It is printed as an argument and not as the
    // format, so a percent sign in it would need no doubling.
    const char* text;
};

// Groups are separated by a line without a label.
constexpr ListLine kList[] = {
    {"SetIterationModeAuto", "Set iteration mode to auto (aim)"},
    {"SetSnapModeAuto", "Set snap mode to auto (asnap)"},
    {"SetSnapModeManual", "Set snap mode to manual (msnap)"},
    {"SetCapModeNone", "Set capture mode to None (capnone)"},
    {"SetImageBufferStateEnabled", "Set the image buffer state to enabled (eib)"},
    {"SetProcBufferStateEnabled", "Set the proc buffer state to enabled (epb)"},
    {"SetInspectionModeIdle", "Set inspection mode to idle (idle)"},
    {"SetTriggerModeImmediate", "Set trigger mode to immediate (im)"},
    {"SetTriggerModeTriggered", "Set trigger mode to triggered (tm)"},
    {"EnableBlockProductChange", "Enable the block product change mode (pc_blk)"},
    {"DisableBlockProductChange", "Disable the block product change mode (pc_noblk)"},
    {nullptr, nullptr},
    {"SetDecimationLevel(declevel)", "Set the decimation level (declev)"},
    {"SetExposureTime(time in us)", "Sets the exposure time (exp)"},
    {"SetGain(gain 0-100)", "Sets the gain (gain)"},
    {"SetMaxIterations(num)", "Sets the iterations (max_iter)"},
    {"SetTriggerDelay(delay)", "Sets the trigger delay in ms (r)"},
    {"SetTriggerPolarity(state)", "Set trigger polarity 0=negative 1=positive (stp)"},
    {"SetTriggerWidth(width)", "Set trigger width in ms (stw)"},
    {"SetTriggerDivide(divide)", "Set trigger divide (w)"},
    {"SetStrobeMode(mode)", "Set strobe mode 0=disabled 1=always on 2=image dependent 3=user defined (strb)"},
    {"SetStrobePolarity(state)", "Set strobe polarity 0=active low 1=active high (strbp)"},
    {"SoftwareOverride(state)", "Set software override mode 0=disable 1 = enable (softover)"},
    {nullptr, nullptr},
    {"ResetIterationCount", "Resets the iteration count (ric)"},
    {"ResetPassFailCount", "Resets the pass fail count (rpfc)"},
    {"ClearErrorAndLog", "Clears the system error flag and log (seclear)"},
    {nullptr, nullptr},
    {"ComputeRgbAverages", "Compute averages of the RGB channels (colorag)"},
    {"ComputeRgbStdDev", "Compute RGB standard deviation from bayer pattern (colorsd)"},
    {"ComputeGrayscaleAverage", "Compute average grayscale value for the current image (simpleag)"},
    {"ComputeGrayscaleStdDev", "Compute grayscale standard deviation for the current image (simplesd)"},
    {"RunAutoExposureGrayscale", "Runs autoexposure grayscale (startae)"},
    {"RunAutoExposureColor", "Runs autoexposure color (startcolorae)"},
    {"ManualWhiteBalance(r, g, b)", "Set white balance values to r, g, b (manualwb)"},
    {"ZoomNtsc(factor)", "Zoom NTSC by factor (0 - 2) (zoomntsc)"},
    {"EnableFilterBadPixels()", "Enable Filtering of Bad Pixels"},
    {"DisableFilterBadPixels()", "Disable Filtering of Bad Pixels"},
    {nullptr, nullptr},
    {"ChangeEnabledInspection(inspNum)", "Changes software override inspection number to inspNum (cei)"},
    {"InspectBlock", "Enter inspect mode and then wait for inspection to complete (inspect_block)"},
    {"CopyImageToHardDisk(fn, declevel)", "Copies the declevel image to a file on PC hard disk (copy2)"},
    {"SaveCpuImageRamdisk", "Save current CPU image to /RamDisk0/currImg.bmp (savebmp)"},
    {"PutImageFpgaSdram(declev, fn)",
     "Puts .dat or .bmp image (fn) into FPGA SDRAM at the location for declev (putfpgaimage)"},
    {"SaveFpgaImageFlash(declev, fn)",
     "Save current FPGA SDRAM image to flash (params: decimation level, filename) (getfpgaimage)"},
    {"SnapImage", "Snaps an image (snap)"},
    {nullptr, nullptr},
    {"ClearLeds", "Clears all LEDs (clearleds)"},
    {"SetLeds", "Sets all LEDs (setleds)"},
    {"SetLed(lednum, state)",
     "Sets lednum (0=pass, 1=fail, 2=error, 3=trigger, 4=ready) to state (0=off, 1=on) (setled)"},
    {"SetIoLine(pin, pn, type)",
     "Configure and IO line to pin (1-6), pn (0=npn, 1=pnp), type (4=in, 5=out) (iociol)"},
    {"DisableInputPins", "Disable all input pins (iodaip)"},
    {"DisableOutputPins", "Disable all output pins (iodaop)"},
    {"EnableInputPins", "Enable all input pins (ioeaip)"},
    {"EnableOutputPins", "Enable all output pins (ioeaop)"},
    {"GetIoConfig", "Get the configuration of the IO pins (iogaioc)"},
    {"GetPinState(pin)", "Get the state of pin (iogci)"},
    {"GetShortCircuitState", "Get the short circuit state (iogscs)"},
    {"SampleInputLine(line, numsamples)",
     "Where line: 0=remote, 1=pchange, 2=trig, 3=short ckt, 4=PS0, 5=PS1, 6=PS2, 7=PS3, 8=spare (iossi)"},
    {"SetSystemLineConfig(type, pn)",
     "Set system line config (type: 0=prodselect 1=trigger) (pn: 0=NPN 1=PNP) (iosslc)"},
    {"GetSystemLineConfig(type)", "Get (print) system line config (type: 0=prodselect 1=trigger) (iogslc)"},
    {nullptr, nullptr},
    {"GetTriggerInputState", "Get (print) trigger input state (iogtis)"},
    {"GetProdSelInputState", "Get (print) product select input state (iogpsis)"},
    {"GetInputState", "Get (print) the state of the 6 input pins as a hex byte (iogaci)"},
    {"GetProdSelLines", "Get (print) the inspnum from the product select lines (iogcis)"},
    {"GetProdSelLinesSampled(numsamps)", "Sample the product select lines (ioscis)"},
    {nullptr, nullptr},
    {"PrintInspectionSettings", "Prints inspection settings (raim)"},
    {"PrintSystemSettings", "Prints system settings (raiam)"},
    {"DisplayErrorLog", "Displays the sysstem error log (sedisp)"},
    {"PrintVersion", "Prints the firmware version (version)"},
    {nullptr, nullptr},
    {"testEnet", "Test Ethernet"},
    {"testEnetAll", "Test Ethernet with a special loop-back cable"},
};

}  // namespace

// There is no failure path: whatever the prints return is ignored and the result is 0 on each
// call.
int32_t MfgTestFunctions()
{
    conPrintf("\n*****  Mfg Test Functions  *****  \n\n");
    // The heading already ends with an empty line, so this makes a second one ahead of the first
    // group.
    conPrintf("\n");
    // The loop takes its bounds from the array, so a new row is printed without a count to adjust.
    for (const ListLine& line : kList) {
        // This test has to come before the formatted print, since a null pointer for %s is
        // undefined behaviour.
        if (line.label == nullptr) {
            conPrintf("\n");
        } else {
            // The label is padded on the right to 34 columns so that the dashes line up: SnapImage
            // has 9 characters and gets 25 blanks. A label of more than 34 would not be cut, but
            // would push its dash to the right.
            conPrintf(" %-34s- %s \n", line.label, line.text);
        }
    }
    conPrintf("\n");
    return 0;
}
