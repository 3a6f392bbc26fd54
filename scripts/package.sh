#!/usr/bin/env bash
# Builds the Debian package of nimbra: installs what is missing and builds
# (setup.sh), then packs the build with CPack into build/. Install the package
# it names with `sudo apt install ./build/<name>.deb`.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"

cd "$root/build"
# Drop packages of an earlier version so that the one named below is this build's.
rm -f ./*.deb
cpack -G DEB
for deb in ./*.deb; do
  echo "package: build/${deb#./}"
  echo "install it with: sudo apt install ./build/${deb#./}"
done
