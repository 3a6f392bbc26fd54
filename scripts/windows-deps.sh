#!/usr/bin/env bash
# Builds the libraries the Windows host links against, for x86_64-w64-mingw32, into
# DIR/prefix (default build-windows/deps): Brotli's decoder from Debian's brotli
# source package, GoogleTest from Debian's googletest sources, and nlohmann-json's
# headers and CMake package staged from Debian's nlohmann-json3-dev. The machine's
# apt sources stay untouched: the source package comes through a private apt
# configuration under DIR. Each part is built once; delete DIR to start over.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="$(realpath -m "${1:-$root/build-windows/deps}")"
prefix="$deps/prefix"
triple=x86_64-w64-mingw32
cc=$triple-gcc-posix
ar=$triple-gcc-ar-posix
mkdir -p "$prefix/include" "$prefix/lib"

say() { printf 'windows-deps: %s\n' "$*"; }

# Brotli: only the decoder (common + dec) as one static library, which is all the
# host uses; Brotli's own CMake install wants every target.
brotli() {
  if [ -f "$prefix/lib/libbrotlidec.a" ]; then
    say "brotli: present"
    return
  fi
  local apt_dir="$deps/apt" source_dir="$deps/src"
  mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$source_dir"
  cat >"$apt_dir/sources/debian.sources" <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  local apt=(apt-get -q -o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "Debug::NoLocking=1"
    -o "APT::Sandbox::User=$(id -un)")
  say "brotli: fetching Debian's source package"
  "${apt[@]}" update >"$apt_dir/update.log" 2>&1 || { cat "$apt_dir/update.log"; return 1; }
  # apt checks the files against the signed index; unpack the upstream tarball ourselves
  # so that dpkg-dev is not needed.
  (cd "$source_dir" && "${apt[@]}" source --download-only brotli)
  local tarball
  tarball="$(ls "$source_dir"/brotli_*.orig.tar.* | head -1)"
  rm -rf "$source_dir/brotli" && mkdir -p "$source_dir/brotli"
  tar -xf "$tarball" -C "$source_dir/brotli" --strip-components=1

  say "brotli: building the decoder ($(basename "$tarball"))"
  local objects="$deps/build/brotli"
  rm -rf "$objects" && mkdir -p "$objects"
  local file
  for file in "$source_dir"/brotli/c/common/*.c "$source_dir"/brotli/c/dec/*.c; do
    "$cc" -O2 -I"$source_dir/brotli/c/include" -c "$file" \
      -o "$objects/$(basename "$(dirname "$file")")_$(basename "${file%.c}").o"
  done
  "$ar" rcs "$prefix/lib/libbrotlidec.a" "$objects"/*.o
  rm -rf "$prefix/include/brotli"
  cp -r "$source_dir/brotli/c/include/brotli" "$prefix/include/"
}

googletest() {
  if [ -f "$prefix/lib/libgtest.a" ]; then
    say "googletest: present"
    return
  fi
  say "googletest: building Debian's sources from /usr/src/googletest"
  cmake -S /usr/src/googletest -B "$deps/build/googletest" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=OFF >/dev/null
  cmake --build "$deps/build/googletest" -j2 >/dev/null
  cmake --install "$deps/build/googletest" >/dev/null
}

# Header-only: copy the headers and the CMake package rather than point the cross
# build at /usr, whose glibc headers would then leak into it.
nlohmann_json() {
  if [ -f "$prefix/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake" ]; then
    say "nlohmann-json: present"
    return
  fi
  say "nlohmann-json: staging Debian's headers"
  rm -rf "$prefix/include/nlohmann" && cp -r /usr/include/nlohmann "$prefix/include/"
  mkdir -p "$prefix/share/cmake"
  rm -rf "$prefix/share/cmake/nlohmann_json" && cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
}

brotli
googletest
nlohmann_json
say "ready: $prefix"
