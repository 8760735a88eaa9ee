#!/usr/bin/python3
"""Waits until every instrument of the bench answers from where it is run (the host's namespace).

await_ready.py SECONDS CHECK...
  tcp:ADDRESS:PORT      the port accepts a connection
  getport:ADDRESS:PORT  the portmapper at ADDRESS maps the VXI-11 core program (TCP) to PORT
Exits 1, naming the checks that never passed, once SECONDS have gone by.
"""

import socket
import sys
import time

import oncrpc


def accepts(address, port):
    try:
        socket.create_connection((address, port), timeout=0.2).close()
        return True
    except OSError:
        return False


def maps(address, port):
    xid = int(time.monotonic_ns() & 0xFFFFFFFF)
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.settimeout(0.2)
        try:
            s.sendto(oncrpc.call(xid, oncrpc.PMAPPROC_GETPORT, oncrpc.VXI11_CORE, 1, oncrpc.IPPROTO_TCP, 0),
                     (address, 111))
            return oncrpc.result(xid, s.recv(1024)) == port
        except OSError:
            return False


def passes(check):
    kind, address, port = check.split(":")
    return {"tcp": accepts, "getport": maps}[kind](address, int(port))


deadline = time.monotonic() + float(sys.argv[1])
pending = sys.argv[2:]
while pending := [check for check in pending if not passes(check)]:
    if time.monotonic() > deadline:
        sys.exit(f"netbench: not ready within {sys.argv[1]} s: {' '.join(pending)}")
    time.sleep(0.05)
