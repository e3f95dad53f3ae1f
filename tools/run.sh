#!/usr/bin/env bash
# Builds Calcmeter (installing the compiler and CMake when missing) and starts it, saying at each
# step what it is doing.
set -euo pipefail
cd "$(dirname "$0")/.."
say() { echo "run.sh: $*" >&2; }
say "checking for the compiler, CMake and make (installed when missing)"
tools/install-packages.sh g++ cmake make
say "configuring the build in build/"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
say "compiling (a minute or two the first time; later only what changed)"
cmake --build build -j"$(nproc)" >/dev/null
say "starting build/calcmeter: F1 runs the benchmark, F10 quits; next time start build/calcmeter directly"
exec build/calcmeter
