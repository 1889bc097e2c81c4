#include "ui/CBackupPg.h"

namespace flashlane {

void CBackupPg::ResetPage(bool rescan)
{
    m_TemporaryFiles.clear();
    ResetToDisconnected(rescan);
}

}  // namespace flashlane
