#!/usr/bin/python3
"""pyvisa-py's USBTMC reading of the same screen, timed in process as usb_bench times ours.

usbtmc_pyvisa.py RESOURCE [ROUNDS]: opens the resource once, then reads the 6,220,854-byte
screen block ROUNDS times; prints the median and range. Run under the same umockdev
testbed as the emulated instrument (usb_bench starts it so).
"""

import statistics
import sys
import time

import pyvisa

resource = sys.argv[1]
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
rm = pyvisa.ResourceManager("@py")
inst = rm.open_resource(resource)
inst.timeout = 20000
inst.chunk_size = 1 << 20
inst.write_termination = "\n"
times = []
for _ in range(rounds):
    start = time.perf_counter()
    data = inst.query_binary_values(":display:data?", datatype="B", container=bytes)
    times.append((time.perf_counter() - start) * 1000)
    if len(data) != 6220854:
        sys.exit(f"usbtmc_pyvisa: {len(data)} bytes")
inst.close()
print(f"pyvisa-py USBTMC  median {statistics.median(times):.2f} ms ({min(times):.2f} - {max(times):.2f}) over {rounds} reads")
