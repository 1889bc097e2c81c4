#pragma once
// Helpers of the image tools' binding tests: the test tool's fixture (the
// facade on the 640x480 CCD, the inspection manager's flags, an interpreter
// with the package) plus scenes the simulated imager captures from BMP
// files, as the sensor does: a scene becomes the images folder's only BMP,
// is captured into the engine's level 0 and becomes the tools' current
// image. Scenes come from the tools' own test scene builders (zint symbols,
// the geometric search's shapes).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "barcode/tests/ZintSymbols.h"
#include "bindings/tests/ToolScriptFixture.h"
#include "tools/inspection/ActiveImageSource.h"
#include "tools/inspection/ToolImagePool.h"
#include "tools/inspection/tests/GreyImageSource.h"
#include "tools/pattern/tests/GeoTestSupport.h"

namespace lmsx::test::tool_scene {

constexpr int kSceneWidth = 640;
constexpr int kSceneHeight = 480;

// Where the pattern find and geometric find tests teach the shape: at
// (320, 240), in the 80 x 80 rectangle around it, with that reference point.
constexpr int kShapeX = 320;
constexpr int kShapeY = 240;
constexpr const char* kShapePlace = "param_pattern_region {rectangle 280 200 360 280 320 240 0} "
                                    "param_reference_point {320 240}";

// The grey pixels of a scene as the BMP writer takes them.
inline camhal_support::TestPicture pictureOf(const std::vector<uint8_t>& grey, int width = kSceneWidth,
                                             int height = kSceneHeight)
{
    camhal_support::TestPicture picture{width, height, std::vector<uint8_t>(grey.size() * 3)};
    for (size_t i = 0; i < grey.size(); ++i) {
        picture.rgb[3 * i] = picture.rgb[3 * i + 1] = picture.rgb[3 * i + 2] = grey[i];
    }
    return picture;
}

class ToolSceneTest : public tool_script::ToolScriptTest {
protected:
    void SetUp() override
    {
        ToolScriptTest::SetUp();
        ToolImagePool::getInstance(1280, 1024, false);
        ActiveImageSource::setCurrent(&current);
        ASSERT_EQ(hal->setGain(0), 0);
        hal->setExposureTime(sensorhw::ImagerHead::kReferenceExposureUs);
    }
    void TearDown() override
    {
        ActiveImageSource::setCurrent(nullptr);
        EXPECT_EQ(ToolImagePool::lentBlocks(), 0);
        ToolImagePool::deletePool();
        ToolScriptTest::TearDown();
    }

    // The scene becomes the only BMP of the images folder, is captured into
    // level 0 and becomes the current image.
    void show(const std::vector<uint8_t>& grey)
    {
        if (!m_lastScene.empty()) {
            std::filesystem::remove(imagesFolder() + "/" + m_lastScene);
        }
        m_lastScene = "scene" + std::to_string(++m_scenes) + ".bmp";
        ASSERT_NO_FATAL_FAILURE(addOnlyImage(m_lastScene, pictureOf(grey)));
        uint32_t width = 0;
        uint32_t height = 0;
        const std::vector<uint8_t> captured = capture(width, height);
        ASSERT_EQ(width, static_cast<uint32_t>(kSceneWidth));
        ASSERT_EQ(height, static_cast<uint32_t>(kSceneHeight));
        ASSERT_EQ(captured, grey) << "the imager changed the scene";
        std::copy(captured.begin(), captured.end(), current.gray.pixels);
    }
    void show(const zint_symbols::Canvas& canvas) { show(canvas.pixels); }
    // The geometric search's test shape at each pose.
    void showShapes(std::vector<geo_support::Pose> poses) { show(geo_support::render({std::move(poses), {}, {}})); }

    // Shows the upright shape at its teach place and creates instance
    // `name` of the tool word there, with the further parameters.
    void teachShape(const std::string& word, const std::string& name, const std::string& more = "")
    {
        showShapes({geo_support::Pose{kShapeX, kShapeY, 0.0}});
        evalOk(word + " " + name + " {" + kShapePlace + " " + more + "}");
    }

    // The instance of that name, of the binding's type.
    template <class Binding>
    Binding& shimOf(const char* name, TOOLTYPE type)
    {
        Shim* shim = FindShim(shimTable(), name);
        EXPECT_TRUE(shim != nullptr && shim->GetType() == type) << name;
        return *static_cast<Binding*>(shim);
    }
    // The script's answer as a number.
    double number(const std::string& script) { return std::stod(evalOk(script)); }

    // Creates "word name {list}" and says whether it was created. A refusal
    // must hold `error` and leave no instance; the parameter array is gone
    // either way.
    bool created(const std::string& word, const std::string& name, const std::string& list, const char* array,
                 const char* error)
    {
        std::string result;
        const int code = eval(word + " " + name + " {" + list + "}", &result);
        EXPECT_EQ(evalOk(std::string("array exists ") + array), "0");
        if (error == nullptr) {
            EXPECT_EQ(code, TCL_OK) << result;
            return code == TCL_OK;
        }
        EXPECT_EQ(code, TCL_ERROR);
        EXPECT_NE(result.find(error), std::string::npos) << result;
        EXPECT_EQ(evalOk("info commands " + name), "");
        EXPECT_EQ(FindShim(shimTable(), name.c_str()), nullptr);
        return false;
    }

    // An instance call, its code and its whole answer (TCL_OK) or a part of
    // its refusal.
    struct Call {
        const char* script;
        int code;
        const char* result;
    };
    void expectCalls(std::initializer_list<Call> calls)
    {
        for (const Call& call : calls) {
            SCOPED_TRACE(call.script);
            std::string result;
            EXPECT_EQ(eval(call.script, &result), call.code);
            if (call.code == TCL_OK) {
                EXPECT_EQ(result, call.result);
            } else {
                EXPECT_NE(result.find(call.result), std::string::npos) << result;
            }
        }
    }

    inspection_test_support::GreyImageSource current{kSceneWidth, kSceneHeight};

private:
    std::string m_lastScene;
    int m_scenes = 0;
};

}  // namespace lmsx::test::tool_scene
