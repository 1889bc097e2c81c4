// Which boot-ROM area this build of the update service serves: compiled once
// into Flashserve and once, with LMSX_OLDEST_BOOT_ROM_AREA, into Flashserve7.
#include "updatesvc/BootRomArea.h"

const BootRomArea& servedBootRomArea()
{
#ifdef LMSX_OLDEST_BOOT_ROM_AREA
    return kOldestBoardsBootRom;
#else
    return kCurrentBoardsBootRom;
#endif
}
