#pragma once
// Shared pieces of the result-output tests: a buffer's bytes as a string,
// the camera file's converter set for the life of a scope (items and
// buffers copy it when they are constructed), and the tool image pool
// dropped after a test that makes tools.
#include <gtest/gtest.h>

#include <string>

#include "messaging/RwcConverter.h"
#include "storage/LMSXFileIO.h"
#include "tools/inspection/ToolImagePool.h"
#include "tools/output/CommToolBuffer.h"

namespace lmsx {
namespace output_test {

// The bytes used, as the receiver gets them.
inline std::string bufferBytes(const CommToolBuffer& buffer)
{
    if (buffer.get_buffer_head_ptr() == nullptr) {
        return std::string();
    }
    return std::string(buffer.get_buffer_head_ptr(), static_cast<size_t>(buffer.GetNumBytesInBuffer()));
}

class CameraConverterScope {
public:
    explicit CameraConverterScope(const RwcConverter& converter)
        : previous_(LMSXFileIO::Instance()->GetRwcConverter())
    {
        LMSXFileIO::Instance()->SetRwcConverter(converter, false);
    }
    ~CameraConverterScope() { LMSXFileIO::Instance()->SetRwcConverter(previous_, false); }
    CameraConverterScope(const CameraConverterScope&) = delete;
    CameraConverterScope& operator=(const CameraConverterScope&) = delete;

private:
    RwcConverter previous_;
};

// For tests that make a tool whose constructor makes the tool image pool:
// without a camera that pool has no memory, and a later test would get it
// instead of one of its own size.
class ToolPoolTest : public testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(ToolImagePool::deletePool()); }
};

}  // namespace output_test
}  // namespace lmsx
