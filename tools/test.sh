#!/usr/bin/env bash
# Builds Calcmeter with its tests (installing the test packages when missing) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-packages.sh g++ cmake make pkg-config googletest libgtest-dev libgmock-dev \
  libbenchmark-dev libmpfr-dev libvterm-dev libncurses-dev ncurses-term mandoc dpkg-dev file clang libclang-rt-14-dev tmux \
  lintian devscripts desktop-file-utils appstream qemu-user \
  pulseaudio pulseaudio-utils valgrind
cmake -S . -B build-tests -DCMAKE_BUILD_TYPE=Release -DCALCMETER_TESTS=ON -DCALCMETER_PERF=ON \
  -DCALCMETER_WERROR=ON >/dev/null
cmake --build build-tests -j"$(nproc)"
ctest --test-dir build-tests --output-on-failure -j"$(nproc)" "$@"
