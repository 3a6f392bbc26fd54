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
# Closes with "N passed, N failed"; exits non-zero when anything failed.
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
out="$root/build-windows"
started=$(date +%s)

say() { printf 'windows: %s\n' "$*"; }
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

packages=(
  # the build-time tools, built for this machine
  cmake g++ pkg-config libbrotli-dev
  # the cross compiler and the Windows dependencies' sources
  g++-mingw-w64-x86-64-posix googletest nlohmann-json3-dev ca-certificates
  # installer, portable zip, resource checks
  nsis zip icoutils imagemagick file
  # the tests: Wine in a virtual display, driven with xdotool
  wine wine64 fonts-wine xvfb xdotool x11-utils
)

install_packages() {
  local missing=() package
  for package in "${packages[@]}"; do
    [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null)" = "ii " ] || missing+=("$package")
  done
  if [ "${#missing[@]}" -eq 0 ]; then
    say "Debian packages: all present"
    return 0
  fi
  say "installing Debian packages: ${missing[*]}"
  local apt=(apt-get -q -o DPkg::Lock::Timeout=600)
  as_root env DEBIAN_FRONTEND=noninteractive "${apt[@]}" update &&
    as_root env DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
}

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

if ! install_packages; then
  say "installing the packages failed"
  echo "0 passed, 1 failed"
  exit 1
fi
if ! build; then
  say "the Windows build failed (see above; a failed fetch of the WebView2 SDK is named there)"
  echo "0 passed, 1 failed"
  exit 1
fi
[ "${1:-}" = "--build" ] && exit 0

# --- the tests, under Wine in a prefix and a display of their own ----------------------
work="$(mktemp -d "${TMPDIR:-/tmp}/nimbra-windows.XXXXXX")"
export WINEPREFIX="$work/prefix"
xvfb_pid=""
cleanup() {
  wineserver -k 2>/dev/null
  # Wine keeps its server's socket in /tmp/wine-*/server-<device>-<inode of the prefix>.
  if [ -d "$WINEPREFIX" ]; then
    local server
    server="server-$(printf '%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))"
    for folder in /tmp/wine-*/"$server"; do
      [ -d "$folder" ] || continue
      rm -rf "$folder"
      rmdir "$(dirname "$folder")" 2>/dev/null
    done
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" WINEDEBUG=-all
# No Mono or Gecko prompts, no menu entries written for the desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$HOME"
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS XAUTHORITY

# The display first: Wine's desktop process keeps the one it started with.
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  grep -Eq '^[0-9]+$' "$work/display" 2>/dev/null && break
  sleep 0.1
done
export DISPLAY=":$(cat "$work/display")"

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

total_passed=0 total_failed=0
names=() results=()
suite() {
  local name="$1"
  shift
  local log="$work/suite.log" passed=0 failed=0 line
  printf '\n==== windows: %s\n' "$name"
  "$@" 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  if line="$(grep -Eo '[0-9]+ tests failed out of [0-9]+' "$log" | tail -1)" && [ -n "$line" ]; then
    read -r failed _ _ _ _ passed <<<"$line"
    passed=$((passed - failed))
  elif line="$(grep -Ex '[0-9]+ passed, [0-9]+ failed' "$log" | tail -1)" && [ -n "$line" ]; then
    passed="${line%% *}"
    failed="$(echo "$line" | awk '{print $3}')"
  else
    passed="$(grep -Eo '^(# |ℹ )pass [0-9]+' "$log" | tail -1 | grep -Eo '[0-9]+$' || echo 0)"
    failed="$(grep -Eo '^(# |ℹ )fail [0-9]+' "$log" | tail -1 | grep -Eo '[0-9]+$' || echo 0)"
  fi
  if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  names+=("$name")
  results+=("$passed passed, $failed failed")
}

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
if command -v node >/dev/null 2>&1; then
  suite "nimbra.exe on a stand-in WebView2 runtime" env NIMBRA_WINDOWS_BUILD="$out" \
    node --test --test-reporter=spec tests/windows/scenarios.test.mjs
  suite "WebView2 bridge script (Node, Chromium)" node --test --test-reporter=spec tests/bridge/
else
  say "the WebView2 bridge script's tests are skipped: no Node.js here (scripts/setup.sh installs it)"
fi

printf '\n==== windows: summary\n'
for i in "${!names[@]}"; do
  printf '%-40s %s\n' "${names[$i]}" "${results[$i]}"
done
say "exe $(stat -c %s "$out/nimbra.exe") bytes, installer $(stat -c %s "$out/nimbra-$version-setup.exe") bytes, $(($(date +%s) - started)) s in all"
echo "$total_passed passed, $total_failed failed"
[ "$total_failed" -eq 0 ]
