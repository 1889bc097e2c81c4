#include "ui/CRestorePg.h"

namespace flashlane {

void CRestorePg::ResetPage(bool rescan)
{
    m_TemporaryFiles.clear();
    ResetToDisconnected(rescan);
}

}  // namespace flashlane
