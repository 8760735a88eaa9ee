#!/usr/bin/env bash
# writeText on a real console: Wine makes one of a terminal, and tmux, on a server of its
# own, is the terminal. vorn_console_write.exe writes one text of characters outside the BMP
# (surrogate pairs in UTF-16), longer than a console takes in one call, and checks the
# console's cells. Wine's console keeps one UTF-16 unit per cell and shows any such character
# as two U+FFFD on a terminal, so neither its cells nor its screen tell a pair cut between two
# WriteConsoleW calls (which a Windows console shows as two replacement characters) from a
# whole one; Wine's console trace shows where each call's text begins.
# Usage: console_exe_test.sh VORN-CONSOLE-WRITE.EXE WINE64 (the loader itself: scripts/wine-run.sh
# turns the trace off)
set -u
exe=$1
wine=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=../../scripts/lib/testkit.sh
. "$(dirname "$0")/../../scripts/lib/testkit.sh"

server=vorn-console-$$
tmux -L "$server" new-session -d -x 200 -y 100 \
  "WINEDEBUG=-all,trace+console $(printf '%q ' "$wine" "$exe") 2>$(printf '%q' "$work/trace"); echo; echo \"END \$?\"; sleep 60"
for _ in $(seq 600); do
  tmux -L "$server" capture-pane -p >"$work/screen" 2>/dev/null
  grep -q '^END' "$work/screen" && break
  sleep 0.1
done
tmux -L "$server" kill-server
explain_failure() {
  grep -a '^END' "$work/screen"
  grep -av ':trace:' "$work/trace" | head -5
  grep -a ':WriteConsoleW (' "$work/trace" | cut -c1-120
}

calls() { [ "$(grep -ac ':WriteConsoleW (' "$work/trace")" -ge 2 ]; }
check "the text went to the console in more than one call" calls
# A call whose text begins with a low surrogate: the call before it ended inside a pair.
no_cut_pair() { ! grep -aqE ':WriteConsoleW \([0-9A-Fa-f]+,L"\\d[c-f][0-9a-f]{2}' "$work/trace"; }
check "no call begins inside a surrogate pair" no_cut_pair
check "the console's cells hold the text as written" grep -qx 'END 0' "$work/screen"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
