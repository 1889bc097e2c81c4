#pragma once
// The PC's network, calibration and capability messages: the sensor's own
// address in the boot line (used from the next boot), the real-world
// calibration and unit converter (kept in the camera file), and facts the PC
// needs to set up inspections. Handlers of the dispatcher's task; each
// answers under the request's id. A setter with another tag or too few
// elements answers status 1 and changes nothing; one whose value the sensor
// rejects or cannot store answers status 2.
#include <cstdint>

#include "pclink/PcRowSupport.h"

namespace lmsx {
class ProductID;
}

namespace lmsx::pclink {

// Elements of the calibration record of 1349 and 1350.
constexpr int kRwcRecordElements = 15;

// 1167: 0x2013 address, mask (first dotted part in the top byte).
void set_camera_bootline_ip_address(CommsMgr& comms);
// 1168: 0x2013 address and mask stored in NVRAM, then those booted with;
// status 2 (and zeros for what was not read) when the boot line does not parse.
void get_camera_bootline_ip_address(CommsMgr& comms);
void set_rwc(CommsMgr& comms);             // 1350: 0x2013 calibration record
void get_rwc(CommsMgr& comms);             // 1349: 0x2013 calibration record
void set_unit_converter(CommsMgr& comms);  // 1231: 0x2004 unit id, pixel count, unit count
void get_unit_converter(CommsMgr& comms);  // 1232: 0x2004 as above
void get_abilities_flag(CommsMgr& comms);  // 1233: tag 18, always 1
void GetImageFormat(CommsMgr& comms);      // 1286: 0x2003 pattern, Bayer start colour, six zeros
void isHeadLowSpeed(CommsMgr& comms);      // 1305: tag 16
void getBeadToolLimits(CommsMgr& comms);   // 1324: 0x2003 four limits
// 1295: tag 19, the free bytes of the flash volume less what the product
// keeps in reserve beyond its files; status 2 (and 0 free bytes when the
// volume cannot be read) when the volume or an entry cannot be read.
void getUsableFlashBytesFree(CommsMgr& comms);

// The sum behind 1295: free bytes less the part of the product's reserve that
// its files (each rounded up to 2048 bytes) do not take yet; never below 0.
int64_t usableFlashBytes(const ProductID& product, int64_t freeBytes, int64_t fileBytesRounded);

}  // namespace lmsx::pclink
