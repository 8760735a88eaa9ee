#!/usr/bin/env bash
# Usage: ts_current.sh LUPDATE TS LUPDATE-ARGUMENTS...
# Runs lupdate over a copy of TS and fails, showing the difference, when the copy changes.
set -eu
lupdate=$1
ts=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$ts" "$work/current.ts"
"$lupdate" -silent "$@" -ts "$work/current.ts" 2>"$work/lupdate.log" || { cat "$work/lupdate.log"; exit 1; }
if ! diff -u "$ts" "$work/current.ts"; then
  echo "FAILED: $ts does not hold the window's texts as they are now; run the update_translations target"
  echo "and translate what it marks unfinished (docs/window.md: Languages)"
  exit 1
fi
echo "$ts holds the window's texts"
