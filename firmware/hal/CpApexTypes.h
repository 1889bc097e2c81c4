#pragma once
// Values and records that the FPGA controller driver's callers pass to it.
#include <cstdint>

namespace lmsx {

// An I/O pin of the sensor, 0 to 5.
using pinId = int32_t;

// The product-change select polarity.
enum TY_PRODUCT_CHANGE_POLARITY : int32_t {
    PRODUCT_CHANGE_POSITIVE = 0,
    PRODUCT_CHANGE_NEGATIVE = 1,
};

// Capture command codes of control_1 bits 0-2.
enum TY_CAPTURE_IMAGE : uint32_t {
    CAPTURE_FAKE = 3,
    CAPTURE_IMAGE = 5,
};

// Zoom exponent n >= 0 of the NTSC output: the window is magnified 2^n times.
using TY_NTSC_ZOOM = int32_t;

// An image-processing engine operation code, with any high control bits the
// facade adds (0x200, 0x400, 0x800).
using TY_IMAGE_PROCESSING = uint32_t;

// The imager identification: on R8 the 3-bit identifier the FPGA reports.
struct ImagerIDinFpga {
    uint32_t id;
};

// One engine operation as a record, loaded by ldImageProcessingParams.
struct ImageProcessingParams {
    uint32_t operation;
    uint32_t sourceA;
    uint32_t unused;
    uint32_t sourceB;
    uint32_t lengthB;
    uint32_t rotationDx;
    uint32_t rotationDy;
    uint32_t thresholdHigh;    // streak threshold, bits 8-15 of the thresholds
    uint32_t thresholdLow;     // reject threshold, bits 0-7
    uint32_t thresholdEnable;  // nonzero: bit 16
};

}  // namespace lmsx
