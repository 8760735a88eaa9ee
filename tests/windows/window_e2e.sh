#!/usr/bin/env bash
# The window as a Windows user meets it, under Wine on a virtual display, against the
# simulated oscilloscope that scripts/test-windows.sh starts (VORN_SIM_PORT; its BMP in
# VORN_REFERENCE_BMP). The portable ZIP is unpacked and used; then the installer runs
# silently, the installed program is used from a folder its user may not write, and the
# uninstaller runs. Between them the portable program captures over USB from an instrument
# that only the system's VISA library reaches (the tests' stand-in visa64.dll, built beside
# CLIPBOARD-DUMP.EXE, answered by the simulator). The window is on Wine's own "windows" platform, driven with xdotool
# (clicks and typing); screenshots of it are left in SHOTS for a person to look at.
# With LOCALE zh, Windows is a Chinese one (code page 936) as most of its users have it:
# the portable program lives in C:\仪器\截图工具, the user is called 张伟 and the window
# speaks Chinese; with en, the window speaks English.
# Usage: window_e2e.sh ZIP INSTALLER CLIPBOARD-DUMP.EXE SHOTS [en|zh]
set -u
zip=$(realpath "$1")
installer=$(realpath "$2")
dump=$(realpath "$3")
shots=$4
locale=${5:-en}
# shellcheck source=../../scripts/lib/testkit.sh
. "$(dirname "$0")/../../scripts/lib/testkit.sh"
mkdir -p "$shots"
# The installer's names are Chinese on every Windows; the window's title is in its language.
menu_name=VORN示波器截图工具
title="VORN Oscilloscope Screenshot Tool"
[ "$locale" = zh ] && title=$menu_name

work=$(mktemp -d)
chmod 755 "$work"
mkdir "$work/home"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  as_user env WINEPREFIX="$work/wine" wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Wine runs as a user who cannot write into the installed program's folder: as root, the
# user nobody (root writes anywhere); otherwise the caller.
as_user=()
user=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  user=nobody
  chown -R nobody "$work"
fi
as_user() { "${as_user[@]}" "$@"; }
owner=$user

# Wine takes its code page from the Unix locale and names the user's profile after USER.
if [ "$locale" = zh ]; then
  wine_env=(LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 USER=张伟)
  user=张伟
  portable_win='C:\仪器\截图工具'
else
  wine_env=(LANG=C.UTF-8 LC_ALL=C.UTF-8 USER="$user")
  portable_win=
fi

# shellcheck source=wine_window.sh
. "$(dirname "$0")/wine_window.sh"
open_display

wine() {
  as_user env "${wine_env[@]}" HOME="$work/home" WINEPREFIX="$work/wine" WINEDEBUG=-all /usr/lib/wine/wine64 "$@"
}
wine wineboot --init >/dev/null 2>&1
wine_fonts "$work/wine"
cp "$(dirname "$dump")/visa64.dll" "$work/wine/drive_c/windows/system32/"
if [ "$locale" = zh ]; then
  # A Chinese Windows draws its dialogs in SimSun or Microsoft YaHei, which Wine has not:
  # the machine's Chinese font stands in for them, as for every Chinese text on Linux.
  for font in SimSun NSimSun 宋体 新宋体 "Microsoft YaHei" "Microsoft YaHei UI" 微软雅黑; do
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" /t REG_SZ /d "WenQuanYi Micro Hei" /f \
      >/dev/null 2>&1
  done
fi
drive_c=$work/wine/drive_c
users_dir=$drive_c/users/$user

# capture_as_a_user [PORT]: Ethernet, the simulator's address and port typed, 初始化, 截屏.
capture_as_a_user() {
  type_into $IP_X $IP_Y 127.0.0.1
  type_into $PORT_X $PORT_Y "${1:-$VORN_SIM_PORT}"
  click_at $INIT_X $INIT_Y
  sleep 1
  click_at $CAPTURE_X $CAPTURE_Y
}

clipboard_holds_the_capture() {
  wine "$dump" 'C:\clipboard.dib' || return 1
  local size
  size=$(($(stat -c %s "$VORN_REFERENCE_BMP") - 14))
  cmp -s -n "$size" "$drive_c/clipboard.dib" <(tail -c +15 "$VORN_REFERENCE_BMP")
}

ini_holds_the_link() {
  grep -q '^IP=127.0.0.1' "$1" && grep -q "^Port=$VORN_SIM_PORT" "$1"
}

echo "-- the portable folder ($locale)"
mkdir -p "$drive_c/VORN"
unzip -q "$zip" -d "$drive_c/VORN"
portable=$(echo "$drive_c"/VORN/vorn-screenshot-*-win64)
chown -R "$owner" "$drive_c/VORN"
if [ -n "$portable_win" ]; then
  mkdir -p "$drive_c/仪器"
  mv "$portable" "$drive_c/仪器/截图工具"
  portable=$drive_c/仪器/截图工具
else
  portable_win="C:\\VORN\\$(basename "$portable")"
fi
start_window "$portable_win\\vorn-screenshot.exe" portable
capture_as_a_user
check "the capture lands beside the portable program" wait_for one_file "$portable/VORN-*.bmp"
shot=$(compgen -G "$portable/VORN-*.bmp" | head -1)
check "byte for byte the simulator's screen" cmp -s "$shot" "$VORN_REFERENCE_BMP"
check "serial.ini beside the program holds the link" ini_holds_the_link "$portable/serial.ini"
check "the clipboard holds the capture as CF_DIB" clipboard_holds_the_capture
check "its console lines reach the console it was started from, its folder as it is named" \
  grep -qF "settings: $portable_win\\serial.ini; screenshots: $portable_win" "$work/portable.log"
console_line() { tr -d '\r' <"$work/portable.log" | grep -qxF "$1"; }
check "its Chinese console lines read back as printed" console_line "建立TCP连接"
import -window root "$shots/portable-$locale.png"
check "closing the window ends the program with status 0" close_window

echo "-- the portable program over USB, through VISA ($locale)"
# USB chosen last time: the restore lists the bus, and the instrument only VISA reaches is
# the one selected.
sed -i 's/^Mode=.*/Mode=1/' "$portable/serial.ini"
rm -f "$portable"/VORN-*.bmp
wine_env+=(VORN_VISA_STANDIN="$VORN_SIM_PORT")
start_window "$portable_win\\vorn-screenshot.exe" visa
click_at $INIT_X $INIT_Y
sleep 1
click_at $CAPTURE_X $CAPTURE_Y
check "the capture over VISA lands beside the portable program" wait_for one_file "$portable/VORN-*.bmp"
shot=$(compgen -G "$portable/VORN-*.bmp" | head -1)
check "byte for byte the simulator's screen, over VISA" cmp -s "$shot" "$VORN_REFERENCE_BMP"
import -window root "$shots/visa-$locale.png"
check "closing the window ends the program with status 0" close_window
unset 'wine_env[-1]'
sed -i 's/^Mode=.*/Mode=0/' "$portable/serial.ini"

tek=$(tr ' ' '\n' <<<"${VORN_KIND_PORTS:-}" | sed -n 's/^tek-file://p')
if [ -n "$tek" ]; then
  echo "-- the portable program, a Tektronix 4/5/6 Series instrument, nothing chosen ($locale)"
  start_window "$portable_win\\vorn-screenshot.exe" kind
  capture_as_a_user "$tek"
  check "the instrument's PNG lands beside the portable program" wait_for one_file "$portable/VORN-*.png"
  check "the console names the kind" grep -qF 'the instrument is of the kind "Tektronix MSO4/5/6" (built in)' \
    "$work/kind.log"
  import -window root "$shots/kind-$locale.png"
  check "closing the window ends the program with status 0" close_window
  sed -i "s/^Port=.*/Port=$VORN_SIM_PORT/" "$portable/serial.ini"
fi

echo "-- the installer"
cp "$installer" "$drive_c/setup.exe"
check "the silent installer succeeds" wine 'C:\setup.exe' /S
installed="$drive_c/Program Files/VORN Screenshot"
menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$menu_name"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VORN Screenshot'
for f in vorn-screenshot.exe vorn-scpi.exe Qt6Core.dll platforms/qwindows.dll Uninstall.exe; do
  check "installed: $f" test -f "$installed/$f"
done
check "a Start menu entry" test -f "$menu/$menu_name.lnk"
# reg prints the Chinese display name in the console's code page; the icon tells as well.
registered() { wine reg query "$uninstall_key" 2>/dev/null | grep -q 'DisplayIcon.*VORN Screenshot\\vorn-screenshot.exe'; }
unregistered() { ! registered; }
check "an entry in Apps & features" registered

echo "-- the installed program, in a folder its user may not write"
chmod -R a-w "$installed"
start_window 'C:\Program Files\VORN Screenshot\vorn-screenshot.exe' installed
capture_as_a_user
pictures=$users_dir/Pictures/VORN
check "the capture lands in the user's pictures" wait_for one_file "$pictures/VORN-*.bmp"
shot=$(compgen -G "$pictures/VORN-*.bmp" | head -1)
check "byte for byte the simulator's screen" cmp -s "$shot" "$VORN_REFERENCE_BMP"
check "serial.ini in the user's application data holds the link" \
  ini_holds_the_link "$users_dir/AppData/Local/VORN/vorn-screenshot/serial.ini"
nothing_beside() { [ ! -e "$installed/serial.ini" ] && ! compgen -G "$installed/VORN-*.bmp" >/dev/null; }
check "nothing written beside the installed program" nothing_beside
import -window root "$shots/installed-$locale.png"
check "closing the window ends the program with status 0" close_window
chmod -R u+w "$installed"

echo "-- the uninstaller"
# It copies itself away and returns at once; what it removes goes soon after.
wine 'C:\Program Files\VORN Screenshot\Uninstall.exe' /S
check "the program's folder is gone" wait_for test ! -e "$installed/vorn-screenshot.exe"
check "the Start menu entry is gone" wait_for test ! -e "$menu"
check "the Apps & features entry is gone" unregistered

echo "window end to end ($locale): $passed passed, $failed failed"
[ "$failed" -eq 0 ]
