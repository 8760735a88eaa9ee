#!/usr/bin/python3
"""An mDNS responder that answers as python3-zeroconf never does, in one way per MODE, until killed.

mdns_odd.py MODE ADDRESS HOST INSTANCE PORT HOST_ADDRESS [LOG]
announces "INSTANCE._scpi-raw._tcp.local." on port PORT of host "HOST.local.", whose A record is
HOST_ADDRESS, listening on ADDRESS's interface. MODE:
  bare      answers the browse with the PTR alone, and a question for the SRV or the A with
            that record alone, as a responder with a short memory for additional records
  group     answers the browse with the PTR, SRV and A, sent to the group (224.0.0.251:5353)
            and never to the asker's port
  withhold  answers the browse with 96 instances' PTRs in 8 responses (40, then 8 in each),
            and never gives their SRV or A records
Every answer but group's goes to the asker's address and port, from port 5353. LOG, when
given, gets one line per query received: a JSON array of [TYPE, "NAME"], one per question.
Prints "ready" once it listens.
"""

import json
import socket
import struct
import sys

GROUP = "224.0.0.251"
PORT = 5353
TYPE_A, TYPE_PTR, TYPE_SRV = 1, 12, 33
CLASS_IN, CACHE_FLUSH = 1, 0x8000
SERVICE = ("_scpi-raw", "_tcp", "local")


def wire_name(labels):
    return b"".join(bytes([len(label)]) + label for label in (l.encode() for l in labels)) + b"\0"


def record(owner, rtype, rdata, unique=True):
    rclass = CLASS_IN | (CACHE_FLUSH if unique else 0)
    return owner + struct.pack(">HHIH", rtype, rclass, 120, len(rdata)) + rdata


def response(query_id, records):
    return struct.pack(">6H", query_id, 0x8400, 0, len(records), 0, 0) + b"".join(records)


def read_name(message, at):
    """The labels of the name at `at` and the offset after it, following compression pointers."""
    labels, end, hops = [], None, 0
    while True:
        length = message[at]
        if length >= 0xC0:
            hops += 1
            if hops > 127:
                raise ValueError("pointer loop")
            end = at + 2 if end is None else end
            at = (length & 0x3F) << 8 | message[at + 1]
            continue
        if length == 0:
            return labels, (at + 1 if end is None else end)
        labels.append(message[at + 1 : at + 1 + length].decode("utf-8", "replace"))
        at += 1 + length


def questions(message):
    """The questions of a query as (type, labels); none for a response or a broken message."""
    try:
        flags, count = struct.unpack_from(">H H", message, 2)
        if flags & 0x8000:
            return []
        found, at = [], 12
        for _ in range(count):
            labels, at = read_name(message, at)
            qtype, _ = struct.unpack_from(">HH", message, at)
            at += 4
            found.append((qtype, labels))
        return found
    except (IndexError, ValueError, struct.error):
        return []


def same(a, b):
    return [x.lower() for x in a] == [y.lower() for y in b]


def main():
    mode, address, host, instance, port, host_address = sys.argv[1:7]
    if mode not in ("bare", "group", "withhold"):
        sys.exit(f"mdns_odd: no mode {mode}")
    log = open(sys.argv[7], "a", buffering=1) if len(sys.argv) > 7 else None
    host_name = (host, "local")
    instance_name = (instance,) + SERVICE
    ptr = record(wire_name(SERVICE), TYPE_PTR, wire_name(instance_name), unique=False)
    srv = record(wire_name(instance_name), TYPE_SRV, struct.pack(">3H", 0, 0, int(port)) + wire_name(host_name))
    a = record(wire_name(host_name), TYPE_A, socket.inet_aton(host_address))

    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("", PORT))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, socket.inet_aton(GROUP) + socket.inet_aton(address))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(address))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 255)
    s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_LOOP, 0)
    print("ready", flush=True)

    while True:
        message, asker = s.recvfrom(9000)
        query_id = struct.unpack_from(">H", message)[0] if len(message) >= 2 else 0
        asked = questions(message)
        if log and asked:
            print(json.dumps([[qtype, ".".join(labels)] for qtype, labels in asked]), file=log)
        browsed = any(qtype == TYPE_PTR and same(labels, SERVICE) for qtype, labels in asked)
        if mode == "bare":
            records = [ptr] if browsed else []
            records += [srv for qtype, labels in asked if qtype == TYPE_SRV and same(labels, instance_name)]
            records += [a for qtype, labels in asked if qtype == TYPE_A and same(labels, host_name)]
            if records:
                s.sendto(response(query_id, records), asker)
        elif mode == "group" and browsed:
            s.sendto(response(0, [ptr, srv, a]), (GROUP, PORT))
        elif mode == "withhold" and browsed:
            for first, count in [(0, 40)] + [(40 + 8 * k, 8) for k in range(7)]:
                # The service type in full once, at offset 12; every other name points to it.
                records = []
                for n in range(first, first + count):
                    owner = wire_name(SERVICE) if not records else b"\xc0\x0c"
                    label = f"{instance} {n + 1:02}".encode()
                    records.append(record(owner, TYPE_PTR, bytes([len(label)]) + label + b"\xc0\x0c", unique=False))
                s.sendto(response(query_id, records), asker)


main()
