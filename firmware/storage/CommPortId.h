#pragma once
// Identities of the seventeen comm ports. The camera file names them by these
// words too ("COM1", "IP1", ...).
#include <cstdint>

namespace lmsx {

enum TY_COMM_PORT_ID : int32_t {
    COM1 = 0,
    COM2 = 1,
    IP1 = 2,
    IP2 = 3,
    IP3 = 4,
    IP4 = 5,
    IP5 = 6,
    IP6 = 7,
    IP7 = 8,
    IP8 = 9,
    IP9 = 10,
    IP10 = 11,
    SIP1 = 12,
    SIP2 = 13,
    SIP3 = 14,
    SIP4 = 15,
    SIP5 = 16,
};

}  // namespace lmsx
