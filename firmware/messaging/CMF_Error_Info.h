#pragma once
// CMF_Error_Info: an error report (type 117): error number, id and severity,
// and a message variant. Allocated on the heap without throwing.
#include <array>
#include <cstddef>
#include <cstdint>

#include "messaging/CMF_FieldMessage.h"

namespace lmsx {

class CMF_Error_Info final : public CMF_FieldListMessage<CMF_Error_Info> {
public:
    static constexpr uint32_t kType = 117;

    // Type 204, numbers 0, empty message.
    CMF_Error_Info();
    // The message is copied shallowly.
    CMF_Error_Info(int32_t errorNum, int32_t errorId, int32_t errorSeverity, const CMF_Variant& message);
    // Number, id and severity 0.
    explicit CMF_Error_Info(const CMF_Variant& message);
    // Frees the message's data when the owner flag is set.
    ~CMF_Error_Info() override;

    // Null when memory is short.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    int32_t getErrorNum() const { return m_errorNum; }
    int32_t getErrorId() const { return m_errorId; }
    int32_t getErrorSeverity() const { return m_errorSeverity; }
    CMF_Variant& getErrorMessage() { return m_errorMessage; }

private:
    friend class CMF_FieldListMessage<CMF_Error_Info>;
    std::array<CMF_PayloadField, 4> fields()
    {
        return {{&m_errorNum, &m_errorId, &m_errorSeverity, &m_errorMessage}};
    }

    int32_t m_errorNum = 0;
    int32_t m_errorId = 0;
    int32_t m_errorSeverity = 0;
    CMF_Variant m_errorMessage;
};

}  // namespace lmsx
