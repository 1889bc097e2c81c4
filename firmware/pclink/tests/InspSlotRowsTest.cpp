// The inspection list and the reference-image load, over stored inspections
// written by the container writer.
#include "pclink/InspSlotRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquisition/CamTask.h"
#include "hal/tests/CamHalTestSupport.h"
#include "pclink/tests/PcHandlerTestSupport.h"
#include "storage/InspContainer.h"
#include "vision/ImageProcessing/IO/ImageFileIO.h"
#include "vxworks/ioLib.h"

namespace lmsx::test::stored_inspection_list_test {

using namespace lmsx::pclink;
using pchandler_support::arrayOf;

// Writes inspection containers to the flash and RAM volumes, then checks the list text built from
// them and the loading of their reference images. The list is a flat string of fields ended by
// tildes, which record cuts into one inspection's part. A load request runs through the
// dispatcher, and the recorder in cam keeps the commands posted to the camera task, so a test can
// check their order and contents. The load tests compare the status as well as what was posted,
// because a request can fail after its settings have gone out.
class InspSlotRowsTest : public pchandler_support::PcHandlerTest {
protected:
    void SetUp() override
    {
        // The base goes first: its two inspections have to exist before they can be removed.
        PcHandlerTest::SetUp();
        // The fixture's own two inspections are not the test's.
        ioRemove("/Tffs0/InspRoot/Insp0001.ins");
        ioRemove("/Tffs0/InspRoot/Insp0002.ins");
    }

    // A container with a name and, when given, a reference-image member.
    static void store(const char* path, const char* name, const std::vector<unsigned char>* image)
    {
        InspectionContainer container(path, InspectionContainer::Replace);
        // A failed ASSERT leaves store but not the calling test, which carries on with an
        // incomplete container.
        ASSERT_TRUE(container.SetInspectionName(name));
        ASSERT_TRUE(container.WriteDataBlock("Inspect.tcl", "set a 1\n", 8, false));
        // Null and empty differ: null writes no image member, an empty vector writes one of zero
        // bytes.
        if (image != nullptr) {
            ASSERT_TRUE(container.WriteDataBlock("RefImage1.bmp", image->data(), static_cast<int32_t>(image->size()),
                                                 true));
        }
        ASSERT_TRUE(container.closeContainer());
    }

    static std::vector<unsigned char> bmpOf(int32_t width, int32_t height)
    {
        Image<unsigned char> image(width, height, 77);
        std::vector<unsigned char> bytes(computeImageFileSize(image, IMAGE_FILE_BMP));
        // EXPECT is needed here because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(writeImageToBuffer(image, bytes.data(), static_cast<uint32_t>(bytes.size()), IMAGE_FILE_BMP), 0);
        return bytes;
    }

    // The first element selects the inspection; the other six are the settings passed on to the
    // camera task.
    static std::vector<int32_t> loadRequest(int32_t inspection) { return {inspection, 30, 5000, 0, 0, 640, 480}; }

    static std::string record(const std::string& list, int number)
    {
        // A record is three fields, so record 5 starts after 15 tildes. The list must hold enough
        // of them: a failed find gives npos, and adding one wraps to 0, back at the start of the
        // list.
        size_t at = 0;
        for (int i = 0; i < number * 3; ++i) {
            at = list.find('~', at) + 1;
        }
        size_t end = at;
        for (int i = 0; i < 3; ++i) {
            end = list.find('~', end) + 1;
        }
        return list.substr(at, end - at);
    }
};

TEST_F(InspSlotRowsTest, WithoutInspectionsTheListIs3000Tildes)
{
    // 1000 records of three empty fields each.
    EXPECT_EQ(getInspectionInformation(), std::string(3000, '~'));
}

TEST_F(InspSlotRowsTest, RecordsNameReferenceImageAndSizeByNumberFromTheRightVolume)
{
    const std::vector<unsigned char> image = bmpOf(8, 4);
    ioMkdir("/Tffs0/InspRoot");
    store("/Tffs0/InspRoot/insp0005.ins", "five", &image);
    store("/Tffs0/InspRoot/Insp0007.ins", "seven", nullptr);
    // Number 0 also exists on the RAM disk, and that one must win: record 0 is expected to read
    // "working", not "flash zero".
    store("/Tffs0/InspRoot/Insp0000.ins", "flash zero", nullptr);
    store("/Tffs0/InspRoot/Insp0008.bak", "not an inspection", nullptr);
    store("/RamDisk0/Insp0000.ins", "working", nullptr);
    struct stat info {};
    ASSERT_EQ(ioStat("/Tffs0/InspRoot/Insp0007.ins", &info), 0);

    const std::string list = getInspectionInformation();
    EXPECT_EQ(record(list, 0).substr(0, 10), "working~N~");
    EXPECT_EQ(record(list, 5).substr(0, 7), "five~P~");
    // The whole record is compared, so the third field must equal the file size that ioStat
    // reports.
    EXPECT_EQ(record(list, 7), "seven~N~" + std::to_string(info.st_size) + "~");
    EXPECT_EQ(record(list, 8), "~~~");
    EXPECT_EQ(record(list, 999), "~~~");
}

TEST_F(InspSlotRowsTest, ReferenceImageLoadsAsTheCurrentFrameWithTheGivenSettings)
{
    const std::vector<unsigned char> image = bmpOf(64, 48);
    ioMkdir("/Tffs0/InspRoot");
    store("/Tffs0/InspRoot/Insp0003.ins", "three", &image);
    uint32_t before = 0;
    CamTask::Instance()->get_frame_number_no_sem(before);
    std::vector<int32_t> request = loadRequest(3);
    EXPECT_EQ(statusOf(sramLoadInspImage, 1117, arrayOf(VT_ARRAY_I4, request)), CommsMgr::kDone);
    uint32_t after = 0;
    CamTask::Instance()->get_frame_number_no_sem(after);
    EXPECT_EQ(after, before + 1);
    EXPECT_EQ(cam->ids(), (std::vector<uint32_t>{77, 61, 1117}));
    const std::vector<CMF_Command_VAR*> settings = kept(*cam, 1117);
    ASSERT_EQ(settings.size(), 1u);
    // Seven values were sent and six arrive, the inspection number having been taken off: index 0
    // holds 30 and index 5 holds 480.
    ASSERT_EQ(settings[0]->getParam1().count, 6);
    EXPECT_EQ(settings[0]->getParam1().value.i32s[0], 30);
    EXPECT_EQ(settings[0]->getParam1().value.i32s[5], 480);
}

TEST_F(InspSlotRowsTest, MissingEmptyOrUndecodableImagesAndBadRequestsAreReportedAsSuch)
{
    const std::vector<unsigned char> empty;
    const std::vector<unsigned char> notBmp = {'n', 'o', 't', ' ', 'b', 'm', 'p'};
    ioMkdir("/Tffs0/InspRoot");
    store("/Tffs0/InspRoot/Insp0004.ins", "no image", nullptr);
    store("/Tffs0/InspRoot/Insp0006.ins", "empty image", &empty);
    store("/Tffs0/InspRoot/Insp0009.ins", "broken image", &notBmp);
    struct Case {
        const char* name;
        int32_t inspection;
        int32_t status;
    };
    const Case cases[] = {
        {"no reference image", 4, CommsMgr::kFailed},
        {"an empty reference image loads nothing", 6, CommsMgr::kFailed},
        {"not a BMP", 9, CommsMgr::kFailed},
        {"no such inspection", 12, CommsMgr::kFailed},
        {"negative number, after the settings are posted", -1, CommsMgr::kFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> request = loadRequest(c.inspection);
        EXPECT_EQ(statusOf(sramLoadInspImage, 1117, arrayOf(VT_ARRAY_I4, request)), c.status);
    }
    // One settings command for each of the five cases, so the settings had been posted even where
    // the load then failed.
    EXPECT_EQ(kept(*cam, 1117).size(), std::size(cases));

    std::vector<int32_t> shortRequest = {3, 30, 5000, 0, 0, 640};
    EXPECT_EQ(statusOf(sramLoadInspImage, 1117, arrayOf(VT_ARRAY_I4, shortRequest)), CommsMgr::kWrongType);
    setInspectMode(INSPECT_MODE_INSPECT);
    // The commands are freed before clear makes the recorder forget them, and the emptied recorder
    // lets the check below see the refused request alone.
    freeRecorded(cam.get(), {77, 1117});
    cam->clear();
    std::vector<int32_t> request = loadRequest(4);
    // Inspection 4 has no image and gave kFailed when idle. Getting kRefused now, with nothing
    // posted, shows that the mode is checked before the settings go out.
    EXPECT_EQ(statusOf(sramLoadInspImage, 1117, arrayOf(VT_ARRAY_I4, request)), CommsMgr::kRefused);
    EXPECT_TRUE(cam->ids().empty());
    setInspectMode(INSPECT_MODE_IDLE);
}

}  // namespace lmsx::test::stored_inspection_list_test
