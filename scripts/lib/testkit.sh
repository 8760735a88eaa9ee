# Shared by the test scripts (sourced): a tally of named checks, and simulated
# oscilloscopes of the Linux build on free ports.

passed=0
failed=0
# check NAME COMMAND...: counts the command's success; a script may define explain_failure
# to print more about a failed check.
check() {
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name"
    if declare -F explain_failure >/dev/null; then explain_failure; fi
  fi
}

# start_sim VAR [ARGS...]: a simulator on a free port, whose number goes into VAR. Needs
# $work (a temporary directory) and appends to the array pids, which the caller kills.
start_sim() {
  local var=$1
  shift
  local log=$work/$var.log
  build/default/tests/support/vorn-scope-sim --port 0 "$@" >"$log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    grep -q ' on 127.0.0.1:' "$log" && break
    sleep 0.05
  done
  printf -v "$var" '%s' "$(sed -n 's/.* on 127.0.0.1:\([0-9]*\).*/\1/p' "$log")"
}

# wine_fonts PREFIX: the fonts a Qt window needs in a fresh Wine prefix: Wine's own Tahoma
# and Marlett (without them text in line edits is not drawn); Chinese falls back to the
# system's WenQuanYi Micro Hei.
wine_fonts() {
  local fonts=$1/drive_c/windows/Fonts
  mkdir -p "$fonts"
  cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf \
    /usr/share/wine/fonts/marlett.ttf "$fonts/"
}
