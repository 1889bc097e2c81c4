#pragma once
// Helpers of the tool bindings' tests: grey scenes drawn by the test and
// stored as BMP files, the tools' image source reading the scene back from
// its file, the real bindings of the average-grey, blob, edge and object
// tools in place of the stand-ins of the tool-script fixture, a locating
// stand-in whose relocation the test sets, and a reader of written-back
// scripts that asks tclsh8.6 for the keys of the tool blocks.
#include <gtest/gtest.h>
#include <tcl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "acquisition/ActiveImageManager.h"
#include "bindings/AvgGrayShim.h"
#include "bindings/BlobShim.h"
#include "bindings/EdgeShim.h"
#include "bindings/ObjectShim.h"
#include "bindings/ToolBinding.h"
#include "bindings/tests/ToolScriptFixture.h"
#include "hal/CamHal.h"
#include "script/tests/TclshRunner.h"
#include "tools/inspection/ActiveImageSource.h"
#include "vision/ImageProcessing/IO/BMPReader.h"
#include "vision/ImageProcessing/IO/ImageIOResult.h"
#include "vxworks/ioLib.h"

namespace lmsx::test::tool_shim {

constexpr int32_t kSceneWidth = 640;
constexpr int32_t kSceneHeight = 480;

// A picture of the imager's size, drawn by the test.
struct Scene {
    explicit Scene(uint8_t background = 0)
        : rgb(static_cast<size_t>(kSceneWidth) * kSceneHeight * 3, background)
    {
    }
    // Columns left..right and rows top..bottom, both included.
    Scene& rect(int left, int top, int right, int bottom, uint8_t level) { return rect(left, top, right, bottom, level, level, level); }
    Scene& rect(int left, int top, int right, int bottom, uint8_t r, uint8_t g, uint8_t b)
    {
        for (int y = std::max(top, 0); y <= std::min(bottom, kSceneHeight - 1); ++y) {
            for (int x = std::max(left, 0); x <= std::min(right, kSceneWidth - 1); ++x) {
                put(x, y, r, g, b);
            }
        }
        return *this;
    }
    Scene& disc(int cx, int cy, int radius, uint8_t level) { return disc(cx, cy, radius, level, level, level); }
    Scene& disc(int cx, int cy, int radius, uint8_t r, uint8_t g, uint8_t b)
    {
        for (int y = std::max(cy - radius, 0); y <= std::min(cy + radius, kSceneHeight - 1); ++y) {
            for (int x = std::max(cx - radius, 0); x <= std::min(cx + radius, kSceneWidth - 1); ++x) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) {
                    put(x, y, r, g, b);
                }
            }
        }
        return *this;
    }
    camhal_support::TestPicture picture() const { return camhal_support::TestPicture{kSceneWidth, kSceneHeight, rgb}; }

    std::vector<uint8_t> rgb;

private:
    void put(int x, int y, uint8_t r, uint8_t g, uint8_t b)
    {
        uint8_t* pixel = &rgb[(static_cast<size_t>(y) * kSceneWidth + x) * 3];
        pixel[0] = r;
        pixel[1] = g;
        pixel[2] = b;
    }
};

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

// The binding of one tool-type word ("avggray", ...), instances named
// `name` unless the test says otherwise.
class ToolShimTest : public tool_script::ToolScriptTest {
protected:
    ToolShimTest(const char* word, const char* name) : m_word(word), m_name(name) {}

    void SetUp() override
    {
        ToolScriptTest::SetUp();
        m_bindings = std::make_unique<RealBindings>();
        ActiveImageSource::setCurrent(&source);
    }
    void TearDown() override
    {
        interp.reset();
        ActiveImageSource::setCurrent(nullptr);
        m_bindings.reset();
        ToolScriptTest::TearDown();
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
        for (const ParseCase& c : cases) {
            create(std::string(c.key) + " " + c.word + " " + extra, "atcreation");
            EXPECT_EQ(evalOk(std::string("atcreation ") + c.key), c.stored) << c.key << " " << c.word;
            create("", "atrun");
            EXPECT_EQ(evalOk(std::string("atrun ") + c.key + " " + c.word), c.stored) << c.key << " " << c.word;
            EXPECT_EQ(evalOk(std::string("atrun ") + c.key), c.stored) << c.key << " " << c.word;
            evalOk("cleanup");
        }
    }

    template <class Binding>
    Binding& shim(const char* name)
    {
        Shim* found = FindShim(shimTable(), name);
        EXPECT_NE(found, nullptr) << name;
        return *static_cast<Binding*>(found);
    }
    LocatorStandIn& locator(const char* name) { return shim<LocatorStandIn>(name); }

    // Each case creates instance `name` with the word; taken ones are
    // deleted again by cleanup. A refused one leaves no instance and no
    // command of the name.
    void checkCreations(const std::vector<CreationCase>& cases)
    {
        for (const CreationCase& c : cases) {
            std::string result;
            const int code = eval(std::string(m_word) + " t1 {" + c.parameters + "}", &result);
            EXPECT_EQ(code, c.taken ? TCL_OK : TCL_ERROR) << c.parameters << ": " << result;
            if (!c.taken) {
                EXPECT_NE(result.find(c.reason), std::string::npos) << c.parameters << ": " << result;
                EXPECT_EQ(FindShim(shimTable(), "t1"), nullptr) << c.parameters;
                EXPECT_EQ(evalOk("info commands t1"), "") << c.parameters;
            }
            evalOk("cleanup");
        }
    }

    double evalDouble(const std::string& script) { return std::atof(evalOk(script).c_str()); }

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
