#pragma once
// PPP on the first serial port, when the boot line's "other" field asks for
// it with "console=0" or "console=2".

namespace lmsx {

constexpr const char* kPppDevice = "/tyCo/0";
constexpr const char* kPppOptionsFile = "/Tffs0/ppp_opt.ini";
// The link's own fixed addresses: the sensor's end and the PC's.
constexpr const char* kPppLocalAddress = "192.168.100.1";
constexpr const char* kPppPeerAddress = "192.168.100.2";

// speed: 0 for 115200 baud, 1 for 57600, any other value is the speed itself.
// When the boot line asks for it, restarts PPP unit 0 on the first serial
// port (pppInit says on the console when PPP is unavailable); the command
// port stays on the network as well.
void ppp_start(int speed);

// Whether the boot line text asks for PPP (false when it does not parse).
bool pppRequested(const char* bootLine);

}  // namespace lmsx
