#pragma once
// CamHal: the one object through which the firmware reaches the sensor
// hardware. It owns the board object, the imager driver and the layout of
// FPGA memory, and drives the FPGA controller CpApex.
//   CamHal.cpp          singleton, bring-up, memory map, DAC calibration
//   CamHalCapture.cpp   capture, field of view, FPGA <-> processor copies
//   CamHalDigitalIo.cpp pin model, maps, outputs, inputs, pass-throughs
//   CamHalImager.cpp    imager settings passed through to the driver
//   CamHalAssists*.cpp  the engine assists of the tools
//
// Locking: the facade mutex m_sync_camhal (recursive) guards the memory
// map, the capture buffers and the I/O maps. It comes after the timer
// queue's output mutex (output changes reach setDigOut holding it) and
// before the imager mutex, the interrupt lock and the driver mutex: a caller
// that locks interrupts around takeImage holds the facade and imager mutexes
// first. Results follow the hardware layer's convention (0 done, 1 adjusted,
// 2 failed) unless noted.
#include <cstdint>
#include <memory>
#include <vector>

#include "hal/CpApex.h"
#include "hal/Imager.h"
#include "hal/LMSXPlatformType.h"
#include "messaging/TagRect.h"
#include "storage/LMSXFileIOTypes.h"
#include "vision/ImageProcessing/BlobAnalysis/BlobFinder.h"
#include "vision/ImageProcessing/ROI/ROISegment.h"
#include "vxworks/semLib.h"

namespace lmsx {

class AreaROI;
class LMSXFileIO;
class PPC405GPIO;
class SystemError;
class SystemUptime;
struct BlobFinderParameters;

// The handle list that the region form of createTemplate hands out: two
// null words (the region statistics take it and ignore it).
struct TemplateHandleList {
    void* first = nullptr;
    void* second = nullptr;
};

// One pyramid level: the engine's address word of its current buffer (SDRAM
// offset | 0x02000000) and its size for the current field of view.
struct PyramidLevel {
    uint32_t address = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

class CamHal {
public:
    static constexpr int kLevels = 7;
    static constexpr uint32_t kSdramFlag = 0x02000000;
    static constexpr uint32_t kNtscOverlaySize = 0x8000;
    // Polls of the engine, the FIFO and the capture before a time-out.
    static constexpr int kEnginePolls = 1000000;
    static constexpr int kCapturePolls = 1000;
    // System errors of the DAC calibration (910-912) and of a missing head.
    static constexpr int32_t kErrorNoImager = 913;

    static CamHal* mInstance_;
    static SEM_ID m_sync_camhal_singleton;
    static SEM_ID m_sync_camhal;
    static int m_halInitStatus;
    static LMSX_PLATFORM_TYPE m_PreInitPlatformType;
    static LMSX_IMAGER_TYPE m_PreInitImagerType;
    static int m_PreInitMemoryType;
    static int m_comferr_max_bytes_per_batch;
    // Records the imager type a head probe found in the product descriptor
    // (the start-up installs ProductManager::SetActualImagerType: the
    // descriptor lives above this layer). False when it could not; none
    // installed counts as that.
    using ActualImagerTypeRecorder = bool (*)(LMSX_IMAGER_TYPE);
    static ActualImagerTypeRecorder m_recordActualImagerType;

    // The facade, created on first use; null while the FPGA cannot be
    // configured (the next call tries again).
    static CamHal* Instance();

    CamHal();
    virtual ~CamHal();
    CamHal(const CamHal&) = delete;
    CamHal& operator=(const CamHal&) = delete;

    // Bring-up and memory map (CamHal.cpp).
    int calibrateDacFine();
    int calibrateDacFineCore(int x, int y, unsigned int& fine);
    bool waitForNewImage();
    bool isHwChamferAvailable() const { return m_hwChamferAvailable; }
    bool isHwDecimationAvailable() const { return m_hwDecimationAvailable; }
    bool isHwFilterAvailable() const { return m_hwFilterAvailable; }
    LMSX_IMAGER_TYPE getImagerType() const { return m_PreInitImagerType; }
    Imager* getImager() const { return m_imager; }
    CpApex* getCpApex() const { return m_cpApex; }
    PPC405GPIO* getGpio() const { return m_gpio; }
    uint16_t getHwCameraHeadVersion() const { return m_hwCameraHeadVersion; }
    uint16_t getSwCameraHeadVersion() const { return m_swCameraHeadVersion; }
    void printFpgaSdramUsage();
    uint32_t getFpgaImageBasic(int level) const;
    uint32_t getFpgaImageBackup() const { return m_fpgaImageBackup; }
    uint32_t getFpgaBayerAddr() const { return m_fpgaBayerAddr; }
    uint32_t getNtscZeroZone() const { return m_ntscZeroZone; }
    uint32_t getNtscOverlayAddr() const { return m_ntscOverlayAddr; }
    uint32_t getToolAreaStart() const { return m_fsdram_bottom; }
    uint32_t getCpuImageSize() const { return m_cpuImageSize; }
    int GetNtscLevel() const { return m_ntscLevel; }
    uint32_t getNtscRowOffset() const { return m_ntscRowOffset; }
    bool getDecimateOnCapture() const { return m_decimateOnCapture; }

    // Capture, field of view and transfers (CamHalCapture.cpp).
    // Starts a capture (2: the engine is busy). Checks the imager's registers
    // first, under the imager mutex: a caller with interrupts locked holds
    // the facade and imager mutexes before it locks them.
    int takeImage(bool keepShown);
    int setCurrentFov(tagRECT& fov);
    int getDecimatedFov(uint32_t level, uint32_t& width, uint32_t& height);
    void getCurrentFov(tagRECT& fov);
    void getCurrentFov(uint32_t& width, uint32_t& height);
    void getCurrentFov(int32_t& width, int32_t& height);
    void getMaxFov(tagRECT& fov) const;
    void getMaxFov(uint32_t& width, uint32_t& height) const;
    void getMinFov(uint32_t& width, uint32_t& height) const;
    void getRowOffset(int level, uint32_t& value);
    uint32_t getFpgaImageAddr(int level);
    unsigned char* getCpuImagePtr(int level);
    ImagePattern getNativeImagePattern() const;
    BayerStartColor getBayerStartColorForCurrentFOV() const;
    void SetFpgaImagePtr();
    void ToggleFpgaImagePtr(bool keepShown);
    void ToggleFpgaNtscPtr();
    void ParkNtsc();
    void UnParkNtsc();
    // The oldest platform's automatic video reload.
    void enableNtscAutoload();
    void disableNtscAutoload();
    bool getNtscAutoloadInhibit();
    void invalidateDataCache();
    void invalidateDataCache(void* address, uint32_t length);
    void syncImage(int level);
    // Processor memory to FPGA SDRAM through the engine's input FIFO. 0, or
    // 2 when a DMA or the FIFO hangs (the rest is not sent).
    int dma2(uint32_t destination, uint32_t source, uint32_t count);
    // 0 exact size, 1 cropped or padded, 2 FPGA busy or a transfer failed.
    int putImageDirectly(const unsigned char* image, uint32_t width, uint32_t height, bool flag);
    int putFpgaImageDirectly(int level, const unsigned char* image, uint32_t width, uint32_t height);
    int putBayerImageDirectly(const unsigned char* image, uint32_t width, uint32_t height);
    // width * height copied; 0 (and 0 by 0) when busy or the engine hangs.
    uint32_t getImage(unsigned char* destination, uint32_t& width, uint32_t& height);
    uint32_t getFpgaImage(int level, unsigned char* destination, uint32_t& width, uint32_t& height);
    uint32_t getBayerFpgaImage(unsigned char* destination, uint32_t& width, uint32_t& height);
    bool FpgaIsIdle();
    bool prepare_for_tool_execution(const char* caller);
    static void sleep_ms(unsigned int ms) { CpApex::sleep_ms(ms); }
    static void sleep_us(unsigned int us) { CpApex::sleep_us(us); }
    int getDigInputStates();
    void copyCurrImageToSram() {}

    // Imager pass-throughs (CamHalImager.cpp), without the facade lock: the
    // imager's results and values unless noted.
    void printImager();
    int setGain(unsigned int gain);
    unsigned int getGain();
    unsigned int get_min_gain() const;
    unsigned int get_max_gain() const;
    int setOffset(int offset);
    int getOffset();
    int setImagerPower(unsigned int power);
    unsigned int getImagerPower();
    int setFocusLedFrequency(unsigned int frequency);
    // Microseconds.
    int setExposureTime(unsigned int us);
    unsigned int getExposureTime();
    unsigned int get_min_exposure_microsec() const;
    unsigned int get_max_exposure_microsec() const;
    unsigned int get_exposure_time_resolution() const;
    void loadImagerRegister(unsigned int reg, unsigned int value);
    void printImagerRegs();
    // The Kestrel heads filter in the imager, the other platforms in the FPGA.
    void enableFilterBadPixels();
    void disableFilterBadPixels();
    void enableSmoothPixels();
    void disableSmoothPixels();
    // The imager's fixed pattern, then the FPGA's LVDS test.
    void enableLvdsTest();
    void disableLvdsTest();
    // Reprograms the camera head's logic from the file; 0 done.
    int reprogramLattice(const char* fileName);
    // False, with a warning, when there is no imager.
    bool isHeadLowSpeed() const;
    // Zooms the NTSC output onto the level it shows (m_ntscLevel): the
    // imager's fit check and centred window; 1 when the zoom was lowered or
    // the level does not fit (nothing changes then).
    int zoomNtsc(TY_NTSC_ZOOM zoom);
    void getZoomFactor(TY_NTSC_ZOOM& zoom);

    // Digital I/O (CamHalDigitalIo.cpp).
    int configure_io_line(IO_CONFIG_STRUCT& config);
    void configure_all_io(IO_CONFIG_STRUCT* config, IO_PHYSICAL_TYPE type);
    void configure_gio(IO_CONFIG_STRUCT& config);
    void update_io_port(pinId pin);
    int set_product_select_port(pinId pin);
    void get_product_select_port(char& pin);
    void get_io_configuration(pinId pin, IO_PHYSICAL_TYPE& type, IO_TYPE& ioType);
    void get_all_io_configuration(IO_CONFIG_STRUCT* configs);
    IO_TYPE Get_IOPin_IOType(int pin);
    void set_open_close_map(bool normallyClosed, int output);
    void print_maps();
    bool set_system_line_configuration(IO_TYPE line, IO_PHYSICAL_TYPE type);
    void get_system_line_configuration(IO_TYPE line, IO_PHYSICAL_TYPE& type);
    void set_external_trigger_polarity(unsigned char polarity);
    // 1 done, 0 after a system error. Ids without a map entry are refused.
    int setDigOut(bool on, int output);
    int get_current_input(pinId pin, char& level);
    int get_sampled_input(pinId pin, char& level);
    unsigned char get_current_input();
    unsigned char get_sampled_input();
    void sample_inputs();
    void enable_input_sampling();
    void disable_input_sampling();
    uint16_t get_latched_inspection_select();
    uint16_t get_current_inspection_select();
    IO_TYPE generate_HW_inspection_number(char inputs, pinId pin, unsigned short bit, int& skipped,
                                          unsigned short& number);
    uint16_t GetIOPinState();
    uint16_t GetOutputPinState();
    bool ShouldClearMissedTrigger();
    int get_dig_input_states();
    // Applies the camera file's stored I/O settings (start-up).
    void applyStoredIoSettings();

    void prepare_for_reboot();
    int reload_head_and_reset();
    void get_external_strobe_state(bool& on);
    void enable_external_strobe();
    void disable_external_strobe();
    void enable485Rx();
    void enable485Tx();
    void disable485Rx();
    void disable485Tx();
    int set_output_current(unsigned int value);
    int set_output_voltage(unsigned int value);
    void enable_IP(pinId pin);
    void disable_IP(pinId pin);
    void printDmaStatus();
    void enable_OP(pinId pin);
    void disable_OP(pinId pin);
    void NPN_OP(pinId pin);
    void PNP_OP(pinId pin);
    void setLed(bool on, CpApex::ledId led);
    void get_led_mask(unsigned char& mask);
    void setInterrupt(CpApex::intSourceId source, bool enable);
    bool getInterruptStatus(CpApex::intSourceId source);
    void clearInterrupt(CpApex::intSourceId source);
    void clearAllInterrupt();
    void clearDigInStat(CpApex::digInputId input);
    void clearVideoErrors();
    void latch_current_inspection_select();
    int get_trigger_input_state();
    int get_product_select_input_state();
    int get_remote_teach_state();
    int get_short_circuit_state();
    int get_spare_input_state();
    uint32_t getFpgaStatus();
    void print_status();
    bool checkStatusBit(unsigned int mask);
    void set_product_change_select_polarity(TY_PRODUCT_CHANGE_POLARITY polarity);
    void get_product_change_select_polarity(TY_PRODUCT_CHANGE_POLARITY& polarity);
    void enableNtsc();
    void disableNtsc();
    void reset();
    void setDebugLED(bool) {}
    void setStreakThreshold(unsigned int, bool) {}
    void setRejectThreshold(unsigned int) {}
    void setFlexConfigClkLine(bool) {}
    void setTriggerEnableOverride(bool) {}
    void logMaskandStatus() {}

    // ---- Engine assists (CamHalAssists*.cpp) ----
    // Results of the engine assists: 0 done, 2 failed (a time-out, a refused
    // request), unless noted. Waits poll source 19 (the Sobel pair and the
    // Bayer conversion: the board's "FPGA running" flag) at most kEnginePolls times.

    // Pyramid and sampling (CamHalAssistsPyramid.cpp).
    // Level n from level n - 1 by the engine; false when n > 6 and not yet built.
    bool decimateHw(int level, bool flag, bool& mustWait);
    void decimateSw(int level);
    // Levels 1 to levels; false when levels > 6.
    bool decimate(int levels, bool flag);
    bool decimate(int levels, bool flag, void*, void*, void*) { return decimate(levels, flag); }
    // True when the engine was started (the caller waits).
    bool decimateOneLevel(int level);
    int waitForDecimationComplete();
    int getDecimateImage(int level, unsigned char* destination, uint32_t& width, uint32_t& height);
    // Samples lines (start xs[i], ys[i], counts[i] samples, one step dx, dy in
    // pixels of the level) into output, size words long; words receives the
    // bytes produced / 4. Lines whose samples do not fit, or whose samples
    // leave the level, are refused (2) before anything runs. The pattern
    // flag selects masked sampling (a sample beside a 0 pixel is 0).
    int getRotatedImage(const double* xs, const double* ys, const unsigned int* counts, double dx, double dy,
                        int lines, uint32_t* output, uint32_t size, uint32_t& words, int level, bool pattern);
    int getRotatedImageHw(const double* xs, const double* ys, const unsigned int* counts, double dx, double dy,
                          int lines, uint32_t* output, uint32_t size, uint32_t& words, int level, bool pattern);
    int getRotatedImageSw(const double* xs, const double* ys, const unsigned int* counts, double dx, double dy,
                          int lines, uint32_t* output, uint32_t size, uint32_t& words, int level, bool masked);
    int getRotatedPattern(const double* xs, const double* ys, const unsigned int* counts, double dx, double dy,
                          int lines, uint32_t* output, uint32_t size, uint32_t& words, int level);
    int waitForImageProcessingIdle();
    // Level-0 copies. Segments: 0, or 2 when the destination is full or a
    // segment leaves the image. Rectangle: 0 inside, 1 clipped, 2 when the
    // destination is too small, the rectangle lies outside the image or the
    // time limit passed (timedOut set).
    int getRectImage(const int* xs, const int* ys, const int* counts, int segments, bool horizontal,
                     unsigned char* destination, uint32_t length, uint32_t& copied);
    int getRectImage(tagRECT rect, unsigned char* destination, uint32_t length, uint32_t& copied);
    int getRectImage(tagRECT rect, unsigned char* destination, uint32_t length, uint32_t& copied, uint32_t limitMs,
                     bool& timedOut);

    // Filters, distance map and Bayer conversion (CamHalAssistsFilters.cpp).
    static constexpr uint32_t kHorizontalGradientFilter = 0x070705C1;
    static constexpr uint32_t kVerticalGradientFilter = 0x07DC0051;
    // Output: width * height 16-bit gradients, then their 32-bit absolute sum.
    int applyImageFilterHw(uint32_t code, int level, int x, int y, int width, int height, int16_t* output);
    int applyImageFilterSw(uint32_t code, int level, int x, int y, int width, int height, int16_t* output);
    static int applyImageFilterSwAlgorithm(uint32_t code, int width, int height, const unsigned char* window,
                                           int16_t* output, uint32_t& sum);
    // Both gradients of a window by the engine, width * height + 2 words:
    // the horizontal gradients (16-bit, row order) and their 32-bit absolute
    // sum, then the vertical gradients and theirs, as applySobelFilterSw11's
    // two outputs one after the other. Waits for the board's "FPGA running"
    // flag to fall.
    int applySobelFilterHw(int level, int x, int y, int width, int height, uint32_t* output);
    static int applySobelFilterSw11(const unsigned char* level, int width, int height, int16_t* horizontal,
                                    int16_t* vertical);
    // Edges: width * height values, above 0 on edges; output one byte per pixel.
    int calcDistanceMapHw(const int16_t* edges, int width, int height, uint32_t target, unsigned char* output);
    int calcDistanceMapSw(const int16_t* edges, int width, int height, unsigned char* output);
    // Planes: red, green, blue, each level-0 sized; grey: level-0 sized.
    int bayer2RgbgHw(unsigned char* planes, unsigned char* grey);
    int bayer2RgbgSw(unsigned char* planes, unsigned char* grey);

    // Tool memory and the edge-template match error (CamHalAssistsComferr.cpp).
    struct ComferrResult {
        uint32_t missing;
        uint32_t sum;
        uint32_t score;
    };
    void resetTemplate();
    void clearAllTemplates() { resetTemplate(); }
    void flushEdgePoint();
    void rollBackSdramAddr(uint32_t address);
    void get_template_info(int& first, int& second);
    // Absolute address of the copy, or 0 when the template area is full.
    uint32_t createTemplate(const void* data, uint32_t size, uint32_t unused);
    // Region form: the region statistics need no template, so this only
    // hands out a new, empty handle list (the arguments are not read).
    std::unique_ptr<TemplateHandleList> createTemplate(ROIData& region, int reference);
    // false on success, true when the template area is full.
    bool createAndLoadTemplate(bool singleWord, const struct SimpleEdgePoint* points, uint32_t count,
                               uint32_t& address, uint32_t& addressWord);
    bool createDistanceMap(bool restartSram, uint32_t width, uint32_t height, uint32_t& address,
                           uint32_t& offsetWord, uint32_t& sizeWord);
    int ldDistanceMap(uint32_t address, const unsigned char* map, uint32_t count);
    // 0; 1 for an invalid request; 2 when a batch failed.
    int comferrHw(bool singleWord, uint32_t templateWord, uint32_t points, float scale, uint32_t mapWord,
                  uint32_t sizeWord, const uint32_t* locations, uint32_t count, ComferrResult* results);
    int comferrHwSingleBatch(bool singleWord, uint32_t templateWord, uint32_t points, uint32_t scaleWord,
                             uint32_t mapWord, uint32_t sizeWord, const uint32_t* locations, uint32_t count,
                             uint32_t* output);
    // The single-run form of the older engine: starts the request and
    // returns; the result words arrive at the output address (a processor
    // bus address). The engine keeps the scale last loaded. 1, doing
    // nothing, for no locations or more than the location window holds.
    int comferrHwObsolete(bool singleWord, uint32_t templateWord, uint32_t points, uint32_t mapWord,
                          uint32_t sizeWord, const uint32_t* locations, uint32_t count, uint32_t output);
    static int initializeComferrResults(uint32_t count, ComferrResult* results);
    static int accumulateComferrResults(uint32_t count, uint32_t* output, ComferrResult* results);
    static int finalizeComferrResults(uint32_t count, uint32_t points, ComferrResult* results);
    void formatComferrSearchLocation(int x, int y, int sine, int cosine, uint32_t& first, uint32_t& second) const;
    bool comferrSingleWordOK(int a, int b, int c, int d) const;
    void getGeoHwAssist(bool& on) const { on = m_geoHwAssist; }
    void setGeoHwAssist(bool on) { m_geoHwAssist = on; }
    void getGeoPrintf(bool& on) const { on = m_geoPrintf; }
    void setGeoPrintf(bool on) { m_geoPrintf = on; }

    // Grey correlation (CamHalAssistsCorrelation.cpp). 0, or -1 when refused,
    // busy or a run's result did not come. The engine's input FIFO, which the
    // image loads share, is left empty either way.
    int calc_ngc(bool checkerboard, int templateWord, const uint32_t* fifo, int fifoCount, uint32_t n,
                 uint32_t templateSum, uint64_t templateVariance, int level, const tagRECT& rect, int16_t* output);
    void NGC_ULINT(int16_t* output);
    // NGC_ULINT on given run sums and template constants.
    static void ngcValues(const uint32_t sums[7], uint32_t n, uint32_t templateSum, uint64_t templateVariance,
                          int16_t output[2]);
    // ngcValues for a run of pairs `step` columns apart (sums seven words a
    // pair) into a row of `columns` scores: the template's constants are
    // prepared once per run, and a last position past the row is not written.
    static void ngcRunValues(const uint32_t* sums, uint32_t pairs, uint32_t step, uint32_t n, uint32_t templateSum,
                             uint64_t templateVariance, int16_t* row, uint32_t columns);
    static void ULINT2UINT(uint64_t& value, int& shift);
    void resetNgcParams();
    // A diagnostic of the correlator (no caller in the firmware): one pair of
    // positions with the template at the address word sourceB (its length
    // word and span words as calc_ngc loads them) over the image at the bus
    // address image (taken as the engine's address word when it lies below
    // FPGA SDRAM). Prints the seven sum words, or first a hung-up line with
    // the count read when they do not all come (the others then stay as
    // they were). calc_ngc loads its next template afresh.
    void testNgc(uint32_t sourceB, uint32_t lengthB, uint32_t image, const uint32_t* fifo, int fifoCount);
    // The search image for a correlation: a width x height image (row pitch
    // width) kept only inside the region's segments moved by (dx, dy), each
    // 0 written as 1 (and counted), 255 counted, then put as level 0.
    // Segment pixels that fall outside the image are left out. The result
    // is the load's, as for the plain form: 2 when nothing was loaded.
    int putImageDirectly(const unsigned char* image, uint32_t width, uint32_t height, ROIData& region, int dx,
                         int dy, uint32_t& pixels, uint32_t& zeros, uint32_t& saturated);
    // The rectangle's pixels of an image enlarged 2^shift times (pixel (c, r)
    // from (c >> shift, r >> shift)), in an outWidth x outHeight image put as
    // level 0; positions outside either image stay 0. The load's result.
    int putImageDirectly(const unsigned char* image, uint16_t shift, uint32_t width, uint32_t height,
                         const tagRECT& rect, uint32_t outWidth, uint32_t outHeight);
    // The current request's template constants (N, sum, variance term).
    uint32_t m_ngcN = 0;
    uint32_t m_ngcTemplateSum = 0;
    uint64_t m_ngcTemplateVariance = 0;
    // Processor memory the correlator writes a start's sums to (allocated
    // at first use, grown to the largest start) and the words it holds.
    uint32_t* m_ngcRunWords = nullptr;
    size_t m_ngcRunCapacity = 0;

    // Blob streaks (CamHalAssistsBlobs.cpp). The engine cuts the region's
    // masked segments (clipped to level 0) into runs of the parameters'
    // band, as the software findBlobs (BlobAnalysis.h) selects them, and
    // the blob finder joins them. largest and smallest are set to null
    // first. Returns the blob finder's result (BLOB_FINDER_OK or a limit
    // code); 2 (BLOB_FINDER_NO_SEGMENTS) when the region has no masked
    // segment, or when a batch of the engine did not finish ("findBlobsHW()
    // hung up."); no blob is appended then. memory: as findBlobs' freeMemory.
    int findBlobsHW(const AreaROI& region, const BlobFinderParameters& parameters, std::vector<Blob*>& blobs,
                    Blob*& largest, Blob*& smallest, uint32_t memory, const BlobFinder::Filters& filters,
                    BlobFinder::FilteringResults& results);
    // The streak engine on raw segment words (a word 0 ends the batch) of a
    // level, printing every output word beside the input word of its index.
    // 0; 2 after a time-out. A diagnostic: no caller in the firmware.
    int getHorizontalImageHw(const uint32_t* words, int count, int level, int first, int second, bool flag);

    // Region statistics (CamHalAssistsRegions.cpp).
    bool loadStartPoints(ROIData& region, int& remaining, bool last);
    // mean = -1 unless the engine delivered a pixel count.
    int getPixelSum(void* list, ROIData& region, int first, int second, int& mean);
    // The results of calc_adaptive_threshold.
    enum AdaptiveThresholdResult {
        ADAPTIVE_THRESHOLD_CONVERGED = 0,
        ADAPTIVE_THRESHOLD_TIMED_OUT = 1,  // also a region that leaves the image
        ADAPTIVE_THRESHOLD_NO_PIXELS = 3,  // every pixel lay below the second threshold
        ADAPTIVE_THRESHOLD_NOT_CONVERGED = 4,
        ADAPTIVE_THRESHOLD_ONE_CLASS = 5,  // the two class means lie 10 or less apart
    };
    // The iterative threshold of the region's pixels from second up (threshold
    // in: the start, out: the result); a region without segments gives 0.
    int calc_adaptive_threshold(void* list, ROIData& region, int& threshold, int second, int upper, int lower,
                                bool unused);

    // Line and arc sampling (CamHalAssistsLines.cpp). A point list is 16-bit
    // words, x * 16 and y * 16 per point, in the template area.
    // Absolute address of the stored list; 0 when the template area is full.
    uint32_t loadArcline(const uint16_t* words, uint32_t count);
    // The region's grid into buffer (paths x samples x 2 words) and the
    // template area; 0 when full or when a grid point lies outside the
    // 0..4095 range the words hold (negative points included).
    uint32_t LoadLineToolHwAssist(const class PathROI& region, uint16_t* buffer);
    // The rectangle's rotated grid (RectangularROI::computeRotatedGrid) into
    // the template area; words = 2 per point. 0 when full, when the grid is
    // empty or when a grid point lies outside the 0..4095 range the words hold.
    uint32_t LoadRectangularRoiHwAssist(const class RectangularROI& region, int& words, bool bottomUp,
                                        bool rightToLeft, int skewDegrees, BoundingBox& box);
    // One sample per stored point, moved by the transform, into the image,
    // which should hold count / 2 pixels (a warning when it does not). 0, or
    // 2 on a missing list, an image too small for the samples or a time-out.
    int RunLineToolHwAssist(uint32_t address, uint32_t count, const class PointTransform& transform,
                            Image<unsigned char>& image);
    int getArclineHw(uint32_t address, uint32_t count, int level, float tx, float ty, float ox, float oy, float c,
                     float s, unsigned char* output);
    bool SupportsLineToolHwAssist() const { return true; }

    // White balance and video overlay (CamHalAssistsVideo.cpp).
    ImagePattern loadWhiteBalanceLut(const class WhiteBalanceMap& map);
    ImagePattern loadWhiteBalanceLut(const unsigned char* table, BayerStartColor colour);
    void loadWhiteBalanceLut(const unsigned char* red, const unsigned char* green, const unsigned char* blue);
    void readWhiteBalanceLut(unsigned char* table, BayerStartColor colour);
    void enableWhiteBalance();
    void disableWhiteBalance();
    // 0, or 2 when count units do not fit the overlay buffer (nothing written).
    int OverlayTextOnNtsc(const uint16_t* text, uint32_t count, uint32_t row, bool second);
    void ClearNtscOverlay();
    // ---- end of engine assists ----

private:
    static constexpr int kPins = 6;
    static constexpr int kOutputs = 14;

    void createImager();
    void layOutSdram();
    void allocateCpuImages();
    void setLevelSizes();
    void initDigitalIo();
    // Level 0 into the processor buffer, cropped or padded; 0 exact, 1 shaped.
    int shapeInto(unsigned char* target, uint32_t targetWidth, uint32_t targetHeight, const unsigned char* image,
                  uint32_t width, uint32_t height);
    // One shaped image from processor memory to an SDRAM offset; false when a
    // transfer fails.
    bool sendToSdram(uint32_t offset, const unsigned char* data, uint32_t bytes);
    // Level copy out of SDRAM (engine when the filter assist is present).
    bool copyFromSdram(uint32_t offset, uint32_t lengthWord, unsigned char* destination, uint32_t bytes,
                       const char* hungMessage);
    bool pollInterrupt(CpApex::intSourceId source, int polls);
    // Whether the engine can filter a window of a pyramid level into output:
    // the window lies in the level and has an even width, and the output is
    // DMA memory.
    bool levelWindowFits(int level, int x, int y, int width, int height, const void* output) const;
    // Output address and window into the engine's source and length registers.
    void ldLevelWindow(int level, int x, int y, int width, int height, const void* output);
    // Polls the board's "FPGA running" flag until it reads 0.
    bool pollEngineStopped(int polls);
    // The search locations into the engine's window, the last one marked.
    void ldComferrLocations(const uint32_t* locations, uint32_t count);
    void rebuildNtscLevel();
    int outputIdOf(const IO_CONFIG_STRUCT& config) const;
    // Kestrel: the product-select pins' bits above the low four bits of select.
    uint16_t composeInspectionNumber(uint16_t select);
    // One pin of the current or the sampled inputs; 128 and 0 when it is no input.
    int readInput(pinId pin, char& level, bool sampled);
    uint32_t copyLevelOut(uint32_t offset, uint32_t w, uint32_t h, const char* caller, const char* hungMessage,
                          unsigned char* destination, uint32_t& width, uint32_t& height);
    void driverOff(pinId pin);

    PyramidLevel* m_level[kLevels];
    uint32_t m_ntscPtr;
    SystemError* m_systemError;
    SystemUptime* m_systemUptime;
    PPC405GPIO* m_gpio;
    CpApex* m_cpApex;
    Imager* m_imager;
    LMSXFileIO* m_fileIO;

    unsigned char m_invert_mask;
    unsigned char m_trigger_polarity;
    unsigned char m_input_map[kPins];
    unsigned char m_output_map[kOutputs];
    unsigned char m_open_close_map[kOutputs];
    IO_CONFIG_STRUCT m_io_struct_map[kPins];
    unsigned char m_inspection_input_mask;

    tagRECT m_maxFov;
    uint32_t m_maxWidth;
    uint32_t m_maxHeight;
    tagRECT m_currentFov;
    int32_t m_width;
    int32_t m_height;
    uint32_t m_fpgaImageBasic[kLevels];
    uint32_t m_fpgaImageBackup;
    uint32_t m_fpgaImageCurrent[kLevels];
    uint32_t m_fpgaBayerAddr;
    uint32_t m_ntscOverlayAddr;
    uint32_t m_ntscZeroZone;
    int m_ntscLevel;
    uint32_t m_ntscRowOffset;
    bool m_decimateOnCapture;
    unsigned char* m_cpuImage[kLevels];
    uint32_t m_cpuImageSize;
    uint32_t m_fsdram_bottom;
    uint32_t m_template_top;
    uint32_t m_template_current;
    uint32_t m_sram_current;
    uint32_t m_edge_point_addr;
    uint32_t m_last_geo_scale;
    bool m_geoHwAssist;
    bool m_geoPrintf;
    int m_decimatedLevel;
    bool m_hwChamferAvailable;
    bool m_hwDecimationAvailable;
    bool m_hwFilterAvailable;
    uint32_t m_sramStart;
    uint32_t m_sramEnd;
    uint32_t m_sdramStart;
    uint32_t m_sdramEnd;
    uint32_t m_comferrLocationWindow;
    uint32_t m_whiteBalanceWindow;
    uint32_t m_dmaPort;
    ImageProcessingParams m_ngcParams;
    uint32_t m_sums_list[7];
    uint16_t m_hwCameraHeadVersion;
    uint16_t m_swCameraHeadVersion;
};

// The global edge-template output buffer and debug switch.
extern const int MAX_COMFERR_LOCATIONS;
extern uint32_t* comferrOutput;
extern int gblEnableChamferDebugOutput;

// Shell functions; each reaches the facade through CamHal::Instance and
// answers 0 when it cannot be created.
extern "C" {
int printImagerType();
int printFpgaSdram();
int printHwCameraHeadVersion();
int printSwCameraHeadVersion();
int reprogramLatticeHead(const char* fileName);
}

}  // namespace lmsx
