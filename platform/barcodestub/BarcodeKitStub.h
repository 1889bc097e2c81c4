#pragma once
// The stub set's entry points beyond the kit's header (barcode/BarcodeKit.h):
// the kit's second connection of its linear decoder, which products without
// the kit carry as stand-ins like the rest. The firmware reaches the linear
// decoder through its own glue, never through these.

// Prints the stub line; 0.
int Connect_L_Decoder_LX8(int width, int height);
// Prints the stub line.
void Disconnect_L_Decoder_LX8();
