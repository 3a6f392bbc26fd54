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

# shellcheck source=lib.sh
. "$root/scripts/lib.sh"

if ! bash scripts/setup.sh; then
  say "setup failed; no suite was run"
  exit 1
fi

start_scratch test
# A display for the host tests labelled `display`.
test_display=""
start_xvfb "$work" 1280x1024x24 && test_display="$xvfb_display"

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
suite "airports and magnetic variation" node --test --test-reporter=spec tests/airports/
suite "page fuzz" node --test --test-reporter=spec tests/fuzz/
suite "corpus (Chromium)" node --test --test-reporter=spec tests/corpus/
suite "app end to end" node --test --test-reporter=spec tests/e2e/
suite "package" node --test --test-reporter=spec tests/package/
# The Windows build from the same tree, and its tests under Wine.
suite "windows (Wine)" bash scripts/windows.sh

suite_summary
