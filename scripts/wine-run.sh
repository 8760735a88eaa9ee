#!/usr/bin/env bash
# Runs a Windows program of ours under Wine, quietly. The caller chooses WINEPREFIX (the
# test command makes a fresh one); 64-bit programs go to the 64-bit loader.
export WINEDEBUG=-all
exec /usr/lib/wine/wine64 "$@"
