#pragma once
// Finds connected regions (blobs) inside an area region of the current
// image by grey threshold (fixed or adaptive) or by a colour model, cleans
// the binary image with morphology when asked, filters the blobs by nine
// measures, sorts them, reports per-blob features and totals, and can turn
// the first sorted blob into a relocation for the tools that follow. Runs
// in its owner's task and takes no lock of its own.
#include <cstdint>
#include <memory>
#include <vector>

#include "messaging/BlobToolAnnotation.h"
#include "tools/inspection/BaseTool.h"
#include "tools/inspection/BlobToolTypes.h"
#include "vision/ImageProcessing/BlobAnalysis/BlobAnalysis.h"
#include "vision/ImageProcessing/ColorMatch.h"
#include "vision/ImageProcessing/Histogram.h"
#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ROI/AreaROI.h"

namespace lmsx {

class CamHal;

class BlobTool : public BaseTool {
public:
    explicit BlobTool(const char* name);
    ~BlobTool() override;

    // Copies the parameters (taking ownership of the region and the probe
    // regions), learns missing probe averages (written back into the
    // caller's record too) and corrects out-of-range values in the tool's
    // copy. Returns the initialised flag.
    bool initialize(TY_BLOB_TOOL_PARAMS& params);
    bool blob_tool_set(TY_BLOB_TOOL_PARAMS& params)
    {
        initialize(params);
        return true;
    }
    // One search on the current image, the region moved by the record;
    // returns success.
    bool execute(TY_TRANS_ROT_DATA* transRot);
    // Re-learns the colour probes inside their moved regions; always true.
    bool remoteTeach(const TY_TRANS_ROT_DATA& transRot);
    bool isRemoteTeachable() const;

    void reset_results();
    TY_BLOB_TOOL_RESULTS* get_results_ptr() { return &m_results; }
    const TY_BLOB_TOOL_PARAMS& get_params() const { return m_params; }
    void set_success_flag(bool success) { m_results.success = success ? 1 : 0; }
    void set_execution_time(long time) { m_results.execution_time = static_cast<int32_t>(time); }
    bool is_initialized() const { return m_initialized; }
    const std::vector<Blob*>& getBlobVector() const { return m_blobs; }
    const Histogram<uint32_t>& getHistogram() const { return m_histogram; }
    const BlobToolAnnotation* getAnnotation() const { return m_annotation.get(); }
    // The working image that holds the pre-filtered result: 0 or 1.
    int lastFilteredImage() const { return m_currentImage; }

    using BaseTool::GetResult;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int index) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int index, bool rwc) override;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT& value, int index, bool rwc) override;
    // The nine filter flags (ids 237-245).
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, bool& value, int index);
    bool GetArraySize(TY_COMM_TOOL_TOOL_DATA_ID id, int& size) override;
    int GetMeasureLocation(Point& location, unsigned long which, TY_TRANS_ROT_DATA*& transRot,
                           bool useReference) override;

    void printInputs(const TY_TRANS_ROT_DATA& transRot) const;
    void printOutputs() const;
    void printBlob(const TY_BLOB_DATA& blob) const;

    // The adaptive threshold choice on a 256-bucket histogram; 0 with the
    // threshold, or the tool status of the failure (6, 1).
    static int32_t computeAdaptiveThreshold(const Histogram<uint32_t>& histogram, int32_t blobType,
                                            int32_t adaptiveLow, int32_t adaptiveHigh, int32_t rejectLevel,
                                            int32_t& threshold);
    // Whether a search goes to the software finder rather than the engine:
    // without the engine, for the colour types, with smoothing or morphology.
    static bool searchesInSoftware(bool engineAvailable, const TY_BLOB_TOOL_PARAMS& params);

private:
    // Whether the facade has the engine that searches blobs in FPGA memory.
    bool engineSearchAvailable() const;
    void deleteBlobs();
    void deleteOwnedRegions();
    void correctParameters();
    bool learnProbeAverages(TY_BLOB_TOOL_PARAMS& caller);
    bool relearnProbes(const PointTransform& transform);
    // The probe's average colour inside the region (status 12 on failure).
    bool measureProbe(const Image<RGBPixel>& rgb, const Image<unsigned char>* gray, const AreaROI& region,
                      ColorProbe& probe);
    // Chooses the threshold and the image to search, pre-filtered at the
    // run's field of view (width x height); sets the status on a failure.
    // Returns the image to search.
    const Image<unsigned char>* preFilter(const AreaROI& region, const Image<unsigned char>& gray, int32_t width,
                                          int32_t height);
    // One morphology step between the working images; nonzero when refused.
    int applyMorphology(MorphologyOperation op, const AreaROI& region);
    void search(const AreaROI& region, const Image<unsigned char>& image);
    void locate();

    TY_BLOB_TOOL_PARAMS m_params;
    TY_BLOB_TOOL_RESULTS m_results;
    bool m_initialized = false;
    CamHal* m_hal = nullptr;
    std::unique_ptr<AreaROI> m_region;
    std::unique_ptr<ColorModel> m_colorModel;
    Image<unsigned char> m_images[2];
    int m_currentImage = 0;
    unsigned char m_lowBound = 0;
    unsigned char m_highBound = 255;
    BlobFinderParameters m_finderParams;
    std::vector<Blob*> m_blobs;
    Blob* m_smallest = nullptr;
    Blob* m_largest = nullptr;
    Histogram<uint32_t> m_histogram;
    std::unique_ptr<BlobToolAnnotation> m_annotation;
};

// The sort predicate of a run (Blob::operator<).
bool blobIsLesser(const Blob* a, const Blob* b);
// The positions of the blobs in the order std::sort with blobIsLesser gives
// them (not stable: blobs of equal key keep no defined order). For reading
// order the blobs take the order and direction first, as the predicate
// reads them from each blob.
std::vector<uint32_t> sortedBlobOrder(std::vector<Blob*>& blobs, int32_t order, int32_t direction);

}  // namespace lmsx
