#!/usr/bin/env bash
# A small network of instruments in Linux network namespaces, for testing the instrument
# search against Debian's own responders: rpcbind answers the VXI-11 portmapper query,
# python3-zeroconf the mDNS queries, and vorn-scope-sim the *IDN? query.
#
#   netbench.sh run [--instruments N | --empty] --sim PATH_TO_vorn-scope-sim -- COMMAND [ARGS...]
#
# COMMAND runs in the host's namespace, which has one interface on bridge A (10.77.1.1/24)
# and one on bridge B (10.77.2.1/24), with
#   VORN_NETBENCH_EXPECT      a file naming the instruments the search should find, one a
#                             line, sorted by address: ADDRESS PORT METHODS IDN, where METHODS
#                             is vxi-11, mdns or vxi-11+mdns and IDN the whole *IDN? reply, or
#                             "-" for an instrument that never answers it
#   VORN_NETBENCH_INTERFACES  the host's interface names, space separated
# and the bench exits with COMMAND's status (1 when the bench itself cannot be built).
#
# The instruments, each in its own namespace; "rpcbind" maps the VXI-11 core program
# (395183 v1 TCP) to port 5025, the SCPI port is the simulator's:
#   1  10.77.1.11  A  rpcbind                                     SCPI 5025
#   2  10.77.1.12  A  zeroconf _scpi-raw._tcp 5555                SCPI 5555
#   3  10.77.1.13  A  rpcbind, zeroconf _scpi-raw._tcp 5025 and
#                     _lxi._tcp 80                                SCPI 5025
#   4  10.77.1.14  A  rpcbind, a simulator that never answers     SCPI 5025
#   5  10.77.2.15  B  rpcbind, zeroconf _scpi-raw._tcp 5025       SCPI 5025
# --instruments N (1 to 16) gives N instruments like 3 instead, 10.77.1.11 on, all on A;
# --empty gives none: the two bridges with the host alone.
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
    echo "usage: netbench.sh run [--instruments N | --empty] --sim PATH_TO_vorn-scope-sim -- COMMAND [ARGS...]" >&2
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
empty=0
sim=
while (($#)); do
    case $1 in
    --instruments)
        if ! [[ ${2:-} =~ ^[0-9]+$ ]] || (($2 < 1 || $2 > 16)); then
            usage
        fi
        count=$2
        shift 2
        ;;
    --empty)
        empty=1
        shift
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

# The instruments: bridge, whether rpcbind maps VXI-11, SCPI port, *IDN? reply, whether
# the simulator keeps silent, mDNS services (TYPE:PORT, space separated).
i_bridge=() i_vxi=() i_port=() i_idn=() i_silent=() i_mdns=()
instrument() {
    i_bridge+=("$1") i_vxi+=("$2") i_port+=("$3") i_idn+=("$4") i_silent+=("$5") i_mdns+=("${*:6}")
}
if ((empty)); then
    ((count == 0)) || usage
elif ((count == 0)); then
    instrument a 1 5025 "VORN,BenchVxi,B01,1.0" 0
    instrument a 0 5555 "VORN Test,BenchMdns,B02,1.0" 0 _scpi-raw._tcp:5555
    instrument a 1 5025 "VORN,BenchBoth,B03,1.0" 0 _scpi-raw._tcp:5025 _lxi._tcp:80
    instrument a 1 5025 "VORN,BenchSilent,B04,1.0" 1
    instrument b 1 5025 "VORN,BenchRouted,B05,1.0" 0 _scpi-raw._tcp:5025
else
    for ((n = 1; n <= count; ++n)); do
        instrument a 1 5025 "$(printf 'VORN,BenchBoth,B%02d,1.0' "$n")" 0 _scpi-raw._tcp:5025 _lxi._tcp:80
    done
fi
count=${#i_bridge[@]}
i_ns=() i_addr=()
for ((k = 0; k < count; ++k)); do
    n=$((k + 1))
    i_ns+=("$pre-i$n")
    i_addr+=("10.77.$([[ ${i_bridge[k]} == a ]] && echo 1 || echo 2).$((10 + n))")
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
    printf '%s\n' "link set lo up" "addr add ${i_addr[k]}/24 brd + dev eth0" "link set eth0 up" |
        ip -n "${i_ns[k]}" -batch - || fail "cannot set up instrument $((k + 1))'s interface"
done

# The responders. Each rpcbind gets a /run of its own, where it keeps its lock and socket,
# so that they do not take each other for a running rpcbind, and where it saves its state
# on exit (as user _rpc, in /run/rpcbind). Options as Debian's rpcbind.service but for -w:
# a fresh /run has no state to restore, and rpcbind would report the missing file.
sim_pids=() mdns_pids=()
for ((k = 0; k < count; ++k)); do
    n=$((k + 1))
    sim_args=(--listen "${i_addr[k]}" --port "${i_port[k]}" --idn "${i_idn[k]}")
    ((i_silent[k])) && sim_args+=(--silent)
    ip netns exec "${i_ns[k]}" "$sim" "${sim_args[@]}" >"$work/sim$n.log" 2>&1 &
    started+=($!)
    sim_pids+=($!)
    if ((i_vxi[k])); then
        ip netns exec "${i_ns[k]}" unshare --mount sh -c 'mount -t tmpfs -o mode=0755 tmpfs /run &&
            mkdir /run/rpcbind && chown _rpc /run/rpcbind && exec rpcbind -f' >"$work/rpcbind$n.log" 2>&1 &
        started+=($!)
    fi
    mdns_pids+=(0)
    read -ra services <<<"${i_mdns[k]}"
    if ((${#services[@]})); then
        ip netns exec "${i_ns[k]}" "$py" -B "$helpers/mdns_announce.py" "${i_addr[k]}" "vornb-$n" "Bench $n" \
            "${services[@]}" >"$work/mdns$n.log" 2>&1 &
        started+=($!)
        mdns_pids[k]=$!
    fi
done

# Registration runs beside zeroconf's probing; each is bounded by pmap_set.py itself.
registering=()
for ((k = 0; k < count; ++k)); do
    registering+=(0)
    ((i_vxi[k])) || continue
    ip netns exec "${i_ns[k]}" "$py" -B "$helpers/pmap_set.py" 395183 1 "${i_port[k]}" \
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

for ((k = 0; k < count; ++k)); do
    ((mdns_pids[k])) || continue
    for ((t = 0; ; ++t)); do # at most 30 s: two cores may be busy with other work
        grep -qx ready "$work/mdns$((k + 1)).log" && break
        if ((t == 300)) || ! running "${mdns_pids[k]}"; then
            echo "netbench: instrument $((k + 1)): zeroconf did not register within 30 s" >&2
            log_tail "$work/mdns$((k + 1)).log"
            exit 1
        fi
        sleep 0.1
    done
done

checks=()
for ((k = 0; k < count; ++k)); do
    checks+=("tcp:${i_addr[k]}:${i_port[k]}")
    ((i_vxi[k])) && checks+=("getport:${i_addr[k]}:${i_port[k]}")
done
if ! ip netns exec "$host" "$py" -B "$helpers/await_ready.py" 15 "${checks[@]}"; then
    for ((k = 0; k < count; ++k)); do
        running "${sim_pids[k]}" && continue
        echo "netbench: instrument $((k + 1))'s simulator has ended:" >&2
        log_tail "$work/sim$((k + 1)).log"
    done
    exit 1
fi

for ((k = 0; k < count; ++k)); do
    methods=$( ((i_vxi[k])) && echo vxi-11)
    [[ -n ${i_mdns[k]} ]] && methods=${methods:+$methods+}mdns
    idn=${i_idn[k]}
    ((i_silent[k])) && idn=-
    echo "${i_addr[k]} ${i_port[k]} $methods $idn"
done | sort -t . -k 1,1n -k 2,2n -k 3,3n -k 4,4n >"$work/expect"

run_command() {
    local status
    VORN_NETBENCH_EXPECT=$work/expect VORN_NETBENCH_INTERFACES="$if_a $if_b" \
        ip netns exec "$host" "$@" <&0 &
    started+=($!)
    wait $!
    status=$?
    unset 'started[-1]' # reaped, so its number may come to another process
    return "$status"
}
run_command "$@"
