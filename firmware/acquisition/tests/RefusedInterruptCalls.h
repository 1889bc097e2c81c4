#pragma once
// Interrupt connections the kernel refuses. While a RefusedInterruptCalls
// lives, the calls it names answer ERROR and do nothing; every other call,
// and every call when none lives, is the kernel layer's. The executable's own
// intConnect, intEnable and sysClkConnect take the kernel layer's place for
// every caller in the process (the dynamic linker binds them first).
struct InterruptRefusals {
    bool connect = false;  // intConnect
    bool enable = false;   // intEnable
    bool clock = false;    // sysClkConnect
};

class RefusedInterruptCalls {
public:
    explicit RefusedInterruptCalls(InterruptRefusals refused);
    ~RefusedInterruptCalls();
    RefusedInterruptCalls(const RefusedInterruptCalls&) = delete;
    RefusedInterruptCalls& operator=(const RefusedInterruptCalls&) = delete;
};
