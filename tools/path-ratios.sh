#!/usr/bin/env bash
# The emulation path's time over the x87 unit's, per operation and regime, as the median over
# ROUNDS processes of the ratio inside each process. On machines whose speed drifts between
# minutes (shared virtual machines), a median of repetitions inside one process still mixes two
# speeds; the two paths measured side by side in one short process see the same speed.
#   tools/path-ratios.sh [ROUNDS] [FILTER] [BUILD ...]
# ROUNDS defaults to 9 and FILTER (a benchmark name pattern) to every benchmark. With several
# builds, their runs alternate, so that a before/after comparison meets the same drift.
# Needs a build with the benchmarks (tools/test.sh makes build-tests). CALCMETER_BENCH=NAME times
# perf/NAME in place of soft_path_bench (any benchmark with X87Path and SoftPath pairs).
# CALCMETER_OVER=normal divides each emulation figure of another regime at 65536 operands (the
# mixed regime, BM_add<SoftPath>/mixed:65536, and the classes) by the same operation's with 65536
# normal operands, in place of the unit's.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-9}
filter=${2:-.}
shift $(($# < 2 ? $# : 2))
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(build-tests)
# One processor for every run, so that a run never moves between two of them: the last one, or
# CALCMETER_BENCH_CPU where several measurements share the machine.
pin=()
if command -v taskset >/dev/null; then pin=(taskset -c "${CALCMETER_BENCH_CPU:-$(($(nproc) - 1))}"); fi

samples=$(mktemp)
trap 'rm -f "$samples"' EXIT
for ((round = 0; round < rounds; ++round)); do
  for build in "${builds[@]}"; do
    "${pin[@]}" "$build/perf/${CALCMETER_BENCH:-soft_path_bench}" --benchmark_filter="$filter" --benchmark_min_time=0.15 \
      --benchmark_format=csv 2>/dev/null | awk -F, -v build="$build" -v round="$round" '
        /^"BM_/ { name = $1; gsub(/"/, "", name); print build, round, name, $4 }' >>"$samples"
  done
done

# Pairs each emulation figure with the unit's (or the normal operands') of the same process, then
# takes the median.
awk -v over="${CALCMETER_OVER:-unit}" '
  { time[$1 " " $2 " " $3] = $4
    if ($3 ~ /<SoftPath>/ && (over != "normal" || $3 ~ /:65536$/ && $3 !~ /\/operands:/)) { key = $1 " " $3; rounds[key] = rounds[key] " " $2 } }
  END {
    for (key in rounds) {
      split(key, part, " ")
      unit = part[2]
      if (over == "normal") sub(/\/[a-z]+:65536$/, "/operands:65536", unit); else sub(/<SoftPath>/, "<X87Path>", unit)
      count = split(substr(rounds[key], 2), seen, " ")
      n = 0
      for (i = 1; i <= count; ++i) {
        u = time[part[1] " " seen[i] " " unit]
        if (u > 0) ratio[++n] = time[part[1] " " seen[i] " " part[2]] / u
      }
      if (n == 0) continue
      for (i = 2; i <= n; ++i) for (j = i; j > 1 && ratio[j - 1] > ratio[j]; --j) { t = ratio[j]; ratio[j] = ratio[j - 1]; ratio[j - 1] = t }
      median = n % 2 ? ratio[(n + 1) / 2] : (ratio[n / 2] + ratio[n / 2 + 1]) / 2
      label = part[2]; sub(/^BM_/, "", label); sub(/<SoftPath>/, "", label); sub(/\/operands:/, " ", label)
      printf "%-12s %-24s %5.2f  (%d runs, %.2f to %.2f)\n", part[1], label, median, n, ratio[1], ratio[n]
    }
  }' "$samples" | sort
