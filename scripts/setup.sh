#!/usr/bin/env bash
# Brings a Debian 12 machine to the point where nimbra builds, runs and tests:
# installs the missing Debian packages, the page's test tooling from npm, then
# configures and builds the host. Run it as often as you like: when everything
# is already there it only checks, and the build is incremental.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

# The one list of what the project needs from Debian.
build_packages=(
  cmake g++ pkg-config
  libwebkit2gtk-4.1-dev libgtk-3-dev libbrotli-dev nlohmann-json3-dev brotli
  # reports by station code: the host's HTTPS client (TLS comes with glib-networking)
  libsoup-3.0-dev glib-networking
  googletest libgtest-dev
  # the Debian package: dpkg-shlibdeps (with file) computes its dependencies,
  # lintian checks it against Debian's policy
  dpkg-dev file lintian
)
runtime_packages=(
  # a virtual display and the tools the end-to-end tests drive it with
  xvfb xauth xdotool xclip x11-utils imagemagick openbox wmctrl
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
# Node.js may come from elsewhere (the machine's own, a version manager): only
# ask Debian for it when there is none.
command -v node >/dev/null 2>&1 || runtime_packages+=(nodejs)
command -v npm >/dev/null 2>&1 || runtime_packages+=(npm)

say() { printf 'setup: %s\n' "$*"; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing_packages() {
  local package
  for package in "$@"; do
    # db:Status-Abbrev is "ii " for an installed package
    if [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null)" != "ii " ]; then
      printf '%s\n' "$package"
    fi
  done
}

install_packages() {
  local missing
  mapfile -t missing < <(missing_packages "${build_packages[@]}" "${runtime_packages[@]}")
  if [ "${#missing[@]}" -eq 0 ]; then
    say "Debian packages: all present"
    return
  fi
  say "installing Debian packages: ${missing[*]}"
  # Wait for another apt run to release its lock instead of failing at once.
  local apt=(apt-get -q -o DPkg::Lock::Timeout=600)
  as_root env DEBIAN_FRONTEND=noninteractive "${apt[@]}" update
  as_root env DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
}

install_node_modules() {
  # npm ci records what it installed in node_modules/.package-lock.json.
  if [ -f node_modules/.package-lock.json ] && [ ! package-lock.json -nt node_modules/.package-lock.json ]; then
    say "node modules: up to date"
    return
  fi
  say "installing node modules (npm ci)"
  npm ci --no-audit --no-fund --loglevel=error
}

build() {
  if [ ! -f build/CMakeCache.txt ]; then
    say "configuring the build"
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
  fi
  say "building"
  cmake --build build -j2
}

install_packages
install_node_modules
build
say "ready: build/nimbra"
