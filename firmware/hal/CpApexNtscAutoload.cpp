// The oldest platform's FPGA: automatic reload of the video output.
#include "hal/CpApex.h"

namespace lmsx {

namespace {

constexpr uint32_t kNtscAutoload = 1u << 0;           // control_2
constexpr uint32_t kNtscAutoloadInhibited = 1u << 0;  // status_2

}  // namespace

void CpApex::enableNtscAutoload() { changeBits(control_2, kNtscAutoload, 0); }

void CpApex::disableNtscAutoload() { changeBits(control_2, 0, kNtscAutoload); }

bool CpApex::isNtscAutoloadInhibited() { return (status_2.Read() & kNtscAutoloadInhibited) != 0; }

}  // namespace lmsx
