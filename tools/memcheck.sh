#!/usr/bin/env bash
# Runs Calcmeter under valgrind's memcheck on a terminal of tmux, as a user would: the title
# screen, F1 and the whole benchmark run, F2, the space bar back to the title screen, F10. Once
# on the x87 path and once with NO87 set (the emulation), each with a sound output of its own
# (below), so that the sound libraries the speaker loads run too. Every invalid access, use of an
# uninitialised value and block definitely or indirectly lost is an error; tools/memcheck.supp
# says which reports are the tool's own.
#
#   tools/memcheck.sh            builds build-memcheck/ (with line information) and runs it
#   tools/memcheck.sh PROGRAM    runs PROGRAM, built already (the test command does so)
#
# Prints each run's error and leak summaries; exits 0 when both runs are clean, 1 when not, and
# 77 (a skip, with the reason) when valgrind or tmux is missing or PROGRAM has a sanitizer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
say() { echo "memcheck.sh: $*" >&2; }
skip() { say "skipped: $*"; exit 77; }

command -v valgrind >/dev/null || skip "valgrind is not installed (apt-get install valgrind)"
command -v tmux >/dev/null || skip "tmux is not installed (apt-get install tmux)"
if [ $# -ge 1 ]; then
  program="$(realpath "$1")"
else
  say "building build-memcheck/calcmeter"
  cmake -S "$root" -B "$root/build-memcheck" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$root/build-memcheck" -j4 --target calcmeter >/dev/null
  program="$root/build-memcheck/calcmeter"
fi
# A sanitizer's run time and valgrind's cannot share one process.
if ldd "$program" 2>/dev/null | grep -qE 'lib(a|t|m|l)san'; then
  skip "$program is built with a sanitizer, which valgrind cannot run"
fi

work="$(mktemp -d /tmp/calcmeter-memcheck-XXXXXX)"
chmod 700 "$work"
terminals="$work/tmux.socket"
sound_server=""
finish() {
  term kill-server 2>/dev/null || true
  if [ -n "$sound_server" ]; then kill "$sound_server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap finish EXIT

# The runs make no sound and reach none of the user's sound: the first plays into a sound server
# of its own with a null sink, where pulseaudio is installed, so that the server's library runs;
# the second finds no server and plays into an ALSA device that discards what it gets.
unset PULSE_SERVER PULSE_RUNTIME_PATH
mkdir "$work/server" "$work/device"
chmod 700 "$work/server" "$work/device"
printf 'pcm.!default {\n  type null\n}\n' >"$work/device/asound.conf"
with_device=(HOME="$work/device" XDG_RUNTIME_DIR="$work/device" ALSA_CONFIG_PATH="$work/device/asound.conf")
with_server=("${with_device[@]}")
if command -v pulseaudio >/dev/null; then
  env HOME="$work/server" XDG_RUNTIME_DIR="$work/server" pulseaudio -D -n --system=false --exit-idle-time=-1 \
    --log-target=file:"$work/server/log" \
    --load="module-native-protocol-unix socket=$work/server/native auth-anonymous=1" \
    --load="module-null-sink sink_name=quiet rate=48000 channels=1 format=s16le" || true
  for _ in $(seq 50); do [ -S "$work/server/native" ] && break; sleep 0.1; done
  if [ -S "$work/server/native" ]; then
    sound_server="$(cat "$work/server/pulse/pid" 2>/dev/null || true)"
    with_server=(HOME="$work/server" XDG_RUNTIME_DIR="$work/server" PULSE_SERVER="unix:$work/server/native")
  else
    say "the private sound server did not start; both runs play into the ALSA device"
  fi
fi

# The terminal: a tmux server of its own, without the user's settings.
term() { tmux -f /dev/null -S "$terminals" "$@"; }
screen() { term capture-pane -p -t memcheck; }
# Waits up to $2 seconds for the extended regular expression $1 on the screen; gives up at once
# when the program has ended (its exit code is in $status).
await() {
  local limit=$(($2 * 10))
  for _ in $(seq "$limit"); do
    screen | grep -qE "$1" && return 0
    if [ -s "$status" ]; then
      say "the program ended while the screen was awaited to show \"$1\""
      return 1
    fi
    sleep 0.1
  done
  say "gave up waiting for \"$1\"; the screen shows:"
  screen >&2
  return 1
}

# The keys, each when the program is ready for it; the benchmark's result line in $result.
type_the_session() {
  # The clock line is the idle loop's: the command keys are armed by then.
  local idle='^ *[0-9]+:[0-9]{2} [ap]m'
  await "$idle" 120 || return 1
  term send-keys -t memcheck F1
  # The run ends with the factor and its rating; the screen then keeps still.
  await 'factor of +[0-9]' 240 || return 1
  sleep 1
  result="$(screen | grep -oE '(Faster|Slower).*factor of +[0-9.]+' || true)"
  term send-keys -t memcheck F2
  await 'SET NO87' 60 || return 1
  term send-keys -t memcheck Space
  await "$idle" 120 || return 1
  term send-keys -t memcheck F10
}

# One run under memcheck with the environment given ("NAME=value" words); its log in $work.
run_once() {
  local label="$1" log="$work/$1.log" status="$work/$1.status" runner="$work/$1.sh"
  shift
  local started=$SECONDS driven=1 result=""
  {
    printf 'env'
    printf ' %q' "$@" valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect \
      --errors-for-leak-kinds=definite,indirect --error-exitcode=99 --suppressions="$root/tools/memcheck.supp" \
      --log-file="$log" "$program"
    # The terminal stays open after the end, for the last look at it.
    printf '\necho $? >%q\nsleep 60\n' "$status"
  } >"$runner"
  term new-session -d -s memcheck -x 80 -y 25 "bash $runner"
  type_the_session || driven=0
  for _ in $(seq 600); do [ -s "$status" ] && break; sleep 0.1; done
  term kill-session -t memcheck 2>/dev/null || true
  local code
  code="$(cat "$status" 2>/dev/null || echo none)"
  echo "== $label: exit code $code, $((SECONDS - started)) s; the run: $result"
  grep -E 'ERROR SUMMARY|definitely lost:|indirectly lost:|possibly lost:|still reachable:' "$log" | sed 's/^==[0-9]*== //'
  if [ "$code" != 0 ]; then
    say "$label is not clean; memcheck's report:"
    sed -n '/^==[0-9]*== Command:/,/HEAP SUMMARY/p' "$log" >&2
    sed -n '/blocks are \(definitely\|indirectly\) lost/,/^==[0-9]*== $/p' "$log" >&2
  fi
  [ "$driven" = 1 ] || say "$label: the program did not answer the keys as a user's session expects"
  [ "$code" = 0 ] && [ "$driven" = 1 ]
}

failed=0
run_once x87 "${with_server[@]}" || failed=1
run_once emulation NO87=ON "${with_device[@]}" || failed=1
[ "$failed" = 0 ] && echo "memcheck: clean" || echo "memcheck: NOT clean"
exit "$failed"
