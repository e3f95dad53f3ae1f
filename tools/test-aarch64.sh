#!/usr/bin/env bash
# Cross-builds Calcmeter and its tests for aarch64, a processor without an x87 unit, and runs the
# test suite under qemu-user: the emulation path is then the only one, and the tests that need
# the unit skip themselves. Not part of tools/test.sh; it takes several minutes.
# The arm64 test libraries (GoogleTest, libvterm, MPFR, and the sound server's client library
# that the program loads at run time) come from Debian's multiarch: the first run adds the arm64
# architecture to dpkg.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  echo "test-aarch64: adding the arm64 architecture to dpkg for the arm64 test libraries" >&2
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" dpkg --add-architecture arm64
fi
tools/install-packages.sh cmake make pkg-config g++-aarch64-linux-gnu qemu-user mandoc dpkg-dev \
  libc6:arm64 libstdc++6:arm64 libgtest-dev:arm64 libgmock-dev:arm64 libvterm-dev:arm64 libmpfr-dev:arm64 \
  libpulse0:arm64
cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=tools/aarch64-toolchain.cmake -DCMAKE_BUILD_TYPE=Release \
  -DCALCMETER_TESTS=ON -DCALCMETER_WERROR=ON >/dev/null
cmake --build build-aarch64 -j"${CALCMETER_JOBS:-$(nproc)}"
ctest --test-dir build-aarch64 --output-on-failure -j"${CALCMETER_JOBS:-$(nproc)}" "$@"
