// The board object's mutex, shared by every board class.
#include "hal/PPC405GPIO.h"

namespace lmsx {

SEM_ID PPC405GPIO::m_sync_ppc405gpio = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);

}  // namespace lmsx
