// Remote-command-channel configurations.
#include "messaging/CMF_RCC_Config.h"

namespace lmsx {

// Sets up a remote-command-channel configuration, empty or from given values, and passes its field
// list to releaseFields on destruction. The spare variants are no constructor arguments and start
// out empty.
CMF_RCC_Config::CMF_RCC_Config() = default;

CMF_RCC_Config::CMF_RCC_Config(uint32_t event, uint32_t rccId, uint32_t rccEnabled, uint32_t rccConnectionId,
                               const CMF_Variant& protocolName, uint32_t rccProtocolType,
                               const CMF_Variant& startFrameDelim, const CMF_Variant& stopFrameDelim,
                               const CMF_Variant& inputFieldDelim, const CMF_Variant& outputFieldDelim)
    : CMF_FieldListMessage(kType), m_event(event), m_rccId(rccId), m_rccEnabled(rccEnabled),
      m_rccConnectionId(rccConnectionId), m_protocolName(protocolName), m_rccProtocolType(rccProtocolType),
      m_startFrameDelim(startFrameDelim), m_stopFrameDelim(stopFrameDelim), m_inputFieldDelim(inputFieldDelim),
      m_outputFieldDelim(outputFieldDelim)
{
}

// Done here and not in a base destructor, because the listed fields are members of this class and
// are gone once this destructor has finished.
CMF_RCC_Config::~CMF_RCC_Config() { releaseFields(fields()); }

}  // namespace lmsx
