#!/usr/bin/env bash
# Checks that the package is reproducible: two clones of the committed tree (HEAD, or the commit
# given), in folders of different names, each built in a build folder of its own name (one inside
# its clone, one beside it) at the same SOURCE_DATE_EPOCH (the commit's time), packed with cpack,
# and the two .deb files compared byte for byte. Exit 0 when they are identical.
set -euo pipefail
cd "$(dirname "$0")/.."
commit=$(git rev-parse "${1:-HEAD}")
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$commit")
export SOURCE_DATE_EPOCH
scratch=$(mktemp -d "${TMPDIR:-/tmp}/calcmeter-reproducible.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# build CLONE BUILD: the package of the commit cloned into CLONE and built in BUILD.
build() {
  git clone --quiet --no-checkout . "$1"
  git -C "$1" checkout --quiet "$commit"
  cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$2" -j"$(nproc)" >/dev/null
  (cd "$2" && cpack -G DEB -B "$2/package" >/dev/null)
  ls "$2"/package/*.deb
}
first=$(build "$scratch/one" "$scratch/one/build")
second=$(build "$scratch/second-tree" "$scratch/elsewhere")
if cmp "$first" "$second"; then
  echo "reproducible: $(basename "$first") is the same in both builds ($(sha256sum <"$first" | cut -c1-16))"
else
  echo "not reproducible: $(basename "$first") differs between $scratch/one and $scratch/second-tree" >&2
  trap - EXIT
  echo "the two builds are kept in $scratch" >&2
  exit 1
fi
