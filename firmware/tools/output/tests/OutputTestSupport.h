#pragma once
// Shared pieces of the result-output tests: a buffer's bytes as a string,
// and the camera file's converter set for the life of a scope (items and
// buffers copy it when they are constructed).
#include <string>

#include "messaging/RwcConverter.h"
#include "storage/LMSXFileIO.h"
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

}  // namespace output_test
}  // namespace lmsx
