#!/usr/bin/env bash
# A small network of instruments in Linux network namespaces, for testing the instrument
# search and the VXI-11 link against Debian's own responders: rpcbind answers the VXI-11
# portmapper query, python3-zeroconf the mDNS queries, and vorn-scope-sim the *IDN? query
# on its raw SCPI port, over VXI-11 and over HiSLIP.
#
#   netbench.sh run [--instruments N | --odd | --withholding | --empty] [--slow-vxi11 MS] \
#       --sim PATH_TO_vorn-scope-sim -- COMMAND [ARGS...]
#
# COMMAND runs in the host's namespace, which has one interface on bridge A (10.77.1.1/24)
# and one on bridge B (10.77.2.1/24), with
#   VORN_NETBENCH_EXPECT      a file naming the instruments the search should find, one a
#                             line, sorted by address: ADDRESS PORT METHODS RESOURCE IDN, where
#                             PORT is the raw SCPI port (the SRV record's, else 5025, also for
#                             one without a raw port), METHODS is vxi-11, mdns or vxi-11+mdns,
#                             RESOURCE the VISA resource of the link to identify it over:
#                             TCPIP0::ADDRESS::PORT::SOCKET when its raw port answers *IDN?,
#                             TCPIP0::ADDRESS::hislip0::INSTR when only HiSLIP does,
#                             TCPIP0::ADDRESS::inst0::INSTR when only VXI-11 does, and for one
#                             that answers on neither SOCKET when mDNS finds it, else INSTR;
#                             and IDN the whole *IDN? reply, or "-" for an instrument that
#                             never answers it
#   VORN_NETBENCH_INTERFACES  the host's interface names, space separated
#   VORN_NETBENCH_RAW         ADDRESS:PORT of the first instrument whose raw port answers and
#                             that serves VXI-11 too, when there is one
#   VORN_NETBENCH_VXI11_ONLY  the ADDRESS of the instrument that answers over VXI-11 alone,
#                             when the layout has one
#   VORN_NETBENCH_HISLIP_ONLY the ADDRESS of the instrument that answers over HiSLIP alone
#                             (port 4880, announced as _hislip._tcp), when the layout has one
#   VORN_NETBENCH_UNMAPPED    the ADDRESS of a host whose portmapper maps no VXI-11 program,
#                             when the layout has one (--odd)
#   VORN_NETBENCH_SLOW_VXI11  with --slow-vxi11 only: "ADDRESS MS" of the instrument of
#                             VORN_NETBENCH_RAW, whose VXI-11 holds every read reply back MS
#                             milliseconds while its raw port answers at once
#   VORN_NETBENCH_ASKED       with --withholding only: the file where its responder writes one
#                             line per mDNS query it receives, a JSON array of [TYPE, "NAME"],
#                             one per question
# and the bench exits with COMMAND's status (1 when the bench itself cannot be built).
#
# The instruments, each in its own namespace. "rpcbind" maps the VXI-11 core program
# (395183 v1 TCP) to port 1024 + N of instrument N, where its simulator serves VXI-11
# (--vxi11) beside its raw SCPI port:
#   1  10.77.1.11  A  rpcbind                                     SCPI 5025, VXI-11 1025
#   2  10.77.1.12  A  zeroconf _scpi-raw._tcp 5555                SCPI 5555
#   3  10.77.1.13  A  rpcbind, zeroconf _scpi-raw._tcp 5025 and
#                     _lxi._tcp 80                                SCPI 5025, VXI-11 1027
#   4  10.77.1.14  A  rpcbind, a simulator that never answers     SCPI 5025, VXI-11 1028
#   5  10.77.2.15  B  rpcbind, zeroconf _scpi-raw._tcp 5025       SCPI 5025, VXI-11 1029
#   6  10.77.1.16  A  rpcbind, a simulator with no raw port
#                     (--no-raw)                                  VXI-11 1030
#   7  10.77.1.17  A  zeroconf _hislip._tcp 4880, a simulator with
#                     no raw port (--no-raw)                      HiSLIP 4880
# --instruments N (1 to 16) gives N instruments like 3 instead, 10.77.1.11 on, all on A;
# --empty gives none: the two bridges with the host alone.
# --odd gives responders that each answer in a way python3-zeroconf and rpcbind do not, and
# two machines that answer on port 111 but are no instruments (mdns_odd.py and
# portmapper_noise.py in netbench/ tell more):
#   1  10.77.1.11  A  mdns_odd.py bare: the PTR alone, its SRV and A only when asked;
#                     the A record names 10.77.1.111, where the simulator listens     SCPI 5556
#   2  10.77.2.12  B  mdns_odd.py group: answers to the mDNS group, never to the asker SCPI 5025
#   3  10.77.1.13  A  zeroconf _scpi-raw._tcp 5557 with a TXT record of 1000 bytes     SCPI 5557
#   4  10.77.1.14  A  rpcbind, and an "&" in its *IDN? reply               SCPI 5025, VXI-11 1028
#   5  10.77.1.15  A  rpcbind mapping nothing, no simulator: no instrument
#   6  10.77.2.16  B  portmapper_noise.py, no simulator: no instrument
# --withholding gives one instrument, 10.77.1.11 on A, SCPI 5025, whose responder (mdns_odd.py
# withhold) announces 96 instances without ever giving their SRV or A records.
#
# Needs root, ip and unshare (iproute2, util-linux), rpcbind, and python3-zeroconf
# for /usr/bin/python3; without them it prints "SKIP: reason" and exits 77, running nothing.
# Everything it makes is named after "vornb" and its process id, and goes when it ends,
# however it ends (after a SIGKILL: when the bench next runs).

set -uo pipefail

helpers=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/netbench
readonly helpers
readonly py=/usr/bin/python3
readonly pre=vornb$$
readonly sw=$pre-sw host=$pre-host

usage() {
    echo "usage: netbench.sh run [--instruments N | --odd | --withholding | --empty] [--slow-vxi11 MS]" \
        "--sim PATH_TO_vorn-scope-sim -- COMMAND [ARGS...]" >&2
    exit 2
}
skip() {
    echo "SKIP: $*"
    exit 77
}
fail() {
    echo "netbench: $*" >&2
    exit 1
}
# The last lines of a responder's log, for a failure message.
log_tail() { tail -n 5 "$1" 2>/dev/null | sed 's/^/    /' >&2; }

[[ ${1:-} == run ]] || usage
shift
count=0
layout=seven
sim=
slow_vxi11=
while (($#)); do
    case $1 in
    --instruments)
        if ! [[ ${2:-} =~ ^[0-9]+$ ]] || (($2 < 1 || $2 > 16)) || [[ $layout != seven ]]; then
            usage
        fi
        layout=many
        count=$2
        shift 2
        ;;
    --empty | --odd | --withholding)
        [[ $layout == seven ]] || usage
        layout=${1#--}
        shift
        ;;
    --slow-vxi11)
        [[ ${2:-} =~ ^[0-9]+$ ]] || usage
        slow_vxi11=$2
        shift 2
        ;;
    --sim)
        sim=${2:-}
        shift 2 || usage
        ;;
    --)
        shift
        break
        ;;
    *) usage ;;
    esac
done
if (($# == 0)) || [[ ! -x $sim ]]; then
    usage
fi

(($(id -u) == 0)) || skip "needs root"
for tool in ip unshare rpcbind; do
    command -v "$tool" >/dev/null || skip "no $tool"
done
"$py" -c 'import importlib.util, sys; sys.exit(not importlib.util.find_spec("zeroconf"))' 2>/dev/null ||
    skip "no python3-zeroconf for $py"
unshare --net true 2>/dev/null || skip "cannot make network namespaces here"

# The instruments: bridge; what answers on port 111: vxi (rpcbind, mapping VXI-11 to the
# simulator's VXI-11 port), unmapped (rpcbind mapping nothing), noise (portmapper_noise.py)
# or -; SCPI port; *IDN? reply, or - for no simulator (no instrument: the search must not
# list it); then
#   silent     the simulator never answers *IDN?
#   hislip     the simulator serves HiSLIP on port 4880 too
#   no-raw     with vxi or hislip: the simulator has no raw SCPI port
#   TYPE:PORT  python3-zeroconf announces that service (any number of them)
#   txt=BYTES  with a TXT record of at least BYTES
#   odd=MODE   mdns_odd.py answers mDNS in that mode instead
#   a=ADDRESS  a second address of the instrument's own, where the simulator listens and
#              which mdns_odd.py's A record names
i_bridge=() i_pmap=() i_port=() i_idn=() i_silent=() i_raw=() i_hislip=() i_mdns=() i_txt=() i_odd=() i_at=()
instrument() {
    local word silent=0 raw=1 hislip=0 services=() txt=0 odd='' at=''
    for word in "${@:5}"; do
        case $word in
        silent) silent=1 ;;
        no-raw) raw=0 ;;
        hislip) hislip=1 ;;
        txt=*) txt=${word#txt=} ;;
        odd=*) odd=${word#odd=} ;;
        a=*) at=${word#a=} ;;
        *:*) services+=("$word") ;;
        *) fail "instrument: what is $word?" ;;
        esac
    done
    [[ $raw == 1 || $2 == vxi || $hislip == 1 ]] || fail "instrument: no-raw without VXI-11 or HiSLIP"
    i_bridge+=("$1") i_pmap+=("$2") i_port+=("$3") i_idn+=("$4") i_silent+=("$silent") i_raw+=("$raw")
    i_hislip+=("$hislip")
    i_mdns+=("${services[*]}")
    i_txt+=("$txt") i_odd+=("$odd") i_at+=("$at")
}
case $layout in
seven)
    instrument a vxi 5025 "VORN,BenchVxi,B01,1.0" hislip # unannounced: for the benchmark
    instrument a - 5555 "VORN Test,BenchMdns,B02,1.0" _scpi-raw._tcp:5555
    instrument a vxi 5025 "VORN,BenchBoth,B03,1.0" _scpi-raw._tcp:5025 _lxi._tcp:80
    instrument a vxi 5025 "VORN,BenchSilent,B04,1.0" silent
    instrument b vxi 5025 "VORN,BenchRouted,B05,1.0" _scpi-raw._tcp:5025
    instrument a vxi 5025 "VORN,BenchVxiOnly,B06,1.0" no-raw
    instrument a - 5025 "VORN,BenchHislipOnly,B07,1.0" no-raw hislip _hislip._tcp:4880
    ;;
many)
    for ((n = 1; n <= count; ++n)); do
        instrument a vxi 5025 "$(printf 'VORN,BenchBoth,B%02d,1.0' "$n")" _scpi-raw._tcp:5025 _lxi._tcp:80
    done
    ;;
odd)
    instrument a - 5556 "VORN,BenchBare,Q01,1.0" odd=bare a=10.77.1.111
    instrument b - 5025 "VORN,BenchGroup,Q02,1.0" odd=group
    instrument a - 5557 "VORN,BenchLarge,Q03,1.0" _scpi-raw._tcp:5557 txt=1000
    instrument a vxi 5025 "VORN R&D,BenchAmpersand,Q04,1.0"
    instrument a unmapped 5025 -
    instrument b noise 5025 -
    ;;
withholding)
    instrument a - 5025 "VORN,BenchWithheld,W01,1.0" odd=withhold
    ;;
esac
count=${#i_bridge[@]}
i_ns=() i_addr=() i_vxi11=()
for ((k = 0; k < count; ++k)); do
    n=$((k + 1))
    i_ns+=("$pre-i$n")
    i_vxi11+=("$((1024 + n))")
    i_addr+=("10.77.$([[ ${i_bridge[k]} == a ]] && echo 1 || echo 2).$((10 + n))")
    [[ -n ${i_at[k]} ]] || i_at[k]=${i_addr[k]}
done
readonly if_a=${pre}a if_b=${pre}b

namespaces=() started=()
work=$(mktemp -d "${TMPDIR:-/tmp}/$pre.XXXXXX") || fail "no temporary directory"

# Whether a process runs still (a child that has ended stays in /proc until reaped).
running() {
    local stat
    { stat=$(<"/proc/$1/stat"); } 2>/dev/null || return 1
    stat=${stat##*) }
    [[ ${stat%% *} != Z ]]
}
any_running() {
    local p
    for p; do
        running "$p" && return 0
    done
    return 1
}
cleanup() {
    local status=$? pids=() ns p t
    trap '' INT TERM HUP # bounded below, and must not be cut short
    for ns in "${namespaces[@]}"; do
        mapfile -t -O "${#pids[@]}" pids < <(ip netns pids "$ns" 2>/dev/null)
    done
    pids+=("${started[@]}")
    if ((${#pids[@]})); then
        kill -TERM "${pids[@]}" 2>/dev/null
        for ((t = 0; t < 50; ++t)); do # 5 s, then no more asking
            any_running "${pids[@]}" || break
            sleep 0.1
        done
        for p in "${pids[@]}"; do
            running "$p" && kill -KILL "$p" 2>/dev/null
        done
    fi
    wait 2>/dev/null
    ((${#namespaces[@]})) && printf 'netns del %s\n' "${namespaces[@]}" | ip -force -batch - 2>/dev/null
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# A run killed outright (SIGKILL, as a test's timeout does) leaves its namespaces and its
# directory behind; those of runs that have gone (also of one that had this process id)
# are deleted here.
gone() { [[ $1 =~ ^vornb([0-9]+)[-.] ]] && { ((BASH_REMATCH[1] == $$)) || [[ ! -e /proc/${BASH_REMATCH[1]} ]]; }; }
while read -r ns _; do
    gone "$ns" && echo "netns del $ns"
done < <(ip netns list) | ip -force -batch - 2>/dev/null
for dir in "${TMPDIR:-/tmp}"/vornb*.??????; do
    [[ -d $dir && $dir != "$work" ]] && gone "${dir##*/}" && rm -rf "$dir"
done

# The network. Each interface is made in its own namespace, so no name is ever taken in
# the caller's.
namespaces=("$sw" "$host" "${i_ns[@]}")
printf 'netns add %s\n' "${namespaces[@]}" | ip -batch - || fail "cannot add the namespaces"
{
    echo "link add br-a type bridge"
    echo "link add br-b type bridge"
    echo "link set br-a up"
    echo "link set br-b up"
    echo "link add h-a type veth peer name $if_a netns $host"
    echo "link add h-b type veth peer name $if_b netns $host"
    echo "link set h-a master br-a up"
    echo "link set h-b master br-b up"
    for ((k = 0; k < count; ++k)); do
        echo "link add i$k type veth peer name eth0 netns ${i_ns[k]}"
        echo "link set i$k master br-${i_bridge[k]} up"
    done
} | ip -n "$sw" -batch - || fail "cannot build the bridges"
printf '%s\n' "link set lo up" "addr add 10.77.1.1/24 brd + dev $if_a" "link set $if_a up" \
    "addr add 10.77.2.1/24 brd + dev $if_b" "link set $if_b up" | ip -n "$host" -batch - ||
    fail "cannot set up the host's interfaces"
for ((k = 0; k < count; ++k)); do
    {
        printf '%s\n' "link set lo up" "addr add ${i_addr[k]}/24 brd + dev eth0" "link set eth0 up"
        # Alone in its prefix, so that the instrument's packets still leave from the first.
        [[ ${i_at[k]} == "${i_addr[k]}" ]] || echo "addr add ${i_at[k]}/32 dev eth0"
    } | ip -n "${i_ns[k]}" -batch - || fail "cannot set up instrument $((k + 1))'s interface"
done

# --slow-vxi11: the first instrument whose raw port answers and that serves VXI-11 too.
slow_k=-1
if [[ -n $slow_vxi11 ]]; then
    for ((k = 0; k < count; ++k)); do
        if [[ ${i_pmap[k]} == vxi && ${i_idn[k]} != - ]] && ((i_raw[k] && !i_silent[k])); then
            slow_k=$k
            break
        fi
    done
    ((slow_k >= 0)) || fail "--slow-vxi11: no instrument answers on its raw port and over VXI-11"
fi

# The responders. Each rpcbind gets a /run of its own, where it keeps its lock and socket,
# so that they do not take each other for a running rpcbind, and where it saves its state
# on exit (as user _rpc, in /run/rpcbind). Options as Debian's rpcbind.service but for -w:
# a fresh /run has no state to restore, and rpcbind would report the missing file.
sim_pids=() ready_pids=() ready_logs=() asked=
for ((k = 0; k < count; ++k)); do
    n=$((k + 1))
    sim_pids+=(0)
    if [[ ${i_idn[k]} != - ]]; then
        sim_args=(--listen "${i_at[k]}" --port "${i_port[k]}" --idn "${i_idn[k]}")
        [[ ${i_pmap[k]} == vxi ]] && sim_args+=(--vxi11 "${i_vxi11[k]}")
        ((i_hislip[k])) && sim_args+=(--hislip 4880)
        ((i_raw[k])) || sim_args+=(--no-raw)
        ((i_silent[k])) && sim_args+=(--silent)
        ((k == slow_k)) && sim_args+=(--vxi11-pause "$slow_vxi11")
        ip netns exec "${i_ns[k]}" "$sim" "${sim_args[@]}" >"$work/sim$n.log" 2>&1 &
        started+=($!)
        sim_pids[k]=$!
    fi
    case ${i_pmap[k]} in
    vxi | unmapped)
        ip netns exec "${i_ns[k]}" unshare --mount sh -c 'mount -t tmpfs -o mode=0755 tmpfs /run &&
            mkdir /run/rpcbind && chown _rpc /run/rpcbind && exec rpcbind -f' >"$work/rpcbind$n.log" 2>&1 &
        started+=($!)
        ;;
    noise)
        ip netns exec "${i_ns[k]}" "$py" -B "$helpers/portmapper_noise.py" >"$work/noise$n.log" 2>&1 &
        started+=($!)
        ready_pids+=($!) ready_logs+=("$work/noise$n.log")
        ;;
    esac
    read -ra services <<<"${i_mdns[k]}"
    mdns=()
    if ((${#services[@]})); then
        txt=()
        ((i_txt[k])) && txt=(--txt "${i_txt[k]}")
        mdns=("$helpers/mdns_announce.py" "${i_addr[k]}" "vornb-$n" "Bench $n" "${txt[@]}" "${services[@]}")
    elif [[ -n ${i_odd[k]} ]]; then
        mdns=("$helpers/mdns_odd.py" "${i_odd[k]}" "${i_addr[k]}" "vornb-$n" "Bench $n" "${i_port[k]}" "${i_at[k]}")
        if [[ ${i_odd[k]} == withhold ]]; then
            asked=$work/asked$n.log
            mdns+=("$asked")
        fi
    fi
    if ((${#mdns[@]})); then
        ip netns exec "${i_ns[k]}" "$py" -B "${mdns[@]}" >"$work/mdns$n.log" 2>&1 &
        started+=($!)
        ready_pids+=($!) ready_logs+=("$work/mdns$n.log")
    fi
done

# Registration runs beside zeroconf's probing; each is bounded by pmap_set.py itself.
registering=()
for ((k = 0; k < count; ++k)); do
    registering+=(0)
    [[ ${i_pmap[k]} == vxi ]] || continue
    ip netns exec "${i_ns[k]}" "$py" -B "$helpers/pmap_set.py" 395183 1 "${i_vxi11[k]}" \
        2>"$work/pmap_set$((k + 1)).log" &
    registering[k]=$!
done
for ((k = 0; k < count; ++k)); do
    ((registering[k])) || continue
    if ! wait "${registering[k]}"; then
        echo "netbench: instrument $((k + 1)): VXI-11 not registered" >&2
        log_tail "$work/pmap_set$((k + 1)).log"
        log_tail "$work/rpcbind$((k + 1)).log"
        exit 1
    fi
done

# The helpers that print "ready": zeroconf once it has probed and announced, the others once
# they listen.
for ((r = 0; r < ${#ready_pids[@]}; ++r)); do
    for ((t = 0; ; ++t)); do # at most 30 s: two cores may be busy with other work
        grep -qx ready "${ready_logs[r]}" && break
        if ((t == 300)) || ! running "${ready_pids[r]}"; then
            echo "netbench: ${ready_logs[r]##*/}: not ready within 30 s" >&2
            log_tail "${ready_logs[r]}"
            exit 1
        fi
        sleep 0.1
    done
done

checks=()
for ((k = 0; k < count; ++k)); do
    ((sim_pids[k] && i_raw[k])) && checks+=("tcp:${i_at[k]}:${i_port[k]}")
    ((sim_pids[k] && i_hislip[k])) && checks+=("tcp:${i_at[k]}:4880")
    case ${i_pmap[k]} in
    vxi)
        ((sim_pids[k])) && checks+=("tcp:${i_at[k]}:${i_vxi11[k]}")
        checks+=("getport:${i_addr[k]}:${i_vxi11[k]}")
        ;;
    unmapped) checks+=("getport:${i_addr[k]}:0") ;; # rpcbind's answer for a program it does not know
    esac
done
if ! ip netns exec "$host" "$py" -B "$helpers/await_ready.py" 15 "${checks[@]}"; then
    for ((k = 0; k < count; ++k)); do
        if ((sim_pids[k])) && ! running "${sim_pids[k]}"; then
            echo "netbench: instrument $((k + 1))'s simulator has ended:" >&2
            log_tail "$work/sim$((k + 1)).log"
        fi
    done
    exit 1
fi

raw_and_vxi11='' vxi11_only='' hislip_only='' unmapped='' expected=()
for ((k = 0; k < count; ++k)); do
    [[ ${i_pmap[k]} == unmapped && -z $unmapped ]] && unmapped=${i_addr[k]}
    ((sim_pids[k])) || continue
    methods=$([[ ${i_pmap[k]} == vxi ]] && echo vxi-11)
    [[ -n ${i_mdns[k]}${i_odd[k]} ]] && methods=${methods:+$methods+}mdns
    idn=${i_idn[k]}
    ((i_silent[k])) && idn=-
    socket=TCPIP0::${i_at[k]}::${i_port[k]}::SOCKET instr=TCPIP0::${i_at[k]}::inst0::INSTR
    hislip=TCPIP0::${i_at[k]}::hislip0::INSTR
    if ((i_silent[k])); then
        resource=$([[ $methods == *mdns ]] && echo "$socket" || echo "$instr")
    elif ((i_raw[k])); then
        resource=$socket
        [[ $methods == vxi-11* && -z $raw_and_vxi11 ]] && raw_and_vxi11=${i_at[k]}:${i_port[k]}
    elif ((i_hislip[k])); then
        resource=$hislip hislip_only=${i_at[k]}
    else
        resource=$instr vxi11_only=${i_at[k]}
    fi
    expected+=("${i_at[k]} ${i_port[k]} $methods $resource $idn")
done
for line in "${expected[@]}"; do
    echo "$line"
done | sort -t . -k 1,1n -k 2,2n -k 3,3n -k 4,4n >"$work/expect"

run_command() {
    local status environment=(VORN_NETBENCH_EXPECT="$work/expect" VORN_NETBENCH_INTERFACES="$if_a $if_b")
    [[ -n $asked ]] && environment+=(VORN_NETBENCH_ASKED="$asked")
    [[ -n $raw_and_vxi11 ]] && environment+=(VORN_NETBENCH_RAW="$raw_and_vxi11")
    [[ -n $vxi11_only ]] && environment+=(VORN_NETBENCH_VXI11_ONLY="$vxi11_only")
    [[ -n $hislip_only ]] && environment+=(VORN_NETBENCH_HISLIP_ONLY="$hislip_only")
    [[ -n $unmapped ]] && environment+=(VORN_NETBENCH_UNMAPPED="$unmapped")
    ((slow_k >= 0)) && environment+=(VORN_NETBENCH_SLOW_VXI11="${i_at[slow_k]} $slow_vxi11")
    env "${environment[@]}" ip netns exec "$host" "$@" <&0 &
    started+=($!)
    wait $!
    status=$?
    unset 'started[-1]' # reaped, so its number may come to another process
    return "$status"
}
run_command "$@"
