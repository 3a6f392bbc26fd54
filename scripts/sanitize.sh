#!/usr/bin/env bash
# The host's tests built with AddressSanitizer and UndefinedBehaviorSanitizer, in
# build-asan beside the ordinary build (configured once, then incremental; only the
# test programs and what they link are built), and run by CTest label:
#
#   scripts/sanitize.sh core      the unit tests (with the GTK layer's that need no display)
#   scripts/sanitize.sh display   the window tests (DISPLAY must name an X server)
#
# Any report ends the test program, so a finding fails its test. Leak detection is on
# for both: GLib hands out objects from its own slices unless told to use malloc, which
# would hide a leaked GObject, and the one-time allocations that fontconfig and
# JavaScriptCore keep to the end of the process are suppressed (tests/host/lsan.supp).
set -euo pipefail

label="${1:-}"
case "$label" in
  core | display) ;;
  *)
    echo "usage: $0 core|display" >&2
    exit 2
    ;;
esac

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build=build-asan

# shellcheck source=lib.sh
. "$root/scripts/lib.sh"
install_packages "${build_packages[@]}" "${linux_packages[@]}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DNIMBRA_SANITIZE=ON -DNIMBRA_BUILD_BENCH=OFF
fi
cmake --build "$build" -j2 --target nimbra_core_tests nimbra_platform_tests nimbra_window_tests

# Whole stacks for every allocation (GLib is built without frame pointers, so the fast
# unwinder stops in g_malloc): a suppression can then name the function that leaked.
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:strict_string_checks=1:halt_on_error=1:fast_unwind_on_malloc=0"
export LSAN_OPTIONS="suppressions=$root/tests/host/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export G_SLICE=always-malloc
labels="$label"
[ "$label" = core ] && labels='core|platform'
ctest --test-dir "$build" --output-on-failure --no-tests=error -L "$labels"
