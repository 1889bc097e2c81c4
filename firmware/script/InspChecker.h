#pragma once
// Holds one stored inspection against a sensor: tests whether its field of
// view and I/O numbers fit, and adapts it where it does not (grey-scale or
// colour reference image, timing limits, field of view), then writes the
// adapted inspection into a new container. Works on the inspection's script
// model and the container's raw members; owns every buffer it holds.
// No operation prints or throws: failures show in the results and leave the
// checker's data as it was.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "messaging/TagRect.h"
#include "script/SensorInfo.h"
#include "script/TclInterface.h"
#include "vision/ImageProcessing/BayerImage.h"

namespace lmsx {

class InspectionContainer;

class InspectionChecker {
public:
    // A container member held as raw bytes.
    struct ContainerEntry {
        std::string name;
        std::vector<unsigned char> data;
    };
    // An I/O number that an inspection's tool uses and the sensor lacks.
    struct IoUsage {
        std::optional<std::string> toolName;
        int32_t number = 0;
        bool operator==(const IoUsage&) const = default;
    };
    enum TimingFixResult : int32_t {
        EXPOSURE = 0,
        TRIGGER_PULSE_WIDTH = 1,
        TRIGGER_DELAY = 2,
        FAIL_HOLD_TIME = 3,
    };

    // Loads the stored inspection at the sensor path. A null path, or one
    // that holds no file, loads nothing (and creates nothing).
    InspectionChecker(const char* path, const SensorInfo& sensor);
    InspectionChecker(InspectionContainer& container, const SensorInfo& sensor);
    // A copy of the script model; no image, annotations, fonts or name.
    InspectionChecker(TclInterface& script, const SensorInfo& sensor);
    InspectionChecker(const InspectionChecker&) = delete;
    InspectionChecker& operator=(const InspectionChecker&) = delete;

    // Replaces everything held by the container's members; false when a
    // member present could not be read, or the container has no name.
    bool InitFromContainer(InspectionContainer& container);

    // The field of view lies within the sensor's bounds and is at least its
    // smallest size (true without a script; false without a region).
    bool fovTest();
    // Signal inputs and outputs of test tools numbered beyond the sensor's I/Os.
    std::vector<IoUsage> ioTest();
    // 0 nothing changed, 1 made a Bayer mosaic (colour sensor), 2 made grey-scale.
    int colorFix();
    // The timing parameters that were clamped to the sensor's limits, with their new values.
    std::map<TimingFixResult, int32_t> timingFix();
    // Fits a field of view made for another imager to the sensor: centres it
    // or cuts it and the reference image. True when either was changed.
    bool fovFix();

    // The largest field of view of an imager; (0, 0)-(0, 0) for an unknown one.
    static tagRECT getMaxFov(LMSX_IMAGER_TYPE imager);
    // A rectangle of a's size (at most b's) centred on b; odd sizes come out one smaller.
    static tagRECT center(const tagRECT& a, const tagRECT& b);
    // source = center(sensor, fov), newFov = center(fov, sensor).
    static void center(const tagRECT& fov, const tagRECT& sensor, tagRECT& source, tagRECT& newFov);
    // Whether the inspection is a Bayer one; its start colour, when the
    // script names one, goes into start.
    bool isBayer(BayerStartColor& start);
    // "gb", "b", "r", "gr"; null for another value.
    static const char* asTclString(BayerStartColor start);

    // The script text in a new buffer (free with delete[]): its length, 0
    // (no buffer) for an empty script, -1 when memory is short.
    int32_t getTcl(char*& text);
    // A copy of the reference image: its length, or -1 (no buffer) without one.
    int32_t getImage(unsigned char*& image);
    // Writes the inspection into a new container; false when a member could not be written.
    bool getContainer(InspectionContainer& container);
    // The sensor the inspection was made for (from its script; the checked
    // sensor's when the script does not say; 0 without a script).
    LMSX_IMAGER_TYPE getImager();
    LMSX_PLATFORM_TYPE getPlatform();

private:
    bool readFov(tagRECT& fov);
    bool sensorWord(size_t index, int32_t& word);
    void release();

    const SensorInfo& m_sensor;
    TclInterface m_script;
    bool m_scriptValid = false;
    std::optional<std::vector<unsigned char>> m_refImage;
    std::optional<std::vector<unsigned char>> m_annotations;
    std::vector<ContainerEntry> m_fontLibraries;
    std::optional<std::string> m_name;
};

}  // namespace lmsx
