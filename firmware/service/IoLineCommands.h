#pragma once
// Manufacturing commands for the sensor's I/O lines: configuring the six
// configurable lines and the system lines, switching the input and output
// drivers, and reading or sampling the inputs. Each returns 0, or -1 after
// printing why it refused an argument.
#include <cstdint>

extern "C" {
// pin 1 to 6, pn 0 (NPN) or 1 (PNP), type 4 to 10.
int32_t SetIoLine(uint32_t pin, uint32_t pn, uint32_t type);
int32_t DisableInputPins();
int32_t EnableInputPins();
int32_t DisableOutputPins();
int32_t EnableOutputPins();
int32_t GetIoConfig();
// pin: the 0-based input id.
int32_t GetPinState(int32_t pin);
int32_t GetShortCircuitState();
int32_t GetTriggerInputState();
int32_t GetProdSelInputState();
int32_t GetInputState();
int32_t GetProdSelLines();
// type 0 (product select lines) or 1 (trigger input), pn 0 (NPN) or 1 (PNP);
// stored in the camera file when the hardware took it.
int32_t SetSystemLineConfig(uint32_t type, uint32_t pn);
int32_t GetSystemLineConfig(uint32_t type);
// line 0 remote teach, 1 product change, 2 trigger, 3 short circuit, 4 to 7
// product select 0 to 3, 8 spare; up to 1000000 samples in a tight loop.
int32_t SampleInputLine(uint32_t line, uint32_t numsamples);
// Up to 1000000 samples of the four product select lines.
int32_t GetProdSelLinesSampled(uint32_t numsamps);
// Adds the product select line states of count samples to the four counters
// (not cleared first). -1 when a counter is missing.
int32_t SampleProductSelectLines(uint32_t count, uint32_t* c0, uint32_t* c1, uint32_t* c2, uint32_t* c3);
}
