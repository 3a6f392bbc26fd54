#!/usr/bin/env bash
# nimbra.exe with the real WebView2Loader.dll and no WebView2 runtime, as on a machine
# that lacks it: the window appears at 800 x 600 logical pixels (1200 x 900 at 144
# dpi), then the "Error" dialog; Return dismisses it, and the process exits with 101
# after writing "Failed to setup app: ..." to stderr. Then without a loader (the
# stand-in runtime's scenarios, scenarios.test.mjs, take every other path).
#   tests/windows/exe_test.sh BUILD_DIR
set -uo pipefail
build="$1"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

probe() { wine "$build/tests/nimbra-window-probe.exe" 2>/dev/null | tr -d '\r' >"$work/probe"; [ -s "$work/probe" ]; }
error_dialog() { xdotool search --name '^Error$' >"$work/dialog" 2>/dev/null; }

run_at_dpi() {
  local dpi="$1" expected="$2" icons="$3"
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  (cd "$work" && exec wine "$build/nimbra.exe" 2>"$work/stderr-$dpi") &
  local pid=$!
  check "$dpi dpi: the main window appears" wait_for 30 probe
  check "$dpi dpi: its client area is $expected (got $(cat "$work/probe"))" grep -qx "$expected" "$work/probe"
  # Wine hands the window's icons to X as _NET_WM_ICON: the small and the big image.
  local x_window
  x_window="$(xdotool search --name '^nimbra$' 2>/dev/null | head -1)"
  xprop -id "$x_window" _NET_WM_ICON 2>/dev/null | grep -o 'Icon ([0-9]* x [0-9]*)' >"$work/icons"
  check "$dpi dpi: the window shows the icon group's images ($(tr '\n' ' ' <"$work/icons"))" \
    grep -qx "$icons" <(tr '\n' ' ' <"$work/icons")
  check "$dpi dpi: the Error dialog appears" wait_for 30 error_dialog
  local dialog
  dialog="$(head -1 "$work/dialog")"
  [ -n "$dialog" ] && xdotool windowfocus --sync "$dialog" key Return >/dev/null 2>&1
  local waited=0
  while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 100 ]; do
    sleep 0.2
    waited=$((waited + 1))
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null
  fi
  wait "$pid"
  local status=$?
  check "$dpi dpi: Return dismisses it and the process exits with 101 (got $status)" test "$status" -eq 101
  check "$dpi dpi: stderr starts with 'Failed to setup app:'" grep -q '^Failed to setup app: ' "$work/stderr-$dpi"
  sed 's/^/# stderr: /' "$work/stderr-$dpi"
}

run_at_dpi 96 "800 600" "Icon (32 x 32) Icon (16 x 16) "
run_at_dpi 144 "1200 900" "Icon (48 x 48) Icon (24 x 24) "
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1

# Without the loader beside it the program still starts, says why it cannot go on in
# the Error dialog, and exits with 101: the loader is loaded at run time, not imported.
mkdir -p "$work/no-loader"
cp "$build/nimbra.exe" "$work/no-loader/"
(cd "$work/no-loader" && exec wine ./nimbra.exe 2>"$work/stderr-no-loader") &
pid=$!
check "without WebView2Loader.dll: the Error dialog appears" wait_for 30 error_dialog
dialog="$(head -1 "$work/dialog")"
[ -n "$dialog" ] && xdotool windowfocus --sync "$dialog" key Return >/dev/null 2>&1
exited() { ! kill -0 "$pid" 2>/dev/null; }
wait_for 20 exited || kill "$pid" 2>/dev/null
wait "$pid"
status=$?
check "without WebView2Loader.dll: exit 101 (got $status)" test "$status" -eq 101
check "without WebView2Loader.dll: stderr names the loader" \
  grep -q '^Failed to setup app: cannot load .*WebView2Loader.dll' "$work/stderr-no-loader"
sed 's/^/# stderr: /' "$work/stderr-no-loader"

finish
