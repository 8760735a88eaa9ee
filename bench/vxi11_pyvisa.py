#!/usr/bin/python3
"""pyvisa-py's VXI-11 reading of the same screen, timed in process as vxi11_bench times ours.

vxi11_pyvisa.py ADDRESS [ROUNDS]: opens TCPIP::ADDRESS::INSTR once, then reads the
6,220,854-byte screen block ROUNDS times; prints the median and range.
"""

import statistics
import sys
import time

import pyvisa

address = sys.argv[1]
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 21
rm = pyvisa.ResourceManager("@py")
inst = rm.open_resource(f"TCPIP::{address}::INSTR")
inst.timeout = 20000
times = []
for _ in range(rounds):
    start = time.perf_counter()
    data = inst.query_binary_values(":display:data?", datatype="B", container=bytes)
    times.append((time.perf_counter() - start) * 1000)
    if len(data) != 6220854:
        sys.exit(f"vxi11_pyvisa: {len(data)} bytes")
inst.close()
print(f"pyvisa-py   median {statistics.median(times):.2f} ms ({min(times):.2f} - {max(times):.2f}) over {rounds} reads")
