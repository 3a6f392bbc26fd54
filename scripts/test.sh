#!/usr/bin/env bash
# Installs and builds what is missing (setup.sh), then runs every test suite:
# the host's unit tests (those that need a display under a private Xvfb), the
# same again built with sanitizers (scripts/sanitize.sh, in build-asan), the
# page in jsdom, the page in Chromium, the decoders and the page fuzzed, the
# whole report corpus through the page in Chromium, the built app end to end,
# its Debian package built, inspected, installed and started, and the Windows
# build with its tests under Wine (scripts/windows.sh). Every
# suite runs even when an earlier one fails; the exit code is non-zero when
# any failed.
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

if ! bash scripts/setup.sh; then
  echo "test: setup failed; no suite was run"
  exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/nimbra-test.XXXXXX")"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# What runs under test (the app, WebKit, Chromium, Mesa) writes profiles and
# caches under the home and XDG directories: give them throwaway ones, and
# keep the tests off whatever desktop this was started from.
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS XAUTHORITY

# A display for the host tests labelled `display`; Xvfb picks a free number.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  local number
  for _ in $(seq 100); do
    number="$(cat "$work/display")"
    if [[ "$number" =~ ^[0-9]+$ ]]; then
      test_display=":$number"
      return 0
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "test: Xvfb did not start:"
  cat "$work/xvfb.log"
  return 1
}
test_display=""
start_xvfb

names=() statuses=() counts=() times=()
now_ms() { date +%s%3N; }
# The last "<word> N" summary line of node's test runner (TAP "# pass 3" or spec "ℹ pass 3").
node_count() { grep -Eo "^(# |ℹ )$1 [0-9]+" "$2" | tail -1 | grep -Eo '[0-9]+$' || echo 0; }
total_passed=0 total_failed=0 total_skipped=0

# Runs one suite, shows its output and keeps its counts from the runner's
# closing lines (ctest's "N tests failed out of M", node's "# pass N" ...).
suite() {
  local name="$1"
  shift
  local log="$work/suite-${#names[@]}.log" started status
  printf '\n==== %s: %s\n' "$name" "$*"
  started=$(now_ms)
  "$@" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  local passed=0 failed=0 skipped=0 line n
  # A suite that sums up its own parts closes with "N passed, N failed" (scripts/windows.sh).
  if line="$(grep -Ex '[0-9]+ passed, [0-9]+ failed' "$log" | tail -1)" && [ -n "$line" ]; then
    read -r passed _ failed _ <<<"$line"
  elif line="$(grep -Eo '[0-9]+ tests failed out of [0-9]+' "$log" | tail -1)" && [ -n "$line" ]; then
    read -r failed _ _ _ _ n <<<"$line"
    passed=$((n - failed))
    skipped=$(grep -Ec '\*\*\*(Skipped|Not Run)' "$log")
    passed=$((passed - skipped))
  else
    passed=$(node_count pass "$log")
    failed=$(($(node_count fail "$log") + $(node_count cancelled "$log")))
    skipped=$(($(node_count skipped "$log") + $(node_count todo "$log")))
  fi
  # A suite that failed before counting anything (a crash, a missing build)
  # still counts as a failure.
  if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
  names+=("$name")
  statuses+=("$([ "$status" -eq 0 ] && echo ok || echo "FAILED ($status)")")
  counts+=("$passed passed, $failed failed, $skipped skipped")
  local elapsed=$(($(now_ms) - started))
  times+=("$((elapsed / 1000)).$((elapsed % 1000 / 100)) s")
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  total_skipped=$((total_skipped + skipped))
}

suite "host unit tests" ctest --test-dir build --output-on-failure --no-tests=error -LE display
if [ -n "$test_display" ]; then
  suite "host display tests" env DISPLAY="$test_display" ctest --test-dir build --output-on-failure -L display
else
  suite "host display tests" false
fi
# The same tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
suite "host unit (ASan)" bash scripts/sanitize.sh core
if [ -n "$test_display" ]; then
  suite "host display (ASan)" env DISPLAY="$test_display" bash scripts/sanitize.sh display
else
  suite "host display (ASan)" false
fi
suite "page (jsdom)" node --test --test-reporter=spec tests/page/
suite "page (Chromium)" node --test --test-reporter=spec tests/browser/
suite "page fuzz" node --test --test-reporter=spec tests/fuzz/
suite "corpus (Chromium)" node --test --test-reporter=spec tests/corpus/
suite "app end to end" node --test --test-reporter=spec tests/e2e/
suite "package" node --test --test-reporter=spec tests/package/
# The Windows build from the same tree, and its tests under Wine.
suite "windows (Wine)" bash scripts/windows.sh

printf '\n==== summary\n'
for i in "${!names[@]}"; do
  printf '%-20s %-12s %-40s %s\n' "${names[$i]}" "${statuses[$i]}" "${counts[$i]}" "${times[$i]}"
done
echo "total: $total_passed passed, $total_failed failed, $total_skipped skipped"
[ "$total_failed" -eq 0 ]
