// The image tools through their script bindings on the simulated R8 sensor
// with the 640x480 CCD: one run of an instance command (the binding reads
// the manager's flags, picks the relocation, runs the tool, widens its
// statistics and answers the continue flag) beside the same tool of the
// same instance run directly (in the _Direct slot of the pair):
//   - BindingBarcode: one Code 128 in the frame;
//   - BindingPatternFind: a 64x64 pattern in a 200x200 search area;
//   - BindingGeoFind: an 80x80 shape in the whole frame, searched over +-45 degrees.
// Both sides must leave the same results.
#include <opencv2/imgproc.hpp>
#include <tcl.h>

#include <cstdio>
#include <string>

#include "BenchImages.h"
#include "barcode/tests/ZintSymbols.h"
#include "bindings/BarcodeShim.h"
#include "bindings/GeoShim.h"
#include "bindings/PatternFindShim.h"
#include "bindings/ToolPackage.h"
#include "hal/CamHal.h"
#include "hal/PPC405GPIO_R8.h"
#include "inspection/InspMgrTask.h"
#include "runtime/portstead/MutexHold.h"
#include "sensorhw/ImagerHead.h"
#include "sensorhw/SensorDevice.h"
#include "tools/inspection/ActiveImageSource.h"
#include "tools/inspection/ToolImagePool.h"
#include "tools/inspection/tests/GreyImageSource.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::bench {
namespace {

void vga(benchmark::internal::Benchmark* b) { b->Args({640, 480}); }

// The tools' current image: the frame the bench made, also in level 0.
struct BenchFrame {
    explicit BenchFrame(const cv::Mat& frame)
        : mat(frame), pixels(frame.data, frame.data + frame.total()), source(frame.cols, frame.rows, pixels)
    {
    }
    cv::Mat mat;
    std::vector<uint8_t> pixels;
    inspection_test_support::GreyImageSource source;
};

// The sensor as a script sees it: the facade on the simulated device with
// the frame in level 0, the inspection manager letting tools run, and an
// interpreter with the package; then one instance made by the script.
class BindingBench {
public:
    BindingBench(const cv::Mat& frame, const std::string& creation, const char* instance) : frame_(frame)
    {
        if (FILE* f = ioFopen(PPC405GPIO_R8::kFpgaImage, "wb")) {
            std::fputs("rbf", f);
            std::fclose(f);
        }
        sensorhw::SensorDevice::instance().reset();
        sensorhw::SensorDevice::instance().setHardwareAssists(true);
        sensorhw::ImagerHead::instance().setHead(SONY_CCD_640_480_IMAGER);
        CamHal::m_PreInitPlatformType = LMSX_R8_PLATFORM;
        CamHal::m_PreInitImagerType = SONY_CCD_640_480_IMAGER;
        ConsoleCapture quiet;
        hal_ = CamHal::Instance();
        if (hal_ == nullptr) {
            return;
        }
        hal_->putImageDirectly(frame_.mat.data, static_cast<uint32_t>(frame_.mat.cols),
                               static_cast<uint32_t>(frame_.mat.rows), false);
        ActiveImageSource::setCurrent(&frame_.source);
        // Made once and kept, as the barcode tool's own benchmark keeps it.
        ToolImagePool::getInstance(640, 480, false);
        manager_ = InspMgrTask::Instance();
        {
            MutexHold hold(manager_->taskMutex());
            manager_->m_tools_may_run = true;
            manager_->m_continue = true;
        }
        benchmark::DoNotOptimize(shimTable());
        interp_ = Tcl_CreateInterp();
        if (Tcl_Eval(interp_, "load {} Tool") != TCL_OK || Tcl_Eval(interp_, creation.c_str()) != TCL_OK) {
            error_ = Tcl_GetStringResult(interp_);
            return;
        }
        shim_ = FindShim(shimTable(), instance);
        command_ = Tcl_NewStringObj(instance, -1);
        Tcl_IncrRefCount(command_);
    }
    ~BindingBench()
    {
        if (command_ != nullptr) {
            Tcl_DecrRefCount(command_);
        }
        if (interp_ != nullptr) {
            Tcl_Eval(interp_, "cleanup");
            Tcl_DeleteInterp(interp_);
        }
        delete InspMgrTask::m_instance_ptr;
        InspMgrTask::m_instance_ptr = nullptr;
        ActiveImageSource::setCurrent(nullptr);
        delete CamHal::mInstance_;
        CamHal::mInstance_ = nullptr;
    }

    // The instance command, compiled once like a script's loop body.
    void binding()
    {
        if (command_ != nullptr) {
            Tcl_EvalObjEx(interp_, command_, 0);
        }
    }
    // "" when the setup worked and the script's run answered 1.
    std::string problem()
    {
        if (!error_.empty() || shim_ == nullptr) {
            return "no instance: " + error_;
        }
        binding();
        return std::string(Tcl_GetStringResult(interp_)) == "1" ? "" : "the run answered 0";
    }

    Shim* shim_ = nullptr;

private:
    TempDataRoot root_;
    BenchFrame frame_;
    CamHal* hal_ = nullptr;
    InspMgrTask* manager_ = nullptr;
    Tcl_Interp* interp_ = nullptr;
    Tcl_Obj* command_ = nullptr;
    std::string error_;
};

cv::Mat barcodeFrame()
{
    zint_symbols::Canvas canvas(640, 480);
    zint_symbols::paint(canvas, zint_symbols::make("CODE128", "LMSX-BENCH-0042"), 2, 160, 320, 240);
    return cv::Mat(480, 640, CV_8UC1, canvas.pixels.data()).clone();
}

class BindingBarcode {
public:
    explicit BindingBarcode(const benchmark::State&)
        : bench_(barcodeFrame(), "barcode bc {param_barcode_type lin_128 param_barcode_color b_on_w}", "bc")
    {
    }
    void ours() { bench_.binding(); }
    void opencv()
    {
        auto* shim = static_cast<BarcodeShim*>(bench_.shim_);
        static_cast<BarcodeTool*>(shim->GetToolPtr())->execute(&relocation_);
    }
    std::string mismatch()
    {
        const std::string problem = bench_.problem();
        if (!problem.empty()) {
            return problem;
        }
        auto* shim = static_cast<BarcodeShim*>(bench_.shim_);
        const uint32_t found = shim->GetResults()->numberFound;
        opencv();
        return found == 1 && shim->GetResults()->numberFound == 1 ? "" : "the symbol was not read both ways";
    }

private:
    BindingBench bench_;
    TY_TRANS_ROT_DATA relocation_ = IDENTITY_TRANS_ROT;
};

cv::Mat patternFrame()
{
    cv::Mat noise(480, 640, CV_8UC1);
    cv::randu(noise, 0, 256);
    cv::Mat scene;
    cv::GaussianBlur(noise, scene, cv::Size(0, 0), 2.0);
    cv::normalize(scene, scene, 10, 245, cv::NORM_MINMAX);
    return scene;
}

// The shape taught where it stands: an L with a disc.
cv::Mat geoFrame()
{
    cv::Mat frame(480, 640, CV_8UC1, cv::Scalar(40));
    const cv::Point c(320, 240);
    const std::vector<cv::Point> outline = {c + cv::Point(-40, -40), c + cv::Point(40, -40), c + cv::Point(40, -10),
                                            c + cv::Point(-5, -10),  c + cv::Point(-5, 40),  c + cv::Point(-40, 40)};
    cv::fillPoly(frame, std::vector<std::vector<cv::Point>>{outline}, cv::Scalar(200), cv::LINE_AA);
    cv::circle(frame, c + cv::Point(22, 20), 14, cv::Scalar(200), cv::FILLED, cv::LINE_AA);
    return frame;
}

// A locating tool's binding made by the creation text over the frame; its
// tool run directly must find the part as the binding's run did.
template <class Tool, cv::Mat (*MakeFrame)(), const char* Creation>
class BindingLocate {
public:
    explicit BindingLocate(const benchmark::State&) : bench_(MakeFrame(), Creation, "locator") {}
    void ours() { bench_.binding(); }
    void opencv() { tool()->execute(&relocation_); }
    std::string mismatch()
    {
        const std::string problem = bench_.problem();
        if (!problem.empty()) {
            return problem;
        }
        const auto* results = tool()->get_results_ptr();
        const bool viaBinding = results->success == 1 && results->match_count == 1;
        opencv();
        return viaBinding && results->success == 1 && results->match_count == 1 ? "" : "not found both ways";
    }

private:
    Tool* tool() { return static_cast<Tool*>(bench_.shim_->GetToolPtr()); }
    BindingBench bench_;
    TY_TRANS_ROT_DATA relocation_ = IDENTITY_TRANS_ROT;
};

constexpr char kPatternCreation[] = "pattern locator {param_pattern_region {rectangle 288 208 352 272 320 240 0} "
                                    "param_search_region {rectangle 220 140 419 339 0 0 0} "
                                    "param_generate_status_and_search_level 1}";
constexpr char kGeoCreation[] = "geo locator {param_pattern_region {rectangle 275 195 365 285 320 240 0}}";

const bool registered = registerCase<BindingBarcode>("BindingBarcode", vga, "Direct") &&
                        registerCase<BindingLocate<PatternFindTool, patternFrame, kPatternCreation>>(
                            "BindingPatternFind", vga, "Direct") &&
                        registerCase<BindingLocate<GeoTool, geoFrame, kGeoCreation>>("BindingGeoFind", vga, "Direct");

}  // namespace
}  // namespace lmsx::bench
