"""A PLC of the fieldbus tests: pymodbus against a running sensor.

usage: modbus_peer.py <host> <port> <scenario>

Scenarios:
  limits     the register map's bounds: exception 2 past them
  bits       discrete inputs are the bits of input registers 1 and 2
  status     read exception status counts up by one, wrapping at 255
  odd-coil   a single-coil write of another value than 0xFF00/0 is
             answered as sent and changes nothing
  trigger    coil 1 set and cleared by the PLC runs an inspection: the
             frame and result counts in the input registers go up
Exits 0 when every check holds; prints what failed otherwise.
"""
import struct
import sys
import time

from pymodbus.bit_write_message import WriteSingleCoilRequest
from pymodbus.client import ModbusTcpClient
from pymodbus.other_message import ReadExceptionStatusRequest

UNIT = 1
PATIENCE = 30.0  # seconds for what must come; only a fault takes this long
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def exception_code(response):
    return getattr(response, "exception_code", None) if response.isError() else None


def scenario_limits(client):
    ok = client.read_input_registers(954, 6, slave=UNIT)
    check(not ok.isError() and len(ok.registers) == 6, "input registers 955-960: %r" % ok)
    check(exception_code(client.read_input_registers(955, 6, slave=UNIT)) == 2,
          "input registers 956-961 not refused with exception 2")
    check(not client.write_register(999, 7, slave=UNIT).isError(), "holding register 1000 not written")
    held = client.read_holding_registers(999, 1, slave=UNIT)
    check(not held.isError() and held.registers == [7], "holding register 1000 reads %r" % held)
    check(exception_code(client.write_register(1000, 7, slave=UNIT)) == 2,
          "holding register 1001 not refused with exception 2")
    check(exception_code(client.read_coils(0, 17, slave=UNIT)) == 2, "coil 17 not refused")
    check(exception_code(client.read_discrete_inputs(0, 33, slave=UNIT)) == 2, "discrete input 33 not refused")


def scenario_bits(client):
    # The status word moves while the sensor runs: take a pair read twice alike.
    for _ in range(50):
        before = client.read_input_registers(0, 2, slave=UNIT).registers
        bits = client.read_discrete_inputs(0, 32, slave=UNIT).bits[:32]
        after = client.read_input_registers(0, 2, slave=UNIT).registers
        if before == after:
            break
    words = before
    expected = [bool((words[n // 16] >> (n % 16)) & 1) for n in range(32)]
    check(bits == expected, "discrete inputs %r, registers %r" % (bits, words))


def scenario_status(client):
    first = client.execute(ReadExceptionStatusRequest(unit=UNIT)).status
    for step in range(1, 258):
        status = client.execute(ReadExceptionStatusRequest(unit=UNIT)).status
        if status != (first + step) % 256:
            check(False, "exception status %d after %d, step %d" % (status, first, step))
            return


class OddCoilRequest(WriteSingleCoilRequest):
    """A single-coil write carrying a value other than on or off."""

    def encode(self):
        return struct.pack(">HH", self.address, 0x1234)


def scenario_odd_coil(client):
    coil = 5  # no control bit: nothing acts on it
    check(not client.write_coil(coil, True, slave=UNIT).isError(), "coil 6 not set")
    answer = client.execute(OddCoilRequest(coil, True, unit=UNIT))
    check(not answer.isError(), "odd coil value answered %r" % answer)
    check(client.read_coils(coil, 1, slave=UNIT).bits[0], "odd coil value changed coil 6")
    client.write_coil(coil, False, slave=UNIT)
    check(not client.read_coils(coil, 1, slave=UNIT).bits[0], "coil 6 not cleared")


def counts(client):
    words = client.read_input_registers(0, 14, slave=UNIT).registers
    # The default 32-bit format: low-order word first.
    frame = words[5] << 16 | words[4]
    total = words[13] << 16 | words[12]
    return frame, total


def scenario_trigger(client):
    frame, total = counts(client)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        client.write_coil(0, True, slave=UNIT)
        time.sleep(0.3)
        client.write_coil(0, False, slave=UNIT)
        time.sleep(0.7)
        now_frame, now_total = counts(client)
        if now_frame > frame and now_total > total:
            # The acknowledgement follows the cleared bit once the sensor's loop comes round.
            cleared_by = time.monotonic() + PATIENCE
            while client.read_discrete_inputs(16, 1, slave=UNIT).bits[0] and time.monotonic() < cleared_by:
                time.sleep(0.1)
            acknowledged = client.read_discrete_inputs(16, 1, slave=UNIT).bits[0]
            check(not acknowledged, "trigger still acknowledged %.0f s after the PLC cleared it" % PATIENCE)
            return
    check(False, "no inspection counted after PLC triggers: frame %d, total %d" % counts(client))


def main(argv):
    if len(argv) != 4:
        print(__doc__)
        return 2
    host, port, name = argv[1], int(argv[2]), argv[3].replace("-", "_")
    scenario = globals().get("scenario_" + name)
    if scenario is None:
        print("no scenario " + argv[3])
        return 2
    client = ModbusTcpClient(host, port=port, timeout=PATIENCE)
    if not client.connect():
        print("no connection to %s:%d" % (host, port))
        return 1
    try:
        scenario(client)
    finally:
        client.close()
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
