#!/usr/bin/env bash
# nimbra for Windows, from Debian 12: installs what is missing, cross-builds
# build-windows/nimbra.exe with mingw-w64, packs the installer
# build-windows/nimbra-<version>-setup.exe (NSIS) and a portable zip (the program and
# its WebView2 loader), then runs the Windows tests under Wine in a private prefix
# and a private Xvfb: the core's unit tests and the Win32 layer's (CTest), the
# program itself without a WebView2 runtime, its resources and imports, the
# installer's silent round trip, and the WebView2 bridge script in Node.
#   ./scripts/windows.sh            build and test
#   ./scripts/windows.sh --build    build and pack only
# Closes with "N passed, N failed, N skipped"; exits non-zero when anything failed.
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
out="$root/build-windows"
started=$(date +%s)

# shellcheck source=lib.sh
. "$root/scripts/lib.sh"

build() {
  bash scripts/windows-deps.sh "$out/deps" || return 1
  say "building the embedding tools for this machine"
  if [ ! -f "$out/host-tools/CMakeCache.txt" ]; then
    cmake -S . -B "$out/host-tools" -DCMAKE_BUILD_TYPE=Release -DNIMBRA_TOOLS_ONLY=ON >/dev/null || return 1
  fi
  cmake --build "$out/host-tools" -j2 >/dev/null || return 1
  say "cross-building for Windows (the WebView2 SDK is fetched into $out/webview2)"
  if [ ! -f "$out/CMakeCache.txt" ]; then
    if ! cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
      -DNIMBRA_WINDOWS_DEPS="$out/deps/prefix" -DNIMBRA_HOST_TOOLS="$out/host-tools"; then
      rm -f "$out/CMakeCache.txt"
      return 1
    fi
  fi
  cmake --build "$out" -j2 || return 1

  version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/CMakeCache.txt")"
  say "packing the installer and the portable zip"
  makensis -V2 -DVERSION="$version" -DBUILD_DIR="$out" -DICON="$root/host/icons/nimbra.ico" \
    -DOUTFILE="$out/nimbra-$version-setup.exe" packaging/windows/installer.nsi || return 1
  rm -f "$out/nimbra-$version-portable.zip"
  (cd "$out" && zip -q -X "nimbra-$version-portable.zip" nimbra.exe WebView2Loader.dll) || return 1
  ls -l "$out/nimbra.exe" "$out/nimbra-$version-setup.exe" "$out/nimbra-$version-portable.zip" |
    awk '{print "windows: built " $NF " (" $5 " bytes)"}'
}

# Ends the run before any test could run: one failure, in the closing line's form.
give_up() {
  say "$*"
  echo "0 passed, 1 failed, 0 skipped"
  exit 1
}

install_packages "${build_packages[@]}" "${display_packages[@]}" "${windows_packages[@]}" "${node_packages[@]}" ||
  give_up "installing the packages failed"
build || give_up "the Windows build failed (see above; a failed fetch of the WebView2 SDK is named there)"
[ "${1:-}" = "--build" ] && exit 0
# The scenario and bridge suites run in Node; the bridge's drives Chromium with playwright-core.
install_node_modules || give_up "installing the node modules failed"

# --- the tests, under Wine in a prefix and a display of their own ----------------------
end_wine() {
  wineserver -k 2>/dev/null
  # Wine keeps its server's socket in /tmp/wine-*/server-<device>-<inode of the prefix>.
  if [ -d "${WINEPREFIX:-}" ]; then
    local server
    server="server-$(printf '%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))"
    for folder in /tmp/wine-*/"$server"; do
      [ -d "$folder" ] || continue
      rm -rf "$folder"
      rmdir "$(dirname "$folder")" 2>/dev/null
    done
  fi
}
start_scratch windows end_wine
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
# No Mono or Gecko prompts, no menu entries written for the desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# The display first: Wine's desktop process keeps the one it started with.
start_xvfb "$work" 1920x1200x24 || give_up "no virtual display for the tests under Wine"
export DISPLAY="$xvfb_display"

say "preparing a Wine prefix"
wineboot --init >/dev/null 2>&1
# Unmanaged windows: no window manager, and no 2 s wait on every hide and destroy.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null
# One server for all the tests, warmed up once: each Wine start then costs a tenth of
# a second instead of seconds. The server that wineboot left must be gone first, or
# "-p" finds it running and the tests get one that quits between them.
wineserver -w
wineserver -p
wine cmd /c exit >/dev/null 2>&1

# Under Wine a test process now and then does not start at all (about one run of the
# suite in five): it ends within a fraction of a second having printed nothing. Such a
# test did not fail; it is run once more, and the output says so. A test that started
# and failed is a failure, and nothing is run again then.
did_not_start() {
  awk -v name="$1" '
    $0 ~ /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); inside = ($0 == name); next }
    inside && /^----------*$/ { output = 1; lines = 0; next }
    inside && /^<end of output>$/ { output = 0; next }
    inside && output { lines++ }
    inside && /^Test time = / { seconds = $4; found = 1; exit }
    END { exit !(found && lines == 0 && seconds < 0.5) }
  ' "$out/Testing/Temporary/LastTest.log"
}

ctest_under_wine() {
  local log="$work/ctest.log"
  ctest --test-dir "$out" --output-on-failure --no-tests=error 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  [ "$status" -eq 0 ] && return 0
  local failed_list="$out/Testing/Temporary/LastTestsFailed.log" names=() name total
  [ -f "$failed_list" ] || return "$status"
  while IFS=: read -r _ name; do
    did_not_start "$name" || return "$status"
    names+=("$name")
  done <"$failed_list"
  [ "${#names[@]}" -gt 0 ] || return "$status"
  total="$(grep -Eo 'tests failed out of [0-9]+' "$log" | tail -1 | grep -Eo '[0-9]+$')"
  say "retry: ${#names[@]} test process(es) did not start under Wine (no output): ${names[*]}; running them once more"
  local pattern
  pattern="^($(printf '%s|' "${names[@]}" | sed 's/[.[\*^$()+?{}]/\\&/g; s/|$//'))\$"
  ctest --test-dir "$out" --output-on-failure -R "$pattern" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  local still
  still="$(grep -Eo '[0-9]+ tests failed out of' "$log" | tail -1 | grep -Eo '^[0-9]+')"
  echo "${still:-1} tests failed out of $total"
  return "$status"
}

suite "unit tests under Wine (CTest)" ctest_under_wine
suite "nimbra.exe without a WebView2 runtime" bash tests/windows/exe_test.sh "$out"
suite "resources and imports" bash tests/windows/resources_test.sh "$out" "$root"
suite "installer and portable zip" bash tests/windows/installer_test.sh "$out/nimbra-$version-setup.exe" \
  "$out/nimbra-$version-portable.zip"
suite "nimbra.exe on a stand-in WebView2 runtime" env NIMBRA_WINDOWS_BUILD="$out" \
  node --test --test-reporter=spec tests/windows/scenarios.test.mjs
suite "WebView2 bridge script (Node, Chromium)" node --test --test-reporter=spec tests/bridge/

say "exe $(stat -c %s "$out/nimbra.exe") bytes, installer $(stat -c %s "$out/nimbra-$version-setup.exe") bytes, $(($(date +%s) - started)) s in all"
suite_summary
