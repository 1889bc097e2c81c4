// The barcode kit's entry point as the kit's module defines it: it connects.
#include "barcode/BarcodeKit.h"

int Connect_DM_Decoder(int, int)
{
    return 1;
}
