#!/usr/bin/env bash
# The Debian package: builds it, lets lintian and desktop-file-validate judge it, unpacks
# it into a temporary root and runs what it holds: vorn-scpi --capture against the
# simulated oscilloscope, and the window as an unprivileged user whose program folder is
# read-only (settings must land in its configuration folder, the pictures folder appear).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
rm -rf build/default/package
(cd build/default && cpack -G DEB >/dev/null)
deb=$(ls build/default/package/vorn-screenshot_*.deb)
echo "== package $deb"

work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=lib/testkit.sh
. scripts/lib/testkit.sh
lintian_ok() { lintian --fail-on error --tag-display-limit 0 "$deb"; }
check "lintian finds no error" lintian_ok

root=$work/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/vorn-screenshot usr/bin/vorn-scpi usr/lib/udev/rules.d/60-vorn-scope.rules \
  usr/share/applications/vorn-screenshot.desktop \
  usr/share/icons/hicolor/16x16/apps/vorn-screenshot.png usr/share/icons/hicolor/64x64/apps/vorn-screenshot.png \
  usr/share/man/man1/vorn-screenshot.1.gz usr/share/man/man1/vorn-scpi.1.gz \
  usr/share/doc/vorn-screenshot/copyright usr/share/doc/vorn-screenshot/changelog.gz; do
  check "the package holds /$f" test -s "$root/$f"
done
check "the desktop entry is valid" desktop-file-validate "$root/usr/share/applications/vorn-screenshot.desktop"
man_names() { zcat "$root/usr/share/man/man1/vorn-scpi.1.gz" | grep -q 'capture'; }
check "the man page of vorn-scpi holds its options" man_names

# vorn-scpi from the package against the simulator.
start_sim port
mkdir "$work/shots"
captured() {
  local path
  path=$("$root/usr/bin/vorn-scpi" --tcp "127.0.0.1:$port" --capture --dir "$work/shots")
  [ "$(stat -c %s "$path")" = 6220854 ]
}
check "the packaged vorn-scpi captures" captured

# The window as nobody: the program's folder belongs to root, so it takes no files.
home=$work/home
mkdir -p "$home"
chown nobody "$home"
setpriv --reuid=nobody --regid=nogroup --clear-groups \
  env -i HOME="$home" PATH=/usr/bin:/bin QT_QPA_PLATFORM=offscreen \
  "$root/usr/bin/vorn-screenshot" >"$work/window.log" 2>&1 &
pids+=($!)
ini=$home/.config/VORN/vorn-screenshot/serial.ini
for _ in $(seq 200); do [ -s "$ini" ] && grep -q '^Copy2Clip=' "$ini" && break; sleep 0.05; done
check "serial.ini lands in the user's configuration folder" test -s "$ini"
check "the pictures folder is made" test -d "$home/Pictures/VORN"
check "nothing is written beside the program" test ! -e "$root/usr/bin/serial.ini"
check "the console names both folders" grep -qF "settings: $ini; screenshots: $home/Pictures/VORN" "$work/window.log"

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
