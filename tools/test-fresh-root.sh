#!/usr/bin/env bash
# Keeps the promise that the two set-up commands work on a fresh Debian 12: makes a minimal
# bookworm root with debootstrap from this machine's own Debian mirror, adds git only, clones
# this checkout's HEAD into it, and runs there first tools/run.sh on a pseudo-terminal (ended
# with F10, typed as CSI 21 ~, once the title menu is up; it must exit with 0), then
# tools/test.sh. Prints the time of each step, the tests' closing summary and the tests that
# skipped themselves, with why.
# Not part of tools/test.sh; run as root. A run takes a few minutes.
#
#   tools/test-fresh-root.sh [--dir DIR] [--keep] [--reuse-base] [--cpus N]
#
#   --dir DIR      work in DIR, the root being DIR/root and the logs DIR/logs (default: a new
#                  folder under /var/tmp, removed at the end; a given DIR keeps its logs)
#   --keep         leave the root in place at the end, and the base stage, DIR/base.tar
#   --reuse-base   unpack DIR/base.tar (bookworm and git, left by a run with --keep) in place of
#                  running debootstrap again
#   --cpus N       run the two commands on N processors only (their builds use nproc)
set -euo pipefail
checkout="$(cd "$(dirname "$0")/.." && pwd)"
say() { echo "test-fresh-root: $*" >&2; }
fail() { say "$*"; exit 1; }

dir="" keep=0 reuse_base=0 cpus="" made_dir=0
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    --reuse-base) reuse_base=1; shift ;;
    --cpus) cpus="$2"; shift 2 ;;
    *) fail "unknown argument $1 (see the top of $0)" ;;
  esac
done
[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap, chroot and mounts)"
if [ -z "$dir" ]; then
  dir="$(mktemp -d /var/tmp/calcmeter-fresh-root.XXXXXX)"
  made_dir=1
else
  mkdir -p "$dir"
  dir="$(cd "$dir" && pwd)"
fi
root="$dir/root"
logs="$dir/logs"

# The mirror this machine's own apt uses for bookworm, from the deb822 file or the one-line list.
find_mirror() {
  local sources=/etc/apt/sources.list.d/debian.sources mirror=""
  if [ -f "$sources" ]; then
    mirror="$(awk 'BEGIN { RS = ""; FS = "\n" }
      /(^|\n)Suites:([^\n]*[ \t])?bookworm([ \t]|\n|$)/ && /(^|\n)Types:[^\n]*deb([ \t]|\n|$)/ {
        for (i = 1; i <= NF; i++) if ($i ~ /^URIs:/) { split($i, uri, /[ \t]+/); print uri[2]; exit } }' "$sources")"
  fi
  if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
    mirror="$(awk '$1 == "deb" { sub(/\[[^]]*\] */, ""); if ($3 == "bookworm") { print $2; exit } }' /etc/apt/sources.list)"
  fi
  [ -n "$mirror" ] || fail "no bookworm mirror in /etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list"
  echo "$mirror"
}

# Mounts under the root, innermost last, so that the teardown can take them off in reverse.
mounted_under() { findmnt -rn -o TARGET | awk -v root="$1" 'index($0, root "/") == 1 || $0 == root' | sort -r; }

unmount_root() {
  [ -d "$root" ] || return 0
  local target
  for target in $(mounted_under "$root"); do
    umount -R "$target" 2>/dev/null || umount -l "$target" || true
  done
  [ -z "$(mounted_under "$root")" ] || { say "still mounted under $root:"; mounted_under "$root" >&2; return 1; }
}

# Never deletes across a mount: anything still mounted under the root stops the removal.
remove_root() {
  unmount_root || fail "left $root in place, as something is still mounted under it"
  rm -rf --one-file-system "$root"
}

# Each step's time, and of the tests run, ctest's closing lines and the tests that skipped
# themselves; also after a failure.
print_report() {
  [ ${#step_names[@]} -gt 0 ] || return 0
  echo "step times:"
  local i skipped
  for i in "${!step_names[@]}"; do
    printf '  %-62s %4d min %02d s\n' "${step_names[$i]}" $((step_seconds[i] / 60)) $((step_seconds[i] % 60))
  done
  grep -q 'tests passed, ' "$logs/test.log" 2>/dev/null || return 0
  echo "test summary:"
  sed -n '/tests passed, /,$p' "$logs/test.log" | sed 's/^/  /'
  echo "skipped tests, with their reasons:"
  skipped="$(report_skipped)"
  echo "${skipped:-  none}"
}

# Processes left running in the root (a build or an apt-get cut short) would keep writing into
# it while it is removed: each is ended by its id.
end_root_processes() {
  local round pid found
  for round in TERM TERM TERM KILL; do
    found=0
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
      [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$root" ] || continue
      kill "-$round" "$pid" 2>/dev/null && found=1
    done
    [ "$found" -eq 1 ] || return 0
    sleep 2
  done
}

finish() {
  local status=$?
  print_report
  end_root_processes
  unmount_root || status=1
  if [ "$keep" -eq 1 ]; then
    say "kept $dir (the root, logs/ and base.tar)"
  elif [ -n "$(mounted_under "$root")" ]; then
    say "left $dir in place, as something is still mounted under it"
  elif [ "$made_dir" -eq 1 ]; then
    rm -rf --one-file-system "$dir"
  else
    rm -rf --one-file-system "$root"
    say "removed $root; the logs are in $logs"
  fi
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

declare -a step_names=() step_seconds=()
timed() {
  local name="$1" started=$SECONDS status=0
  shift
  say "$name"
  "$@" &  # waited for in the background, so that a signal to this script ends it at once
  wait $! || status=$?
  step_names+=("$name$([ "$status" -eq 0 ] || echo " (failed)")")
  step_seconds+=($((SECONDS - started)))
  return "$status"
}

make_base() {
  local mirror
  mirror="$(find_mirror)"
  say "mirror: $mirror"
  "$checkout/tools/install-packages.sh" debootstrap
  debootstrap --variant=minbase bookworm "$root" "$mirror" >"$logs/debootstrap.log" 2>&1 \
    || { tail -n 20 "$logs/debootstrap.log" >&2; fail "debootstrap failed (log: $logs/debootstrap.log)"; }
}

unpack_base() {
  [ -f "$dir/base.tar" ] || fail "--reuse-base: no $dir/base.tar (left by a run with --keep)"
  mkdir "$root"
  tar -xpf "$dir/base.tar" -C "$root"
}

# The root's apt reads the same sources as this machine's; name look-ups go through its resolver.
copy_apt_sources() {
  rm -f "$root/etc/apt/sources.list"
  [ -f /etc/apt/sources.list ] && cp /etc/apt/sources.list "$root/etc/apt/"
  find /etc/apt/sources.list.d -maxdepth 1 \( -name '*.list' -o -name '*.sources' \) -exec cp {} "$root/etc/apt/sources.list.d/" \;
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
}

# A /dev of its own (a tmpfs with the few nodes programs open), the host's pseudo-terminals,
# and /proc and /sys.
mount_pseudo_filesystems() {
  mount -t proc proc "$root/proc"
  mount -t sysfs -o ro sysfs "$root/sys"
  mount -t tmpfs -o mode=755,nosuid dev "$root/dev"
  local node
  for node in "null c 1 3" "zero c 1 5" "full c 1 7" "random c 1 8" "urandom c 1 9" "tty c 5 0" "ptmx c 5 2"; do
    set -- $node
    mknod -m 666 "$root/dev/$1" "$2" "$3" "$4"
  done
  mkdir "$root/dev/pts" "$root/dev/shm"
  mount --bind /dev/pts "$root/dev/pts"
  mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
  ln -s /proc/self/fd "$root/dev/fd"
  ln -s /proc/self/fd/0 "$root/dev/stdin"
  ln -s /proc/self/fd/1 "$root/dev/stdout"
  ln -s /proc/self/fd/2 "$root/dev/stderr"
}

# A shell command in the root, with the environment of a fresh root login (on the processors
# chosen with --cpus).
root_shell=(env -i HOME=/root TERM=xterm-256color LANG=C.UTF-8 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
[ -z "$cpus" ] || root_shell+=(taskset -c "0-$((cpus - 1))")
root_shell+=(chroot "$root" /bin/bash -c)
in_root() { "${root_shell[@]}" "$1"; }

add_git() {
  in_root 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends git' \
    >"$logs/git.log" 2>&1 || { tail -n 20 "$logs/git.log" >&2; fail "installing git failed"; }
  [ "$keep" -eq 0 ] || tar -cpf "$dir/base.tar" -C "$root" --exclude=./proc/* --exclude=./sys/* --exclude=./dev/* .
}

# The clone comes from a bare copy of this checkout placed in the root, so it holds exactly what
# HEAD has (worktrees included) and nothing uncommitted.
clone_project() {
  local head
  head="$(git -C "$checkout" rev-parse HEAD)"
  git clone -q --bare --no-local "$checkout" "$root/var/tmp/calcmeter-origin.git"
  git -C "$root/var/tmp/calcmeter-origin.git" update-ref --no-deref HEAD "$head"
  in_root 'git clone -q /var/tmp/calcmeter-origin.git /root/calcmeter' >"$logs/clone.log" 2>&1 \
    || { cat "$logs/clone.log" >&2; fail "git clone in the root failed"; }
  [ "$(in_root 'git -C /root/calcmeter rev-parse HEAD')" = "$head" ] || fail "the clone is not at $head"
  say "cloned $head"
}

run_program() {
  local status=0
  python3 "$checkout/tools/drive-on-pty.py" --log "$logs/run.log" --after "next time start build/calcmeter directly" \
    --wait-for 'F(10) QUIT' --keys '\x1b[21~' -- "${root_shell[@]}" 'cd /root/calcmeter && tools/run.sh' || status=$?
  [ "$status" -eq 0 ] || { tail -c 2000 "$logs/run.log" | tr -c '[:print:]\n' '.' >&2; echo >&2; fail "tools/run.sh ended with $status (log: $logs/run.log)"; }
  sed -n '/next time start build\/calcmeter directly/,$p' "$logs/run.log" | tail -n +2 | grep -aqF 'F(10) QUIT' \
    || fail "tools/run.sh exited with 0 but the program never drew its menu"
}

run_tests() {
  in_root 'cd /root/calcmeter && tools/test.sh' </dev/null >"$logs/test.log" 2>&1 \
    || { tail -n 40 "$logs/test.log" >&2; fail "tools/test.sh failed (log: $logs/test.log)"; }
}

# The tests that skipped themselves and the reason each gave, from ctest's record of the run.
report_skipped() {
  local record="$root/root/calcmeter/build-tests/Testing/Temporary/LastTest.log"
  [ -f "$record" ] || return 0
  awk '/^[0-9]+\/[0-9]+ Test: / { test = $0; sub(/^[^:]*: /, "", test) }
       /^\[  SKIPPED \] / { reason = 0 }
       reason { print "    " $0 }
       /:[0-9]+: Skipped$/ { print "  " test; reason = 1 }' "$record"
}

mkdir -p "$logs"
[ ! -e "$root" ] || remove_root
if [ "$reuse_base" -eq 1 ]; then
  timed "unpacking the kept base stage" unpack_base
else
  timed "making a minimal bookworm root with debootstrap" make_base
fi
copy_apt_sources
mount_pseudo_filesystems
[ "$reuse_base" -eq 1 ] || timed "adding git" add_git
timed "cloning the checkout's HEAD into the root" clone_project
timed "tools/run.sh on a pseudo-terminal, ended with F10" run_program
timed "tools/test.sh" run_tests

