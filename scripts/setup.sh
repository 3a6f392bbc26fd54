#!/usr/bin/env bash
# Brings a Debian 12 machine to the point where nimbra builds, runs and tests:
# installs the missing Debian packages, the page's test tooling from npm, then
# configures and builds the host. Run it as often as you like: when everything
# is already there it only checks, and the build is incremental.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

# shellcheck source=lib.sh
. "$root/scripts/lib.sh"

# The Linux side of the one list of Debian packages (scripts/lib.sh).
packages=("${build_packages[@]}" "${display_packages[@]}" "${linux_packages[@]}" "${node_packages[@]}")

build() {
  if [ ! -f build/CMakeCache.txt ]; then
    say "configuring the build"
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
  fi
  say "building"
  cmake --build build -j2
}

install_packages "${packages[@]}"
install_node_modules
build
say "ready: build/nimbra"
