#pragma once
// The fieldbus task's loop: it owns both kits' sockets, feeds them every
// received packet, drives the EtherNet/IP kit's timers and runs the PLC data
// exchange once per cycle. Everything here runs on the fieldbus task.
#include <cstdint>

namespace lmsx {

class EthernetIP;

// The fieldbus object as the kits' hooks see it; set by eipsapp.
extern EthernetIP* pEthernetIP;

// The task body: initialises both kits (which open every socket), then runs
// PollingLoop for ever. Never returns.
void eipsapp();
// eipsapp's set-up alone: takes the object and the time base and
// initialises the EtherNet/IP kit, then the Modbus/TCP kit.
void fieldbusInit();
// One cycle: exchange the PLC data, serve every readable socket, then wait
// the poll delay when a connection is open. While nothing is open the cycle
// sleeps until a packet or a connection arrives.
void PollingLoop();
// 1 when an I/O connection or any TCP connection is open (listeners do not
// count); *delay receives the poll delay in ms: half the first I/O
// connection's packet interval when that lies within 5 to 500, else 10.
int ConnectionsOpen(int* delay);
// The poll delay for an I/O connection's packet interval (ms): half of it
// when that lies within 5 to 500, else 10.
int pollDelayForInterval(int rpiMs);
// One more than the largest socket held in either table; 1 when none.
int GetMaxFd();
// Milliseconds since the previous call; 0 at the first.
uint32_t local_get_ticks_passed();
// Where a fatal error of a kit leaves the fieldbus task: asleep for ever,
// a second at a time. The rest of the sensor goes on.
[[noreturn]] void fieldbusStopped();

// Receive steps, one per readable socket; `index` is the table entry.
void EipNewTcpConnect();
void EipUcmmPacketReceived();
void EipIoPacketReceived();
void EipTcpPacketReceived(int index);
void MbtcpNewTcpConnect();
void MbtcpPacketReceived(int index);

// Elapsed whole milliseconds between time-base stamps. The counts short of a
// millisecond are carried into the next call, so that the sum of the
// answers follows the time base without drift.
class TickMeter {
public:
    explicit TickMeter(uint32_t countsPerMs) : m_countsPerMs(countsPerMs != 0 ? countsPerMs : 1) {}
    uint32_t passed(uint32_t stamp);

private:
    uint32_t m_countsPerMs;
    bool m_started = false;
    uint32_t m_last = 0;
};

}  // namespace lmsx
