#!/usr/bin/python3
"""Our VXI-11 server against a client we did not write: Debian's python3-pyvisa-py.

Run by netbench.sh in the host's namespace. Over VXI-11 (TCPIP::ADDRESS::INSTR, ADDRESS from
VORN_NETBENCH_VXI11_ONLY, its port from the instrument's rpcbind) it asks *IDN?, which must be
the bench's identity for that instrument (VORN_NETBENCH_EXPECT), and reads the screen, which
must be a definite-length block of a BMP, byte for byte the one the raw SCPI port
VORN_NETBENCH_RAW sends. Exits 0 when all of that holds, 1 when not, 77 without pyvisa-py.
"""

import os
import socket
import sys

try:
    import pyvisa
    import pyvisa_py
except ImportError:
    print("SKIP: no python3-pyvisa-py for /usr/bin/python3")
    sys.exit(77)

SCREEN_BYTES = 6_220_854
TIMEOUT_S = 30
SCREEN_QUERY = ":display:data?"


def fail(why):
    print(f"pyvisa_check: FAIL: {why}")
    sys.exit(1)


def bench(name):
    value = os.environ.get(name)
    if not value:
        fail(f"{name} is not set: run inside netbench.sh's default layout")
    return value


def expected_identity(address):
    with open(bench("VORN_NETBENCH_EXPECT"), encoding="utf-8") as lines:
        for line in lines:
            fields = line.rstrip("\n").split(" ", 4)
            if fields[0] == address:
                return fields[4]
    fail(f"{address} is not in the expect file")


def block_length(message):
    """The whole length of the block (with its LF) that message begins, once its header is in; else None."""
    if len(message) < 2:
        return None
    if message[:1] != b"#" or not message[1:2].isdigit() or message[1:2] == b"0":
        fail(f"no definite-length block: {bytes(message[:16])!r}")
    digits = int(message[1:2])
    if len(message) < 2 + digits:
        return None
    return 2 + digits + int(message[2:2 + digits]) + 1


def block_data(message, where):
    total = block_length(message)
    if total is None or len(message) != total or message[-1:] != b"\n":
        fail(f"{where}: {len(message)} bytes are not one block and its LF")
    data = bytes(message[2 + int(message[1:2]):-1])
    if len(data) != SCREEN_BYTES or not data.startswith(b"BM"):
        fail(f"{where}: a block of {len(data)} bytes starting {data[:2]!r}, not a BMP of {SCREEN_BYTES}")
    return data


def raw_screen(address, port):
    with socket.create_connection((address, port), timeout=TIMEOUT_S) as s:
        s.sendall(SCREEN_QUERY.encode() + b"\n")
        message = bytearray()
        while (total := block_length(message)) is None or len(message) < total:
            chunk = s.recv(1 << 20)
            if not chunk:
                fail(f"{address}:{port} ended the stream after {len(message)} bytes")
            message += chunk
    return block_data(message, f"{address}:{port}")


def vxi11_screen(instrument):
    instrument.read_termination = None  # block data holds LF bytes
    instrument.write(SCREEN_QUERY)
    message = bytearray()
    for _ in range(64):  # each read ends at the reply's END, so one should do
        message += instrument.read_raw()
        if (total := block_length(message)) is not None and len(message) >= total:
            break
    return block_data(message, "over VXI-11")


def main():
    address = bench("VORN_NETBENCH_VXI11_ONLY")
    raw_address, raw_port = bench("VORN_NETBENCH_RAW").rsplit(":", 1)
    want = expected_identity(address)
    resource = f"TCPIP::{address}::INSTR"
    try:
        manager = pyvisa.ResourceManager("@py")
        instrument = manager.open_resource(resource, open_timeout=TIMEOUT_S * 1000)
        instrument.timeout = TIMEOUT_S * 1000
        instrument.chunk_size = 1 << 20
        instrument.write_termination = "\n"
        instrument.read_termination = "\n"
        identity = instrument.query("*IDN?")
        if identity != want:
            fail(f"{resource} answered *IDN? with {identity!r}, not {want!r}")
        screen = vxi11_screen(instrument)
        instrument.close()
        manager.close()
    except (pyvisa.Error, OSError) as e:
        fail(f"{resource}: {e}")
    try:
        raw = raw_screen(raw_address, int(raw_port))
    except OSError as e:
        fail(f"{raw_address}:{raw_port}: {e}")
    if screen != raw:
        at = next(i for i, (a, b) in enumerate(zip(screen, raw)) if a != b)
        fail(f"the screens differ from byte {at} on")
    print(f"pyvisa_check: PASS: pyvisa {pyvisa.__version__} (pyvisa-py {pyvisa_py.__version__}) over {resource}:"
          f" *IDN? {identity!r}, a screen of {len(screen)} bytes, the same as {raw_address}:{raw_port}'s")


main()
