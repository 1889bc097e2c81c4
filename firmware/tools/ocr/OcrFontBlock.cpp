#include "tools/ocr/OcrFontBlock.h"

#include <cstdlib>
#include <cstring>

#include "messaging/ByteOrder.h"
#include "storage/InspContainer.h"
#include "tools/ocr/VessaOcr.h"
#include "vxworks/console.h"

namespace lmsx::OcrFontBlock {

Status check(const unsigned char* block, size_t size)
{
    if (size > MAX_SIZE) {
        return Status::TooLarge;
    }
    if (block == nullptr || size < 8) {
        return Status::CountMismatch;
    }
    if (loadBE32(block) > CURRENT_VERSION) {
        return Status::TooNew;
    }
    if (loadBE32(block + 4) != size - 8) {
        return Status::CountMismatch;
    }
    return Status::Ok;
}

Status load(const unsigned char* block, size_t size, VessaOcr& engine)
{
    engine.DeleteOcrList();
    const Status status = check(block, size);
    if (status == Status::Ok) {
        engine.UnpackFont(block + 4, size - 4);
        engine.GetFontSize();
    }
    return status;
}

Status load(InspectionContainer& container, const char* name, const char* containerPath, VessaOcr& engine)
{
    engine.DeleteOcrList();
    // The inflated size: a gzip member's stored size says nothing about its data.
    const int32_t size = container.GetDataBlockSize(name);
    if (size < 0) {
        conPrintf("OcrTool::LoadFontLibrary() - ERROR loading font library %s from inspection file  %s \n", name,
                    containerPath);
        return Status::NotFound;
    }
    if (static_cast<size_t>(size) > MAX_SIZE) {
        conPrintf("OcrTool::LoadFontLibrary() - ERROR Invalid font library size:%d \n", size);
        return Status::TooLarge;
    }
    std::vector<unsigned char> block(static_cast<size_t>(size));
    int32_t delivered = 0;
    bool truncated = false;
    if (!container.ReadDataBlock(name, block.data(), size, &delivered, &truncated) || delivered != size ||
        truncated) {
        return Status::ReadFailed;
    }
    const Status status = check(block.data(), block.size());
    if (status == Status::TooNew) {
        conPrintf("OcrTool::LoadFontLibrary() - ERROR Font library is too new for this firmware.  To ensure "
                    "correct behavior, please upgrade the firmware.\n");
    } else if (status == Status::CountMismatch) {
        conPrintf("OcrTool::LoadFontLibrary() - ERROR Font library size (%d) does not match stored library size "
                    "(%d) \n",
                    size, size >= 8 ? static_cast<int>(loadBE32(block.data() + 4)) : -1);
    }
    if (status != Status::Ok) {
        return status;
    }
    return load(block.data(), block.size(), engine);
}

std::vector<unsigned char> make(VessaOcr& engine)
{
    unsigned char* packed = engine.PackFont();
    if (packed == nullptr) {
        return {};
    }
    const size_t count = loadBE32(packed);
    std::vector<unsigned char> block(count + 8);
    storeBE32(block.data(), CURRENT_VERSION);
    std::memcpy(block.data() + 4, packed, count + 4);
    std::free(packed);
    return block;
}

}  // namespace lmsx::OcrFontBlock
