#!/usr/bin/python3
# Debian's pyvisa-py reads the emulated USBTMC instrument: a reading of the class that is
# not ours. Usage: pyvisa_usbtmc.py RESOURCE OUTFILE; writes the screen query's whole
# reply (block, then LF) to OUTFILE and prints the identity line.
import sys

import pyvisa
from pyvisa import rname


def ids(name):
    """The instrument a resource string names, whichever way its numbers are written."""
    r = rname.parse_resource_name(name)
    return (int(r.manufacturer_id, 0), int(r.model_code, 0), r.serial_number, int(r.usb_interface_number or 0))


resource, out = sys.argv[1], sys.argv[2]
rm = pyvisa.ResourceManager("@py")
listed = rm.list_resources("USB?*INSTR")
if ids(resource) not in [ids(r) for r in listed]:
    sys.exit("not listed: %s (listed: %s)" % (resource, ", ".join(listed)))
inst = rm.open_resource(resource)
inst.timeout = 20000
inst.chunk_size = 1 << 20
inst.write_termination = "\n"
inst.read_termination = "\n"
print(inst.query("*IDN?").strip())
inst.write(":display:data?")
with open(out, "wb") as f:
    f.write(inst.read_raw())
inst.close()
