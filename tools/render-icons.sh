#!/usr/bin/env bash
# Renders the program's icon, docs/icons/calcmeter.svg, into the PNG sizes that are committed
# beside it (docs/icons/NxN/calcmeter.png). Run it after changing the picture.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-packages.sh librsvg2-bin
for size in 16 32 48 64 128 256; do
  mkdir -p "docs/icons/${size}x${size}"
  rsvg-convert --width "$size" --height "$size" --format png \
    --output "docs/icons/${size}x${size}/calcmeter.png" docs/icons/calcmeter.svg
done
