#!/usr/bin/python3
"""Announces services over mDNS with Debian's python3-zeroconf until killed.

mdns_announce.py ADDRESS HOST INSTANCE [--txt BYTES] TYPE:PORT...
  e.g. 10.77.1.13 vornb-3 "Bench 3" _scpi-raw._tcp:5025 _lxi._tcp:80
gives each TYPE an instance "INSTANCE.TYPE.local." on port PORT of host "HOST.local.", whose
A record is ADDRESS, and answers on ADDRESS's interface alone. --txt gives each a TXT record
of at least BYTES (key=value strings of 200 bytes), so that an answer outgrows a small
datagram. Prints "ready" once every service has been probed for and announced, so that the
network is quiet from then on.
"""

import asyncio
import socket
import sys

from zeroconf import IPVersion, ServiceInfo
from zeroconf.asyncio import AsyncZeroconf


async def announce(address, host, instance, txt, services):
    zc = AsyncZeroconf(interfaces=[address], ip_version=IPVersion.V4Only)
    properties = {f"pad{k:02}": "x" * 194 for k in range((txt + 199) // 200)}
    infos = []
    for service in services:
        kind, port = service.rsplit(":", 1)
        infos.append(ServiceInfo(f"{kind}.local.", f"{instance}.{kind}.local.", port=int(port),
                                 properties=properties or b"", addresses=[socket.inet_aton(address)],
                                 server=f"{host}.local."))
    # Registering returns once probed; the announcements follow in the tasks it returns.
    announcements = await asyncio.gather(*(zc.async_register_service(info) for info in infos))
    await asyncio.gather(*announcements)
    print("ready", flush=True)
    await asyncio.Event().wait()  # SIGTERM ends the process at once, without goodbye packets


txt = 0
services = sys.argv[4:]
if services[:1] == ["--txt"]:
    txt, services = int(services[1]), services[2:]
asyncio.run(announce(sys.argv[1], sys.argv[2], sys.argv[3], txt, services))
