# What the scripts share; sourced, never run. Nothing here exits: each function
# returns non-zero and says why, and the script that called it decides.
#   log_name    the word that starts every line `say` prints (default: the script's name)

log_name="${log_name:-$(basename "$0" .sh)}"
say() { printf '%s: %s\n' "$log_name" "$*"; }

# --- the one list of what nimbra needs from Debian --------------------------------------
# setup.sh installs the Linux side (build + display + linux), windows.sh the Windows side
# (build + display + windows).

# Both builds: the compiler and tools for this machine, and the libraries' headers and sources.
build_packages=(cmake g++ pkg-config libbrotli-dev nlohmann-json3-dev googletest)
# Both test runs: a virtual display driven with xdotool, pictures and icons read with
# ImageMagick, file types told by file.
display_packages=(xvfb xdotool x11-utils imagemagick file)
linux_packages=(
  libwebkit2gtk-4.1-dev libgtk-3-dev brotli libgtest-dev
  # reports by station code: the host's HTTPS client (TLS comes with glib-networking)
  libsoup-3.0-dev glib-networking
  # the Debian package: dpkg-shlibdeps computes its dependencies, lintian checks it
  # against Debian's policy
  dpkg-dev lintian
  # the end-to-end tests: the clipboard, a window manager to close windows with
  xauth xclip openbox wmctrl
  # and what a screen reader hears (the live region), read from the app's accessibility tree
  # (AT-SPI) on a private session bus with Debian's Python and its GObject bindings
  dbus-daemon at-spi2-core python3-gi gir1.2-atspi-2.0
  # the browser of the page's browser tests
  chromium
  # text, and colour emoji for the weather icons
  fonts-dejavu-core fonts-noto-color-emoji
  # validators of the installed desktop entry and AppStream metadata
  desktop-file-utils appstream
  # the schema check of the simulator weather presets the tests write, and the German
  # locale their decimal-point test makes (localedef's sources)
  libxml2-utils locales
)
windows_packages=(
  # the cross compiler; the WebView2 SDK's download checks certificates
  g++-mingw-w64-x86-64-posix ca-certificates
  # installer, portable zip, resource checks
  nsis zip icoutils
  # the tests under Wine
  wine wine64 fonts-wine
  # the WebView2 bridge script's test in a real browser
  chromium
)
# Node.js runs the page's, the end-to-end and the bridge's tests. It may come from
# elsewhere (the machine's own, a version manager): only ask Debian for it when there is none.
node_packages=()
command -v node >/dev/null 2>&1 || node_packages+=(nodejs)
command -v npm >/dev/null 2>&1 || node_packages+=(npm)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs those of the named Debian packages that are missing.
install_packages() {
  local missing=() package
  for package in "$@"; do
    # db:Status-Abbrev is "ii " for an installed package
    [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null)" = "ii " ] || missing+=("$package")
  done
  if [ "${#missing[@]}" -eq 0 ]; then
    say "Debian packages: all present"
    return 0
  fi
  say "installing Debian packages: ${missing[*]}"
  # Wait for another apt run to release its lock instead of failing at once.
  local apt=(apt-get -q -o DPkg::Lock::Timeout=600)
  as_root env DEBIAN_FRONTEND=noninteractive "${apt[@]}" update &&
    as_root env DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
}

# The tests' npm tooling (package-lock.json) in node_modules of the current folder, the
# repository's root.
install_node_modules() {
  # npm ci records what it installed in node_modules/.package-lock.json.
  if [ -f node_modules/.package-lock.json ] && [ ! package-lock.json -nt node_modules/.package-lock.json ]; then
    say "node modules: up to date"
    return 0
  fi
  say "installing node modules (npm ci)"
  npm ci --no-audit --no-fund --loglevel=error
}

# A scratch directory for this run, $work (nimbra-NAME.XXXXXX under TMPDIR), holding a
# throwaway home and the suite logs. On exit ON_EXIT (a command, optional) runs first, then
# Xvfb stops and the directory goes.
work="" scratch_on_exit=""
start_scratch() {
  work="$(mktemp -d "${TMPDIR:-/tmp}/nimbra-$1.XXXXXX")"
  scratch_on_exit="${2:-}"
  suite_logs="$work"
  trap end_scratch EXIT
  trap 'exit 130' INT TERM
  use_throwaway_home "$work"
}

end_scratch() {
  [ -z "$scratch_on_exit" ] || $scratch_on_exit
  stop_xvfb
  rm -rf "$work"
}

# What runs under test (the app, WebKit, Chromium, Mesa, Wine) writes profiles and caches
# under the home and XDG directories: give them throwaway ones below DIR, and keep them off
# whatever desktop this was started from.
use_throwaway_home() {
  local dir="$1"
  export HOME="$dir/home"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
  export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
  export XDG_RUNTIME_DIR="$dir/runtime"
  mkdir -p "$HOME" && mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS XAUTHORITY
}

# Starts a private Xvfb (it picks a free display number itself) with its log in DIR and
# a screen of GEOMETRY (e.g. 1280x1024x24); sets xvfb_pid and xvfb_display (":N") once
# the server answers a client. Says why and returns 1 when it does not.
xvfb_pid="" xvfb_display=""
start_xvfb() {
  local dir="$1" geometry="$2" number=""
  Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset 3>"$dir/xvfb-display" 2>"$dir/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 150); do
    kill -0 "$xvfb_pid" 2>/dev/null || break
    [ -n "$number" ] || number="$(cat "$dir/xvfb-display" 2>/dev/null)"
    # Alive is not enough: the display must take a client.
    if [[ "$number" =~ ^[0-9]+$ ]] && xdpyinfo -display ":$number" >/dev/null 2>&1; then
      xvfb_display=":$number"
      return 0
    fi
    sleep 0.1
  done
  say "Xvfb did not start:"
  cat "$dir/xvfb.log"
  stop_xvfb
  return 1
}

stop_xvfb() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  xvfb_pid="" xvfb_display=""
}

# --- the suite runner ----------------------------------------------------------------------
# `suite NAME COMMAND...` runs one suite, shows its output and keeps its counts from the
# runner's closing lines; `suite_summary` prints a line a suite and the closing line
# "N passed, N failed, N skipped", and returns non-zero when anything failed. Logs go to
# suite_logs (a directory; start_scratch sets it).
suite_logs=""
suite_names=() suite_statuses=() suite_counts=() suite_times=()
total_passed=0 total_failed=0 total_skipped=0

now_ms() { date +%s%3N; }
# The last "<word> N" summary line of node's test runner (TAP "# pass 3" or spec "ℹ pass 3").
node_count() { grep -Eo "^(# |ℹ )$1 [0-9]+" "$2" | tail -1 | grep -Eo '[0-9]+$' || echo 0; }

suite() {
  local name="$1"
  shift
  local log="$suite_logs/suite-${#suite_names[@]}.log" started status
  printf '\n==== %s: %s\n' "$name" "$*"
  started=$(now_ms)
  "$@" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  local passed=0 failed=0 skipped=0 line n
  # A suite that sums up its own parts closes with the line suite_summary prints.
  if line="$(grep -Ex '[0-9]+ passed, [0-9]+ failed(, [0-9]+ skipped)?' "$log" | tail -1)" && [ -n "$line" ]; then
    read -r passed _ failed _ skipped _ <<<"${line//,/}"
    skipped="${skipped:-0}"
  elif line="$(grep -Eo '[0-9]+ tests failed out of [0-9]+' "$log" | tail -1)" && [ -n "$line" ]; then
    read -r failed _ _ _ _ n <<<"$line"
    skipped=$(grep -Ec '\*\*\*(Skipped|Not Run)' "$log")
    passed=$((n - failed - skipped))
  else
    passed=$(node_count pass "$log")
    failed=$(($(node_count fail "$log") + $(node_count cancelled "$log")))
    skipped=$(($(node_count skipped "$log") + $(node_count todo "$log")))
  fi
  # A suite that failed before counting anything (a crash, a missing build) still counts
  # as a failure.
  if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
  local elapsed=$(($(now_ms) - started))
  suite_names+=("$name")
  suite_statuses+=("$([ "$status" -eq 0 ] && echo ok || echo "FAILED ($status)")")
  suite_counts+=("$passed passed, $failed failed, $skipped skipped")
  suite_times+=("$((elapsed / 1000)).$((elapsed % 1000 / 100)) s")
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  total_skipped=$((total_skipped + skipped))
}

suite_summary() {
  local i
  printf '\n==== %s: summary\n' "$log_name"
  for i in "${!suite_names[@]}"; do
    printf '%-40s %-12s %-40s %s\n' "${suite_names[$i]}" "${suite_statuses[$i]}" "${suite_counts[$i]}" "${suite_times[$i]}"
  done
  echo "$total_passed passed, $total_failed failed, $total_skipped skipped"
  [ "$total_failed" -eq 0 ]
}
