#pragma once
// Decimator: the current frame at seven resolutions. Level 0 is the acquired
// image (the active image manager's); level n is level n-1 halved in each
// direction. Levels are made on the first request after a new frame and only
// up to the level asked for: by the FPGA in its own memory (copied to
// processor memory only when that level's pixels are asked for) where it has
// the decimation assist, else in software from the level below.
//
// Two pyramids, one per pixel pattern, live for the run. ourMutex
// (recursive) serialises both and their creation. Lock order: the camera
// task's locks, then ourMutex, then the facade's; the frame number is read
// without the camera task's lock.
//
// A level that cannot be made (above 6, an FPGA time-out) is reported on the
// console, is not counted as made, and getDecimatedImage answers null with a
// 0 x 0 size.
#include <cstdint>

#include "hal/Imager.h"
#include "vxworks/semLib.h"

namespace lmsx {

class CamHal;

class Decimator {
public:
    static constexpr uint32_t kMaxLevel = 6;

    class DecimatedImage {
    public:
        DecimatedImage() = default;
        ~DecimatedImage();
        DecimatedImage(const DecimatedImage&) = delete;
        DecimatedImage& operator=(const DecimatedImage&) = delete;

        // Level 0 gets no buffer of its own.
        void initialize(uint32_t level, uint32_t allocatedWidth, uint32_t allocatedHeight);
        // The level's own buffer; null (with a message) for level 0.
        unsigned char* getData();
        // Level 0: the active image manager's grey or Bayer pixels.
        const unsigned char* getConstData() const;
        uint32_t getAllocatedWidth() const { return allocatedWidth; }
        uint32_t getAllocatedHeight() const { return allocatedHeight; }

        uint32_t populatedWidth = 0;
        uint32_t populatedHeight = 0;
        bool hwStarted = false;
        bool hwFinished = false;
        ImagePattern pattern = IMAGE_PATTERN_GREY;
        bool localCopy = false;
        uint32_t level = 0;
        uint32_t allocatedWidth = 0;
        uint32_t allocatedHeight = 0;
        unsigned char* pixels = nullptr;
    };

    static Decimator* ourGrayInstance;
    static Decimator* ourBayerInstance;
    static SEM_ID ourMutex;

    // Created on first use; a pattern the imager does not offer is reported
    // and the pyramid still made.
    static Decimator* getGrayInstance();
    static Decimator* getBayerInstance();
    // The pyramid of the imager's native pattern; null for another pattern.
    static Decimator* getNativeInstance();
    static bool isGrayInstanceAvailable();
    static bool isBayerInstanceAvailable();
    // Several calls as one step.
    static void lockDecimator();
    static void unlockDecimator();

    explicit Decimator(ImagePattern pattern);
    ~Decimator();
    Decimator(const Decimator&) = delete;
    Decimator& operator=(const Decimator&) = delete;

    uint32_t getHighestCurrentLevel();
    // The size of a level for the current field of view, without making it.
    void getDecimatedFOV(uint32_t level, uint32_t& width, uint32_t& height);
    // Makes and fetches the level as needed; its pixels (valid until the next
    // frame's levels are made) and populated size, or null and 0 x 0.
    const unsigned char* getDecimatedImage(uint32_t level, uint32_t& width, uint32_t& height);
    // getDecimatedImage, then width x height bytes into destination; false
    // (nothing copied) when the level could not be had.
    bool copyDecimatedImageInto(uint32_t level, unsigned char* destination, uint32_t& width, uint32_t& height);
    // With the FPGA assist: starts the next missing level below the given
    // one without waiting.
    void initiateDecimation(uint32_t level);
    void printSummary();
    void saveDebugImage(uint32_t level, const char* fileName);

    ImagePattern getPattern() const { return m_pattern; }
    bool isHwAssisted() const { return m_hwAssist; }
    bool isRequestPending() const { return m_requestPending; }
    const DecimatedImage& level(uint32_t index) const { return m_levels[index]; }

private:
    void checkFrameNumber();
    // True when every level up to the requested one is made.
    bool decimateWithoutFetching(uint32_t level);
    void startHWDecimation(uint32_t level);
    bool finishHWDecimation(uint32_t level);
    void retrieveHWDecimation(uint32_t level);
    void decimateSW(uint32_t source, uint32_t target);

    ImagePattern m_pattern;
    bool m_requestPending = false;
    bool m_hwAssist = false;
    uint32_t m_maxLevel = kMaxLevel;
    uint32_t m_frameNumber = 0xFFFFFFFF;
    uint32_t m_highestLevel = 0;
    DecimatedImage* m_levels;
    CamHal* m_camHal;
};

extern "C" int testDecimator();

}  // namespace lmsx
