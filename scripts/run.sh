#!/usr/bin/env bash
# Installs what is missing, builds, and opens nimbra on its sample report.
# Without a usable display it runs nimbra in a virtual one and saves a
# screenshot of the window instead (out/nimbra-sample.png, and
# out/nimbra-sample-results.png scrolled to the result cards).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"

x11_usable() { [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; }
wayland_usable() { [ -n "${WAYLAND_DISPLAY:-}" ] && [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/$WAYLAND_DISPLAY" ]; }

if x11_usable || wayland_usable; then
  echo "run: opening nimbra; close its window to end"
  exec "$root/build/nimbra"
fi

if [ -z "${DISPLAY:-}" ]; then
  echo "run: no display (DISPLAY is empty): running nimbra in a virtual display (Xvfb) and saving a screenshot instead"
else
  echo "run: display $DISPLAY cannot be opened: running nimbra in a virtual display (Xvfb) and saving a screenshot instead"
fi
shot="$root/out/nimbra-sample.png"
node "$root/scripts/snapshot.mjs" "$shot"
echo "run: screenshot of nimbra on its sample report: $shot"
echo "run: the same, scrolled to the result cards: ${shot%.png}-results.png"
