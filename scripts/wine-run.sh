#!/usr/bin/env bash
# Runs a Windows program of ours under Wine, quietly. The caller chooses WINEPREFIX (the
# test command makes a fresh one); 64-bit programs go to the 64-bit loader. Programs that
# use Qt find its DLLs and the compiler's runtime DLLs on the search path, as they would
# beside an installed program.
export WINEDEBUG=-all
root=$(cd "$(dirname "$0")/.." && pwd)
dirs=("$root/build/mingw-qt-x86_64/bin"
      "$(dirname "$(realpath "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")")"
      "$(dirname "$(realpath "$(x86_64-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")")")
path=
for d in "${dirs[@]}"; do path+="Z:${d//\//\\};"; done
export WINEPATH="$path${WINEPATH:-}"
exec /usr/lib/wine/wine64 "$@"
