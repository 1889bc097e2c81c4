// The oldest platform's automatic video reload, through the FPGA driver.
#include "hal/CamHal.h"

#include "hal/CpApex.h"

namespace lmsx {

void CamHal::enableNtscAutoload() { m_cpApex->enableNtscAutoload(); }

void CamHal::disableNtscAutoload() { m_cpApex->disableNtscAutoload(); }

bool CamHal::getNtscAutoloadInhibit() { return m_cpApex->isNtscAutoloadInhibited(); }

}  // namespace lmsx
