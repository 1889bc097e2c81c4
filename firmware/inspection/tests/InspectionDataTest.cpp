// The logged inspection record: what it releases when deleted (its image,
// its use of the shared script, its tools' snapshots with their annotation
// buffers) and what it leaves (a region shared with the tool), and its
// snapshot blocks read by type.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "PoolCameraFixture.h"
#include "inspection/InspImgPool.h"
#include "inspection/InspectionData.h"
#include "inspection/InspectionScript.h"
#include "runtime/rootwork/ROIData.h"
#include "script/TclInterface.h"
#include "tools/inspection/AnnotationPool.h"
#include "tools/inspection/BeadTool.h"
#include "tools/inspection/BlobToolTypes.h"
#include "tools/inspection/EdgeTool.h"
#include "tools/inspection/ObjectTool.h"
#include "tools/inspection/ProfileTool.h"
#include "vxworks/console.h"

namespace lmsx::inspection_test::inspection_data {
namespace {

using InspectionDataPoolTest = PoolCameraTest;

// The logged record gives its image back to the module's pool, or frees a
// heap image; it drops its use of the shared script, deleting it last.
TEST_F(InspectionDataPoolTest, ALoggedRecordReleasesWhatItOwns)
{
    InspImgPool* pool = InspImgPool::getInstance();
    ASSERT_TRUE(pool->initialize(2, 32, 24));
    std::vector<uint8_t*> taken = drain(*pool, 32 * 24);
    ASSERT_EQ(taken.size(), 2u);
    for (uint8_t* buffer : taken) {
        pool->returnImageBuffer(buffer);
    }

    auto* shared = new InspectionScript("/RamDisk0/Inspect.tcl");
    shared->increment_script_count();
    auto pooled = std::make_unique<InspectionData>();
    pooled->image = pool->getImageBuffer();
    pooled->script = shared;
    auto heap = std::make_unique<InspectionData>();
    heap->image = new uint8_t[32 * 24];
    heap->script = shared;
    auto capture = std::make_unique<InspectionData>();

    EXPECT_EQ(pool->getImageBuffer(), taken[1]);
    pooled.reset();
    EXPECT_EQ(shared->get_script_count(), 1);
    // The pooled image is free again, not freed: the pool lends it again.
    EXPECT_EQ(pool->getImageBuffer(), taken[0]);
    capture.reset();
    EXPECT_EQ(shared->get_script_count(), 1);
    heap.reset();  // the last holder deletes the script (a leak otherwise)
    for (uint8_t* buffer : taken) {
        pool->returnImageBuffer(buffer);
    }
}

// Results that hold an annotation buffer give it back to the annotation
// pool; kinds without a snapshot free only their element.
TEST(InspectionDataTest, ToolSnapshotsReleaseTheirAnnotations)
{
    AnnotationPool* annotations = AnnotationPool::getInstance();
    constexpr unsigned kFrame = 4242;
    auto withBuffer = [&](auto& results, auto setFlag) {
        char* buffer = annotations->claimNewBuffer(64, kFrame);
        ASSERT_NE(buffer, nullptr);
        // The snapshot holds a use of its own, as the bindings take it.
        ASSERT_EQ(annotations->getExistingBuffer(buffer), buffer);
        results.annotationBuffer = buffer;
        results.annotationSize = 64;
        setFlag(results);
    };
    auto bead = std::make_unique<BeadToolResults>();
    withBuffer(*bead, [](BeadToolResults& r) { r.annotationOwned = 1; });
    auto profile = std::make_unique<ProfileToolResults>();
    withBuffer(*profile, [](ProfileToolResults& r) { r.annotationValid = 1; });
    char* buffers[] = {bead->annotationBuffer, profile->annotationBuffer};

    auto record = std::make_unique<InspectionData>();
    auto beadBlock = std::make_unique<ToolDataBlock>();
    beadBlock->adopt(ToolDataBlock::RESULTS, std::move(bead));
    auto profileBlock = std::make_unique<ToolDataBlock>();
    profileBlock->adopt(ToolDataBlock::RESULTS, std::move(profile));
    record->tool_data.push_back(std::make_unique<TY_TOOL_DATA>("Bead1", TT_BEAD, std::move(beadBlock)));
    record->tool_data.push_back(std::make_unique<TY_TOOL_DATA>("Trigger1", TT_TRIGGER, nullptr));
    record->tool_data.push_back(std::make_unique<TY_TOOL_DATA>("Profile1", TT_PROFILE_LINE, std::move(profileBlock)));
    record.reset();

    // With the tools' own uses released, the frame's block is free again.
    for (char* buffer : buffers) {
        EXPECT_TRUE(annotations->releaseBuffer(buffer));
    }
    for (int i = 0; i < AnnotationPool::NUM_BLOCKS; ++i) {
        EXPECT_NE(annotations->blockFrame(i), static_cast<int>(kFrame)) << i;
    }
}

// A parameter copy shares the tool's region: releasing the snapshot leaves
// it to the tool, which frees it once.
// The region is not on the heap, so a snapshot that deleted it would abort
// in every build, not only under the sanitizer.
TEST(InspectionDataTest, ASharedRegionStaysTheTools)
{
    ROIData region(tagRECT{0, 0, 10, 10});
    ROIData::RECTANGLE shape{1, 1, 4, 6, 0.0f, 0.0f, 0.0f};
    ASSERT_NE(region.SetROI(&shape), nullptr);
    TY_BLOB_TOOL_PARAMS params;
    params.region = &region;
    {
        InspectionData record;
        auto block = std::make_unique<ToolDataBlock>();
        block->adopt(ToolDataBlock::PARAMETERS, std::make_unique<TY_BLOB_TOOL_PARAMS>(params));
        record.tool_data.push_back(std::make_unique<TY_TOOL_DATA>("Blob1", TT_BLOB, std::move(block)));
    }
    EXPECT_EQ(region.GetNumberOfSegments(), 6);
    region.ResetListPointer();
    EXPECT_EQ(region.GetNextSegment()->length, 4);
}

// A part is read by its type: another type reads as absent, and a writer
// given it writes nothing.
TEST(InspectionDataTest, APartOfAnotherTypeReadsAsAbsent)
{
    ToolDataBlock block;
    const TY_EDGE_TOOL_RESULTS edge;
    block.borrow(ToolDataBlock::RESULTS, &edge);
    block.adopt(ToolDataBlock::STATISTICS, std::make_unique<TY_EDGE_TOOL_STATS>());
    EXPECT_EQ(block.results<TY_EDGE_TOOL_RESULTS>(), &edge);
    EXPECT_EQ(block.results<TY_OBJECT_TOOL_RESULTS>(), nullptr);
    EXPECT_EQ(block.parameters<TY_EDGE_TOOL_RESULTS>(), nullptr);

    InspectionScript script("/RamDisk0/Inspect.tcl");
    script.GetTclInterface()->ProcessMemBuffer("object Object1 {\n     result_success OLD\n}\n");
    ConsoleCapture console;
    script.UpdateObjectToolTCL("Object1", TY_TOOL_DATA_UNION{&block});
    EXPECT_EQ(console.text(), "InspectionScript::UpdateObjectToolTCL ERROR - NULL results pointer \n");
    char value[8] = {};
    ASSERT_TRUE(script.GetTclInterface()->GetToolCharParam("Object1", "result_success", value, sizeof value));
    EXPECT_STREQ(value, "OLD");
}

}  // namespace
}  // namespace lmsx::inspection_test::inspection_data
