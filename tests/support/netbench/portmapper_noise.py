#!/usr/bin/python3
"""Answers every call on UDP port 111 with datagrams that are no reply to it, until killed.

portmapper_noise.py
For each call: a successful GETPORT reply naming port 5025 under another xid, the same under
the call's xid but cut short by a byte, and bytes that are no RPC message at all; the
portmapper of a machine that is no instrument, on a network with others. Prints "ready" once
it listens.
"""

import socket
import struct

import oncrpc

with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
    s.bind(("", 111))
    print("ready", flush=True)
    while True:
        call, asker = s.recvfrom(9000)
        if len(call) < 4:
            continue
        xid = struct.unpack_from(">I", call)[0]
        for datagram in (oncrpc.reply(xid ^ 1, 5025), oncrpc.reply(xid, 5025)[:-1], b"no portmapper here\n"):
            s.sendto(datagram, asker)
