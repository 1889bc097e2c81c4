#include "pclink/BitMap_Xfer.h"

namespace lmsx {

BitMap_Xfer* BitMap_Xfer::Instance()
{
    static BitMap_Xfer* instance = new BitMap_Xfer();
    return instance;
}

}  // namespace lmsx
