// The instrument kinds the program knows, in the format of the user's kinds.ini, each
// checked against its maker's public programming manual.

#include "core/instrument/kinds.h"

namespace vorn::instrument {

std::string_view builtInKindsText()
{
    return R"(# Keysight (Agilent) InfiniiVision oscilloscopes: the screen as a PNG in a block.
[Keysight InfiniiVision]
maker = KEYSIGHT TECHNOLOGIES | AGILENT TECHNOLOGIES
model = DSO-X* | MSO-X* | DSOX* | MSOX* | EDUX*
query = :DISPlay:DATA? PNG,COLor

# Keysight Truevolt DMMs, 33500B/33600A generators, 53220A/53230A counters: a screen dump.
[Keysight HCOPy SDUMp]
maker = KEYSIGHT TECHNOLOGIES | AGILENT TECHNOLOGIES
model = 3446?A | 34470A | 335??B | 336??A | 532?0A
setup = HCOPy:SDUMp:DATA:FORMat PNG
query = HCOPy:SDUMp:DATA?

# Rohde & Schwarz (formerly HAMEG) HMO and RTB2000 oscilloscopes: the hard copy in a block.
[R&S HMO RTB]
maker = Rohde&Schwarz | Rohde & Schwarz | HAMEG
model = HMO* | RTB*
setup = HCOPy:FORMat PNG
query = HCOPy:DATA?

# Rohde & Schwarz RTH, RTM, RTO and FSV: the hard copy saved to a file, read back, deleted.
[R&S file]
maker = Rohde&Schwarz | Rohde & Schwarz
model = RTH* | RTM* | RTO* | FSV*
file = vorn-screen.png
setup = HCOPy:DEVice:LANGuage PNG
setup = MMEMory:NAME '{file}'
setup = HCOPy:IMMediate
wait = *OPC?
query = MMEMory:DATA? '{file}'
delete = MMEMory:DELete '{file}'

# Siglent oscilloscopes, generators, multimeters and analysers: a bare BMP, no header.
[Siglent]
maker = Siglent*
model = SDS* | SDG* | SDM* | SSA*
query = SCDP

# Tektronix DPO/MSO2000 and TDS oscilloscopes: the hard copy as a bare PNG.
[Tektronix hard copy]
maker = TEKTRONIX
model = DPO2* | MSO2* | TDS*
setup = SAVe:IMAGe:FILEFormat PNG
query = HARDCopy STARt

# Tektronix 4, 5 and 6 Series MSO: the image saved to a file, read back bare, deleted.
[Tektronix MSO4/5/6]
maker = TEKTRONIX
model = MSO44* | MSO46* | MSO54* | MSO56* | MSO58* | MSO64* | MSO66* | MSO68* | LPD64*
file = vorn-screen.png
setup = SAVE:IMAGe "{file}"
wait = *OPC?
query = FILESystem:READFile "{file}"
delete = FILESystem:DELEte "{file}"

# Any other instrument, VORN's own among them: the screen as a BMP in a block. Last, so
# that it takes only what no kind above it takes.
[Any other]
maker = *
model = *
query = :display:data?
)";
}

} // namespace vorn::instrument
