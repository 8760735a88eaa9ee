#!/usr/bin/python3
"""pyvisa-py's reading of the screen, timed in process as our benchmarks time ours.

pyvisa_screen.py RESOURCE [ROUNDS]: opens the VISA resource once (TCPIP::ADDRESS::INSTR for
VXI-11, USB0::...::INSTR for USBTMC, under the umockdev testbed that usb_bench starts), then
reads the 6,220,854-byte screen block ROUNDS times; prints the median and range.
"""

import statistics
import sys
import time

import pyvisa

resource = sys.argv[1]
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 21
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
        sys.exit(f"pyvisa_screen: {len(data)} bytes")
inst.close()
print(f"pyvisa-py {resource}  median {statistics.median(times):.2f} ms ({min(times):.2f} - {max(times):.2f}) over {rounds} reads")
