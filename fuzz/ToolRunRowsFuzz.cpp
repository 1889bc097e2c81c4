// The one-shot tool runs through their rows, as the PC link's dispatcher
// runs them on a frame from the command port: the input's first byte picks
// the run's id, the rest is the frame's payload (a variant, as the PC
// marshals it). The runs use the engine on a grey scene with a bright bar.
// Every request is answered exactly once, with a status of the frame's four.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../bench/BenchCamera.h"
#include "FuzzHarness.h"
#include "acquisition/CamTask.h"
#include "inspection/InspMgrTask.h"
#include "messaging/ByteOrder.h"
#include "messaging/CMF_Command_VAR.h"
#include "messaging/CMF_Reply_VAR.h"
#include "pclink/CcpSvr.h"
#include "pclink/CommsMgr.h"
#include "tools/inspection/tests/GreyImageSource.h"
#include "vxworks/console.h"

using namespace lmsx;

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
// The ids of the one-shot runs; ids without a row yet are answered as unknown.
constexpr uint32_t kRunIds[] = {1130, 1301, 1131, 1302, 1121, 1133, 1132, 1134, 1152,
                                1220, 1230, 1234, 1290, 1309, 1324, 1308, 1348};

// Stands in for the command port server: counts the answers.
class ReplyCounter : public BaseTask {
public:
    ReplyCounter() { registerTask(TASK_CCPSVR); }
    void Reply(CMF_Reply_VAR* reply) override
    {
        ++replies;
        status = reply->getResult();
    }
    int replies = 0;
    int32_t status = -1;
};

// The scene, the engine, an idle manager, a camera that snaps on request,
// and the dispatcher (not started: the harness hands it each request).
struct Rig {
    Rig()
    {
        fuzz::dataRoot();
        CamHal* hal = bench::bringUpEngineCamera();
        for (int y = 0; y < kHeight; ++y) {
            std::memset(images.gray.pixels + y * kWidth + 250, 200, 100);
        }
        ActiveImageSource::setCurrent(&images);
        if (hal != nullptr) {
            hal->putImageDirectly(images.gray.pixels, kWidth, kHeight, false);
        }
        InspMgrTask::Instance();
        CamTask::Instance()->set_snap_mode(SNAP_ON_REQUEST);
        comms = std::make_unique<CommsMgr>();
    }

    ConsoleCapture quiet;  // the runs' diagnostics
    inspection_test_support::GreyImageSource images{kWidth, kHeight, 40};
    ReplyCounter server;
    std::unique_ptr<CommsMgr> comms;
};

Rig& rig()
{
    static Rig made;
    return made;
}

std::string frameOf(uint32_t id, const std::string& payload)
{
    std::string frame(8, '\0');
    storeBE32(reinterpret_cast<uint8_t*>(frame.data()), id);
    storeBE32(reinterpret_cast<uint8_t*>(frame.data()) + 4, static_cast<uint32_t>(payload.size()));
    return frame + payload;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size - 1 > CcpSvr::kMaxPayload) {
        return 0;
    }
    Rig& made = rig();
    const uint32_t id = kRunIds[data[0] % (sizeof kRunIds / sizeof kRunIds[0])];
    const std::string frame = frameOf(id, fuzz::bytesOf(data + 1, size - 1));
    auto bytes = std::make_unique<uint8_t[]>(frame.size());
    std::memcpy(bytes.get(), frame.data(), frame.size());
    PcRequest* request = CcpSvr::requestFromFrame(bytes.get(), static_cast<uint32_t>(frame.size()), 1);
    fuzz::check(request != nullptr, "a frame always gives a request");
    made.server.replies = 0;
    made.comms->handle(request);
    fuzz::check(made.server.replies == 1, "a run answers once");
    fuzz::check(made.server.status >= CommsMgr::kDone && made.server.status <= CommsMgr::kRefused,
                "the status is one the frame knows");
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    // The id's index, then the request's variant as the PC marshals it.
    auto add = [&](const std::string& name, uint32_t id, CMF_Variant value) {
        uint8_t index = 0;
        while (kRunIds[index] != id) {
            ++index;
        }
        CMF_Command_VAR command(id, value);
        const std::unique_ptr<uint8_t[]> marshalled(command.toNet());
        std::string seed(1, static_cast<char>(index));
        seed.append(reinterpret_cast<const char*>(marshalled.get()) + 8, command.getMarshalSize() - 8);
        seeds.add(name, seed);
    };
    auto words16 = [](std::vector<uint16_t>& elements) {
        CMF_Variant value;
        value.tag = VT_ARRAY_UI2;
        value.count = static_cast<int32_t>(elements.size());
        value.value.u16s = elements.data();
        return value;
    };
    // Across the bar: start, end, width, sample rate, detection type and value, filter, then the tool's own.
    std::vector<uint16_t> edgeLine = {100, 240, 500, 240, 5, 1, 0, 20, 0, 0, 1};
    std::vector<uint16_t> objectLine = {100, 240, 500, 240, 5, 1, 0, 20, 0, 0, 1, 200, 0};
    std::vector<uint16_t> locateLine = {100, 240, 500, 240, 5, 1, 0, 20, 0, 0, 300, 240};
    std::vector<uint16_t> cut = {100, 240, 500};
    add("edge-on-a-line", 1130, words16(edgeLine));
    add("object-on-a-line", 1131, words16(objectLine));
    add("locate-on-a-line", 1121, words16(locateLine));
    add("edge-request-cut-short", 1130, words16(cut));
    uint32_t arc[] = {0, 1, 0, 20, 0, 0, 1, 1, 0x43A00000u, 0x43700000u, 0x42C80000u, 0x42C80000u, 0, 0xC3340000u,
                      0x43340000u};
    CMF_Variant arcValue;
    arcValue.tag = VT_ARRAY_UI4;
    arcValue.count = 15;
    arcValue.value.u32s = arc;
    add("edge-on-an-arc", 1301, arcValue);
    // A rectangle of the byte-form region list for the average grey run.
    std::vector<uint8_t> grey = {1, 0, 1, 0, 0, 200, 0, 100, 0, 100, 0, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    CMF_Variant greyValue;
    greyValue.tag = VT_ARRAY_UI1;
    greyValue.count = static_cast<int32_t>(grey.size());
    greyValue.value.bytes = grey.data();
    add("average-grey-rectangle", 1132, greyValue);
    add("measure-without-points", 1134, CMF_Variant::ofI32(3));
    add("bead-limits", 1324, CMF_Variant{});
}
