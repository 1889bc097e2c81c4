#pragma once
// PPP on the first serial port, when the boot line's "other" field asks for
// it with "console=0" or "console=2".

namespace lmsx {

// speed: 0 for 115200 baud, 1 for 57600, any other value is the speed itself.
// The simulated board has no PPP driver: a boot line that asks for the link
// gets a console line saying so, and the command port stays on the network.
void ppp_start(int speed);

// Whether the boot line text asks for PPP (false when it does not parse).
bool pppRequested(const char* bootLine);

}  // namespace lmsx
