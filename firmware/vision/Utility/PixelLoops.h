#pragma once
// The marks of the whole-image loops live with the simulated hardware, the
// lowest layer whose loops carry them, so that one definition serves both.
#include "sensorhw/PixelLoops.h"
