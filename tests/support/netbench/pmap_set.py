#!/usr/bin/python3
"""Registers a TCP program with the portmapper on 127.0.0.1: pmap_set.py PROG VERS PORT.

Run inside the instrument's namespace. Debian's rpcbind takes the SET over UDP from the
loopback address; it is asked again until it answers, for at most ten seconds.
"""

import os
import socket
import sys
import time

import oncrpc

prog, vers, port = map(int, sys.argv[1:4])
xid = os.getpid()
message = oncrpc.call(xid, oncrpc.PMAPPROC_SET, prog, vers, oncrpc.IPPROTO_TCP, port)
deadline = time.monotonic() + 10
with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
    s.settimeout(0.1)
    while time.monotonic() < deadline:
        try:
            s.sendto(message, ("127.0.0.1", 111))
            answer = oncrpc.result(xid, s.recv(1024))
        except socket.timeout:
            continue
        except ConnectionRefusedError:  # nobody on port 111 yet
            time.sleep(0.05)
            continue
        if answer == 1:
            sys.exit(0)
        sys.exit(f"pmap_set: rpcbind refused to register program {prog} version {vers} at port {port}")
sys.exit("pmap_set: no answer from rpcbind on 127.0.0.1:111 within 10 s")
