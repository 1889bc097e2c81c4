#pragma once
// Helpers of the tool bindings' tests. The shared part: the creation check,
// the instance lookup, numeric answers. Then two ways of giving the tools
// an image: grey scenes drawn by the test and stored as BMP files, the
// tools' image source reading the scene back from its file, with the real
// bindings of the average-grey, blob, edge and object tools in place of the
// stand-ins of the tool-script fixture and a locating stand-in whose
// relocation the test sets (ToolShimTest); or scenes the simulated imager
// captures from BMP files, as the sensor does (ToolSceneTest). And a reader
// of written-back scripts that asks tclsh8.6 for the keys of the tool
// blocks.
#include <gtest/gtest.h>
#include <tcl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "acquisition/ActiveImageManager.h"
#include "barcode/tests/ZintSymbols.h"
#include "bindings/AvgGrayShim.h"
#include "bindings/BlobShim.h"
#include "bindings/EdgeShim.h"
#include "bindings/ObjectShim.h"
#include "bindings/ToolBinding.h"
#include "bindings/tests/ToolScene.h"
#include "bindings/tests/ToolScriptFixture.h"
#include "hal/CamHal.h"
#include "script/tests/TclshRunner.h"
#include "tools/inspection/ActiveImageSource.h"
#include "tools/inspection/ToolImagePool.h"
#include "tools/inspection/tests/GreyImageSource.h"
#include "tools/pattern/tests/GeoTestSupport.h"
#include "vision/ImageProcessing/IO/BMPReader.h"
#include "vision/ImageProcessing/IO/ImageIOResult.h"
#include "vxworks/ioLib.h"

namespace lmsx::test::tool_shim {

// The tools' current image: the last scene stored, read back from its BMP
// file on the RAM disk; its colour image too when the test plays a colour
// imager. The line tools read the camera's memory instead, where the
// fixture writes the same grey image.
class BmpSceneSource : public ActiveImageSource {
public:
    const Image<unsigned char>* getGrayImage() override { return m_loaded ? &m_grey : nullptr; }
    const Image<RGBPixel>* getRGBImage() override { return m_loaded && colour ? &m_rgb : nullptr; }
    bool getCurrentFov(int32_t& width, int32_t& height) override
    {
        width = kSceneWidth;
        height = kSceneHeight;
        return true;
    }
    bool putImage(const unsigned char*, int32_t, int32_t) override { return false; }

    void show(const Scene& scene, const char* volumePath = "/RamDisk0/scene.bmp")
    {
        camhal_support::writeBmp(volumeResolve(volumePath).value(), scene.picture());
        m_loaded = readImageFromBMPFile(m_grey, volumePath) == IMAGE_IO_OK &&
                   readImageFromBMPFile(m_rgb, volumePath) == IMAGE_IO_OK;
        ASSERT_TRUE(m_loaded) << volumePath;
    }

    const Image<unsigned char>& grey() const { return m_grey; }

    bool colour = false;

private:
    Image<unsigned char> m_grey;
    Image<RGBPixel> m_rgb;
    bool m_loaded = false;
};

// The tools' image on the sensor: the camera's current frame.
class CameraFrameSource : public ActiveImageSource {
public:
    const Image<unsigned char>* getGrayImage() override
    {
        ActiveImageManager* images = ActiveImageManager::getInstance();
        return images->isGrayImageAvailable() ? &images->getGrayImage() : nullptr;
    }
    const Image<RGBPixel>* getRGBImage() override { return nullptr; }
    bool getCurrentFov(int32_t& width, int32_t& height) override
    {
        CamHal::Instance()->getCurrentFov(width, height);
        return width > 0 && height > 0;
    }
    bool putImage(const unsigned char*, int32_t, int32_t) override { return false; }
};

// A locating instance ("locate" word) handing on the relocation the test
// sets, or refusing one.
class LocatorStandIn : public Shim {
public:
    LocatorStandIn(const char* name, Tcl_HashTable*) : Shim(name, TT_LOCATE), m_tool(GetName(), TT_LOCATE) {}
    int AccessShim(Tcl_Interp*, int, Tcl_Obj* const[]) override { return TCL_OK; }
    int CreateShim(Tcl_Interp*, int, Tcl_Obj* const[]) override { return TCL_OK; }
    BaseTool* GetToolPtr() override { return &m_tool; }
    int get_relative_reloc_info(TY_TRANS_ROT_DATA** relocation) override
    {
        *relocation = &relocationHandedOn;
        return found ? 0 : 1;
    }
    TY_TRANS_ROT_DATA relocationHandedOn;
    bool found = true;

private:
    tool_script::StandInTool m_tool;
};

inline Shim* makeLocatorStandIn(const char* name, Tcl_HashTable* table, TOOLTYPE)
{
    return new LocatorStandIn(name, table);
}

// Puts the real binding makers in for the tool-script fixture's stand-ins
// and a locator for the "locate" word, for as long as it lives.
class RealBindings {
public:
    RealBindings()
    {
        put(TT_AVGGRAY, makeToolShim<AvgGrayShim>);
        put(TT_BLOB, makeToolShim<BlobShim>);
        put(TT_EDGE, makeToolShim<EdgeShim>);
        put(TT_OBJECT, makeToolShim<ObjectShim>);
        put(TT_LOCATE, makeLocatorStandIn);
    }
    ~RealBindings()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            registerShimMaker(it->first, it->second);
        }
    }
    RealBindings(const RealBindings&) = delete;
    RealBindings& operator=(const RealBindings&) = delete;

private:
    void put(TOOLTYPE type, ShimMaker maker) { m_saved.emplace_back(type, registerShimMaker(type, maker)); }
    std::vector<std::pair<TOOLTYPE, ShimMaker>> m_saved;
};

// One creation of a tool by a script line: the list and whether it is
// taken; a refused one names `reason` in its error.
struct CreationCase {
    const char* parameters;
    bool taken;
    const char* reason;
};

// One key's word, and the value the key then answers.
struct ParseCase {
    const char* key;
    const char* word;
    const char* stored;
};

// One key's word, and the value the key answers when the word came in the
// parameter list and when it came in an instance call.
struct ConversionCase {
    const char* key;
    const char* word;
    const char* atCreation;
    const char* atRun;
};

// An enabled numeric condition; the toleranced limits default to the limits.
inline TestCondition makeCondition(const char* name, float low, float high, int32_t index = 0)
{
    TestCondition c;
    c.name = name;
    c.enabled = 1;
    c.first.value = low;
    c.second.value = high;
    c.toleratedLow = low;
    c.toleratedHigh = high;
    c.elementIndex = index;
    return c;
}

// The same with toleranced limits of their own.
inline TestCondition makeCondition(const char* name, float low, float high, float toleratedLow, float toleratedHigh,
                                   int32_t index = 0)
{
    TestCondition c = makeCondition(name, low, high, index);
    c.toleratedLow = toleratedLow;
    c.toleratedHigh = toleratedHigh;
    return c;
}

// What every tool binding test needs on top of the tool-script fixture.
class ToolBindingTest : public tool_script::ToolScriptTest {
protected:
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

    // Creates "word name {list}" and says whether the list was taken whole.
    // A refused list still creates the instance, with `error` in the console
    // warning; only a tool that cannot be made at all (without a list) fails
    // the command. The parameter array (when named) is gone either way.
    bool created(const std::string& word, const std::string& name, const std::string& list, const char* array,
                 const char* error)
    {
        std::string result;
        std::string printed;
        int code = TCL_ERROR;
        {
            ConsoleCapture console;
            code = eval(word + " " + name + " {" + list + "}", &result);
            printed = console.text();
        }
        // Passed on, so that a caller's own capture sees the lines too.
        conPrintf("%s", printed.c_str());
        if (array != nullptr) {
            EXPECT_EQ(evalOk(std::string("array exists ") + array), "0");
        }
        if (list.empty() && error != nullptr && code == TCL_ERROR) {
            EXPECT_NE(result.find(error), std::string::npos) << result;
            EXPECT_EQ(evalOk("info commands " + name), "");
            EXPECT_EQ(FindShim(shimTable(), name.c_str()), nullptr);
            return false;
        }
        EXPECT_EQ(code, TCL_OK) << result;
        EXPECT_EQ(result, name);
        EXPECT_NE(FindShim(shimTable(), name.c_str()), nullptr);
        const bool warned = printed.find("parameter list not fully applied") != std::string::npos;
        if (error == nullptr) {
            EXPECT_FALSE(warned) << printed;
            return true;
        }
        EXPECT_TRUE(warned) << printed;
        EXPECT_NE(printed.find(error), std::string::npos) << printed;
        return false;
    }
};

// The binding of one tool-type word ("avggray", ...), instances named
// `name` unless the test says otherwise.
class ToolShimTest : public ToolBindingTest {
protected:
    ToolShimTest(const char* word, const char* name) : m_word(word), m_name(name) {}

    void SetUp() override
    {
        ToolBindingTest::SetUp();
        m_bindings = std::make_unique<RealBindings>();
        ActiveImageSource::setCurrent(&source);
    }
    void TearDown() override
    {
        interp.reset();
        ActiveImageSource::setCurrent(nullptr);
        m_bindings.reset();
        ToolBindingTest::TearDown();
    }

    void create(const std::string& parameters, const char* name = nullptr)
    {
        evalOk(std::string(m_word) + " " + (name != nullptr ? name : m_name) + " {" + parameters + "}");
    }

    // Each key reads one way: set from the parameter list, and set by an
    // instance call (`extra` is added to the list, for keys read only with
    // another one).
    void checkSameParse(const std::vector<ParseCase>& cases, const std::string& extra = "")
    {
        std::vector<ConversionCase> conversions;
        for (const ParseCase& c : cases) {
            conversions.push_back({c.key, c.word, c.stored, c.stored});
        }
        checkConversions(conversions, extra);
    }

    // Each key converts its word as the case says, from the parameter list
    // and from an instance call (`extra` as in checkSameParse).
    void checkConversions(const std::vector<ConversionCase>& cases, const std::string& extra = "")
    {
        for (const ConversionCase& c : cases) {
            SCOPED_TRACE(std::string(c.key) + " " + c.word);
            create(std::string(c.key) + " " + c.word + " " + extra, "atcreation");
            EXPECT_EQ(evalOk(std::string("atcreation ") + c.key), c.atCreation);
            create("", "atrun");
            EXPECT_EQ(evalOk(std::string("atrun ") + c.key + " " + c.word), c.atRun);
            EXPECT_EQ(evalOk(std::string("atrun ") + c.key), c.atRun);
            eval("cleanup");
        }
    }

    LocatorStandIn& locator(const char* name) { return shimOf<LocatorStandIn>(name, TT_LOCATE); }

    // Each case creates instance t1 with the word; taken ones are deleted
    // again by cleanup.
    void checkCreations(const std::vector<CreationCase>& cases)
    {
        for (const CreationCase& c : cases) {
            SCOPED_TRACE(c.parameters);
            created(m_word, "t1", c.parameters, nullptr, c.taken ? nullptr : c.reason);
            eval("cleanup");
        }
    }

    // The scene as the current image of the tools and of the camera.
    void show(const Scene& scene)
    {
        source.show(scene);
        ASSERT_EQ(hal->putImageDirectly(source.grey().pixels, kSceneWidth, kSceneHeight, false), 0);
    }

    BmpSceneSource source;

private:
    const char* m_word;
    const char* m_name;
    std::unique_ptr<RealBindings> m_bindings;
};

// The keys of the named tool blocks of a script as tclsh8.6 reads them
// (the script must be complete): tool -> key -> value (each a Tcl word).
using ToolBlocks = std::map<std::string, std::map<std::string, std::string>>;

inline ToolBlocks readToolBlocks(const std::string& script, std::string* problem)
{
    char path[] = "/tmp/lmsx-shim-script-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        *problem = "no temporary file";
        return {};
    }
    close(fd);
    std::ofstream(path, std::ios::binary) << script;
    int exitCode = -1;
    const std::string output = tclsh_runner::runTclProgram(
        std::string(LMSX_SOURCE_DIR) + "/firmware/bindings/tests/tool_blocks.tcl", {path}, &exitCode);
    unlink(path);
    ToolBlocks blocks;
    if (exitCode != 0) {
        *problem = output;
        return blocks;
    }
    // Each line is a list of three: tool, key and value.
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const TclList words(line.c_str());
        if (words.valid() && words.size() == 3) {
            blocks[words.text(0)][words.text(1)] = words.text(2);
        }
    }
    return blocks;
}

// The value of a key of a tool block; a missing one fails the test and
// gives the empty text.
inline std::string blockValue(const ToolBlocks& blocks, const char* tool, const char* key)
{
    const auto block = blocks.find(tool);
    if (block == blocks.end() || block->second.count(key) == 0) {
        ADD_FAILURE() << tool << " has no " << key;
        return std::string();
    }
    return block->second.at(key);
}

}  // namespace lmsx::test::tool_shim

namespace lmsx::test::tool_scene {

using tool_shim::kSceneHeight;
using tool_shim::kSceneWidth;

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

// The tools' image captured from the images folder: a scene becomes the
// folder's only BMP, is captured into the engine's level 0 and becomes the
// tools' current image. Scenes come from the tools' own test scene builders
// (zint symbols, the geometric search's shapes).
class ToolSceneTest : public tool_shim::ToolBindingTest {
protected:
    void SetUp() override
    {
        ToolBindingTest::SetUp();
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
        ToolBindingTest::TearDown();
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
