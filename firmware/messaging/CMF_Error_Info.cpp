// Error reports: number, id, severity, message.
#include "messaging/CMF_Error_Info.h"

#include <new>

namespace lmsx {

CMF_Error_Info::CMF_Error_Info() = default;

CMF_Error_Info::CMF_Error_Info(int32_t errorNum, int32_t errorId, int32_t errorSeverity, const CMF_Variant& message)
    : CMF_FieldListMessage(kType), m_errorNum(errorNum), m_errorId(errorId), m_errorSeverity(errorSeverity),
      m_errorMessage(message)
{
}

CMF_Error_Info::CMF_Error_Info(const CMF_Variant& message) : CMF_Error_Info(0, 0, 0, message) {}

// The release happens here and not in a base destructor, because by then m_errorMessage would
// already be destroyed.
CMF_Error_Info::~CMF_Error_Info() { releaseFields(fields()); }

// Being noexcept, a null result makes the new expression skip the constructor and yield null, so
// callers must test the pointer.
void* CMF_Error_Info::operator new(size_t size) noexcept { return ::operator new(size, std::nothrow); }

void CMF_Error_Info::operator delete(void* block) noexcept { ::operator delete(block); }

}  // namespace lmsx
