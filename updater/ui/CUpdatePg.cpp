#include "ui/CUpdatePg.h"

namespace flashlane {

void CUpdatePg::ResetPage(bool rescan)
{
    m_TemporaryFiles.clear();
    ResetToDisconnected(rescan);
}

}  // namespace flashlane
