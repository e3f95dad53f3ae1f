#!/usr/bin/env bash
# Builds Calcmeter (installing the compiler and CMake when missing) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-packages.sh g++ cmake make
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
exec build/calcmeter
