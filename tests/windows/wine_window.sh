# The window under Wine as the end-to-end scripts drive it (sourced): waits, the program
# started from a Windows path, clicks and typing at the controls' places, and its close.
# The caller defines wine (the loader with its prefix), title (the window's), locale (en or
# zh), work (a temporary directory) and pids (an array it kills at the end), and sets DISPLAY.

# open_display: a virtual display of its own for the window, in DISPLAY.
open_display() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -ac 3>"$work/display" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=:$(cat "$work/display")
}

# wait_for TEST...: polls for up to 30 s.
wait_for() {
  for _ in $(seq 300); do "$@" && return 0; sleep 0.1; done
  return 1
}
one_file() { local f; f=$(compgen -G "$1" | head -1); [ -n "$f" ] && [ -s "$f" ]; }

# start_window EXE-PATH NAME: runs the program from a Windows path; its console lines go to
# $work/NAME.log; sets window (its X id) and app (its process).
start_window() {
  wine "$1" >"$work/$2.log" 2>&1 &
  app=$!
  pids+=("$app")
  # Not --sync: a window that goes away while xdotool looks at it ends xdotool with an X
  # error (BadWindow), and Wine makes and drops windows while the program starts.
  window=
  for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.2
  done
  [ -n "$window" ] || { echo "FAILED: no window titled $title"; cat "$work/$2.log"; return 1; }
  sleep 1 # the settings restore runs 100 ms after the window is built
}

# Where the controls are inside the window (its top-left at 0,0), as it lays itself out
# under Wine with the fonts wine_fonts gives it; a Chinese Windows' larger dialog font
# moves the address and port fields to the right. The English window's fields lie under
# the English Windows' points too.
IP_X=295 IP_Y=33 PORT_X=491 PORT_Y=33 INIT_X=52 INIT_Y=259 CAPTURE_X=517 CAPTURE_Y=259
[ "$locale" = zh ] && IP_X=322 PORT_X=513
click_at() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
  sleep 0.3
}
type_into() { # X Y TEXT: replaces the field's text as a user does
  click_at "$1" "$2"
  xdotool key ctrl+a BackSpace
  xdotool type --delay 50 "$3"
}

close_window() {
  xdotool key --window "$window" alt+F4 2>/dev/null # it warns that Xvfb has no focus
  local i
  for i in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  wait "$app"
}

