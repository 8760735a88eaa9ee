#!/usr/bin/env bash
# Our HiSLIP server, read by a decoder we did not write: Wireshark's HiSLIP dissector in
# tshark. No HiSLIP peer is packaged in Debian (python3-pyvisa-py 0.5.1 has no HiSLIP), so
# tshark is the outside check. A client scripted here byte by byte (Python's standard
# library only, so that this does not rest on our link) runs a session on 127.0.0.1 while
# dumpcap captures the server's port: Initialize, AsyncInitialize, AsyncMaximumMessageSize,
# *IDN? and its reply, :display:data? with a reply of many Data messages, a device clear.
# tshark must then decode every message with its type, and find nothing malformed. Then
# the same of our own link: vorn-scpi's *IDN? and its --block of the screen.
# Capturing needs root (CI is root); otherwise this is skipped.
# usage: hislip_tshark_check.sh VORN_SCOPE_SIM VORN_SCPI
set -euo pipefail

sim=$1
scpi=$2
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: capturing on lo needs root"
  exit 77
fi
for tool in tshark dumpcap python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool not found: run scripts/setup.sh"; exit 1; }
done

work=$(mktemp -d)
sim_pid=
cap_pid=
cleanup() {
  [ -n "$cap_pid" ] && kill "$cap_pid" 2>/dev/null && wait "$cap_pid" 2>/dev/null
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to ten seconds for a line matching $2 in file $1.
await() {
  for _ in $(seq 100); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "FAIL: no '$2' in $1:"; cat "$1"; return 1
}

"$sim" --hislip 0 --no-raw >"$work/sim.out" 2>&1 &
sim_pid=$!
await "$work/sim.out" "HiSLIP on"
port=$(sed -n 's/.*HiSLIP on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/sim.out")

# A large buffer, so that the screen's burst on loopback loses no packet; bounded in time.
start_capture() {
  dumpcap -q -i lo -f "tcp port $port" -B 64 -a duration:60 -w "$work/$1.pcapng" >"$work/dumpcap.out" 2>&1 &
  cap_pid=$!
  await "$work/dumpcap.out" "Capturing on"
}
stop_capture() {
  sleep 1 # the last segments reach the capture
  kill -INT "$cap_pid"
  wait "$cap_pid" || true
  cap_pid=
}
fail=0
# check CAPTURE MESSAGES TYPE:COUNT...: tshark decodes MESSAGES messages of the capture,
# each type as often as given, and flags nothing.
check() {
  local name=$1 decode=(tshark -n -r "$work/$1.pcapng" -d "tcp.port==$port,hislip") messages=$2 expected type
  shift 2
  "${decode[@]}" -Y hislip -T fields -e hislip.messagetype | tr ',' '\n' | sed '/^$/d' |
    while read -r hex; do echo $((hex)); done >"$work/types"
  [ "$(wc -l <"$work/types")" -eq "$messages" ] || { echo "FAIL: $name: tshark decoded $(wc -l <"$work/types") messages of $messages"; fail=1; }
  for expected in "$@"; do
    type=${expected%%:*}
    seen=$(grep -cx "$type" "$work/types" || true)
    [ "$seen" -eq "${expected#*:}" ] || { echo "FAIL: $name: message type $type seen $seen times, not ${expected#*:}"; fail=1; }
  done
  flagged=$("${decode[@]}" -Y '_ws.malformed || _ws.expert.severity >= error || hislip.wrongprologue || hislip.msgnotnull')
  [ -z "$flagged" ] || { echo "FAIL: $name: tshark flags:"; echo "$flagged"; fail=1; }
  [ "$fail" -eq 0 ] || { "${decode[@]}" -Y hislip | head -40; exit 1; }
}

start_capture scripted

timeout 60 python3 - "$port" >"$work/client.out" <<'EOF'
import socket, struct, sys

port = int(sys.argv[1])
sent = received = 0

def send(s, type_, control, parameter, payload=b""):
    global sent
    s.sendall(b"HS" + struct.pack(">BBIQ", type_, control, parameter, len(payload)) + payload)
    sent += 1

def recv_exact(s, n):
    out = b""
    while len(out) < n:
        chunk = s.recv(n - len(out))
        if not chunk:
            sys.exit("the server ended the connection")
        out += chunk
    return out

def read(s, expected):
    global received
    head = recv_exact(s, 16)
    prologue, type_, control, parameter, length = struct.unpack(">2sBBIQ", head)
    assert prologue == b"HS", head
    assert type_ in expected, (type_, expected)
    received += 1
    return type_, control, parameter, recv_exact(s, length)

sync = socket.create_connection(("127.0.0.1", port), timeout=10)
async_ = socket.create_connection(("127.0.0.1", port), timeout=10)
send(sync, 0, 0, 0x0101 << 16 | ord("P") << 8 | ord("Y"), b"hislip0")     # Initialize
_, _, parameter, _ = read(sync, {1})                                       # InitializeResponse
assert parameter >> 16 == 0x0101, hex(parameter)
send(async_, 17, 0, parameter & 0xFFFF)                                    # AsyncInitialize
read(async_, {18})
send(async_, 15, 0, 0, struct.pack(">Q", 4096))                            # AsyncMaximumMessageSize
read(async_, {16})

send(sync, 7, 0, 0xFFFFFF00, b"*IDN?\n")
_, _, parameter, payload = read(sync, {7})
assert parameter == 0xFFFFFF00 and payload.startswith(b"VORN,"), (hex(parameter), payload)

send(sync, 7, 1, 0xFFFFFF02, b":display:data? png\n")                      # RMT delivered
reply, pieces = b"", 0
while True:
    type_, _, parameter, payload = read(sync, {6, 7})
    assert parameter == 0xFFFFFF02 and 16 + len(payload) <= 4096, (hex(parameter), len(payload))
    reply += payload
    pieces += 1
    if type_ == 7:
        break
digits = int(reply[1:2])
assert pieces > 1 and len(reply) == 2 + digits + int(reply[2:2 + digits]) + 1, (pieces, reply[:12])

send(async_, 19, 0, 0)                                                     # AsyncDeviceClear
read(async_, {23})
send(sync, 8, 0, 0)                                                        # DeviceClearComplete
read(sync, {9})
sync.close()
async_.close()
print(f"messages {sent + received} data {pieces}")
EOF
read -r _ messages _ pieces <"$work/client.out"
stop_capture
# type:how many the session holds
check scripted "$messages" 0:1 1:1 17:1 18:1 15:1 16:1 7:4 6:$((pieces - 1)) 19:1 23:1 8:1 9:1

# Our link: two sessions, each of Initialize, AsyncInitialize and AsyncMaxMsgSize with their
# answers, a DataEnd each way; the screen's reply comes in messages of at most our 1 MiB. The
# screen as a PNG: a 6 MB reply's loopback segments outrun what a capture on a busy machine
# keeps, and tshark then reports the gaps.
resource="TCPIP::127.0.0.1::hislip0,$port::INSTR"
start_capture link
timeout 60 "$scpi" --resource "$resource" '*IDN?' >"$work/idn.out"
timeout 60 "$scpi" --resource "$resource" --block "$work/screen.bin" ':display:data? png'
stop_capture
grep -q '^VORN,' "$work/idn.out" || { echo "FAIL: *IDN? over HiSLIP gave:"; cat "$work/idn.out"; exit 1; }
screen=$(stat -c %s "$work/screen.bin")
step=$(((1 << 20) - 16))                           # our maximum, less the header
reply=$((2 + ${#screen} + screen + 1))            # "#N", N digits, the screen, LF
data=$(((reply + step - 1) / step - 1))            # its Data messages before the DataEnd
check link $((12 + 4 + data)) 0:2 1:2 17:2 18:2 15:2 16:2 7:4 6:$data
echo "tshark decoded all $messages HiSLIP messages of the scripted session ($pieces of the screen's reply)" \
  "and all $((16 + data)) of our link's two, none malformed"
