// The barcode kit's stub entry point as a product without the kit carries it.
#include "barcode/BarcodeKit.h"

int Connect_DM_Decoder(int, int)
{
    return 0;
}
