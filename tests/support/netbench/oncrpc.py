"""Portmapper calls (ONC RPC, RFC 5531; portmapper version 2, RFC 1833) for the bench's helpers."""

import struct

PMAP_PROG = 100000
PMAP_VERS = 2
PMAPPROC_SET = 1
PMAPPROC_GETPORT = 3
IPPROTO_TCP = 6
VXI11_CORE = 395183  # the VXI-11 core channel, version 1


def call(xid, proc, prog, vers, prot, port):
    """A portmapper call whose arguments are one mapping, with AUTH_NONE credentials."""
    return struct.pack(">10I", xid, 0, 2, PMAP_PROG, PMAP_VERS, proc, 0, 0, 0, 0) + struct.pack(
        ">4I", prog, vers, prot, port)


def result(xid, reply):
    """The unsigned int an accepted, successful reply to xid carries; None for any other datagram."""
    if len(reply) < 20:
        return None
    rxid, mtype, stat = struct.unpack_from(">3I", reply)
    if rxid != xid or mtype != 1 or stat != 0:
        return None
    verifier_length = struct.unpack_from(">I", reply, 16)[0]
    at = 20 + (verifier_length + 3) // 4 * 4
    if len(reply) < at + 8:
        return None
    accept_stat, value = struct.unpack_from(">2I", reply, at)
    return value if accept_stat == 0 else None


def reply(xid, value):
    """An accepted, successful reply to xid carrying one unsigned int, with an AUTH_NONE verifier."""
    return struct.pack(">7I", xid, 1, 0, 0, 0, 0, value)
