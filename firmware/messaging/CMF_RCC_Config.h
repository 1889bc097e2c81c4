#pragma once
// CMF_RCC_Config: the configuration of a remote command channel (type 25):
// event, channel id, enabled flag, connection id, protocol name, protocol
// type, the four delimiters and six spare variants (always empty here, still
// marshalled and read). Allocated on the heap.
#include <array>
#include <cstdint>

#include "messaging/CMF_FieldMessage.h"

namespace lmsx {

class CMF_RCC_Config final : public CMF_FieldListMessage<CMF_RCC_Config> {
public:
    static constexpr uint32_t kType = 25;
    static constexpr int kSpareVariants = 6;

    // Type 204, numbers 0, empty variants.
    CMF_RCC_Config();
    // Variants are copied shallowly.
    CMF_RCC_Config(uint32_t event, uint32_t rccId, uint32_t rccEnabled, uint32_t rccConnectionId,
                   const CMF_Variant& protocolName, uint32_t rccProtocolType, const CMF_Variant& startFrameDelim,
                   const CMF_Variant& stopFrameDelim, const CMF_Variant& inputFieldDelim,
                   const CMF_Variant& outputFieldDelim);
    // Frees the data of all eleven variants when the owner flag is set.
    ~CMF_RCC_Config() override;

    uint32_t getEvent() const { return m_event; }
    uint32_t getRccId() const { return m_rccId; }
    uint32_t getRccEnabled() const { return m_rccEnabled; }
    uint32_t getRccConnectionId() const { return m_rccConnectionId; }
    CMF_Variant& getProtocolName() { return m_protocolName; }
    uint32_t getRccProtocolType() const { return m_rccProtocolType; }
    CMF_Variant& getStartFrameDelim() { return m_startFrameDelim; }
    CMF_Variant& getStopFrameDelim() { return m_stopFrameDelim; }
    CMF_Variant& getInputFieldDelim() { return m_inputFieldDelim; }
    CMF_Variant& getOutputFieldDelim() { return m_outputFieldDelim; }

private:
    friend class CMF_FieldListMessage<CMF_RCC_Config>;
    std::array<CMF_PayloadField, 16> fields()
    {
        return {{&m_event, &m_rccId, &m_rccEnabled, &m_rccConnectionId, &m_protocolName, &m_rccProtocolType,
                 &m_startFrameDelim, &m_stopFrameDelim, &m_inputFieldDelim, &m_outputFieldDelim, &m_spare[0],
                 &m_spare[1], &m_spare[2], &m_spare[3], &m_spare[4], &m_spare[5]}};
    }

    uint32_t m_event = 0;
    uint32_t m_rccId = 0;
    uint32_t m_rccEnabled = 0;
    uint32_t m_rccConnectionId = 0;
    CMF_Variant m_protocolName;
    uint32_t m_rccProtocolType = 0;
    CMF_Variant m_startFrameDelim;
    CMF_Variant m_stopFrameDelim;
    CMF_Variant m_inputFieldDelim;
    CMF_Variant m_outputFieldDelim;
    CMF_Variant m_spare[kSpareVariants];
};

}  // namespace lmsx
