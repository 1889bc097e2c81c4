#pragma once
// The oldest platform's linear decoder kit (the TL_Options class), reached
// without its header: its plain functions share names with the current
// kit's, so the two headers never meet in one source. Both kits take the
// same option record; the older kit's results are read in the current kit's
// layout.
#include "barcode/TL_OptMode.h"

namespace lmsx::olderkit {

// The kit's connection for a field of view; 0 when it gave no decoder.
int connect(int width, int height);
void disconnect();
// A TL_Options object over a copy of the option record.
void* createOptions(const TL_OptMode& mode);
void deleteOptions(void* options);
int decode(void* options, int height, int width, unsigned char** rows);
const void* imageInfo(void* options);
const void* info(void* options, int i);

}  // namespace lmsx::olderkit
