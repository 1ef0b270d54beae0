#!/usr/bin/env bash
# Builds the release tree and the Debian package paramdeck_<version>_amd64.deb in it, then
# checks the package with lintian (errors fail the script, warnings are shown).
#   BUILD_DIR  the release tree (default: build-rel)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

build=${BUILD_DIR:-build-rel}
# Debian's hardening flags (stack protector, fortified functions, read-only relocations),
# as a package built by Debian's own tools would have them.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS) -Wl,-z,now" >/dev/null
cmake --build "$build" --target paramdeck-package-files

rm -f "$build"/paramdeck_*.deb
(cd "$build" && cpack -G DEB -B "$PWD" >/dev/null)
deb=$(ls "$build"/paramdeck_*_amd64.deb)
echo "package: $deb"

echo "lintian:"
lintian --fail-on error --info "$deb"
echo "lintian: no errors"
