#!/usr/bin/env python3
"""Plants the faults of tools/mutants.list one at a time and reports which ones no test caught.

Run from anywhere in the checkout (python3 only, no packages):
    tools/mutants.py                   every fault, 3 clones side by side
    tools/mutants.py -j 4              4 clones
    tools/mutants.py --only clock/     only the faults whose file or description holds "clock/"
    tools/mutants.py -R 'Screen|Text'  run only the tests that match (quicker, fewer caught)
    tools/mutants.py --check           only check that every fault's text is still in its file

It clones the checkout's HEAD into a temporary folder per worker (and copies the working tree's
uncommitted changes and new files into it), configures and builds each clone once, checks that the
tests pass there, then for each fault: plants it, rebuilds (incrementally), runs ctest until the
first failing test, takes it out again. It is not part of the test command: the whole list takes
about a quarter of an hour on a 15-core machine, a single fault two to three minutes.

Exit status: 0 every fault caught; 1 some fault survived; 2 some fault's text is not in its file
(or not once), or the list is malformed: the list must change with the code; 3 the unchanged
clone does not build or its tests fail, so no fault can be judged.
"""

import argparse
import concurrent.futures
import dataclasses
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

CONFIGURE_OPTIONS = ["-DCMAKE_BUILD_TYPE=Release", "-DCALCMETER_TESTS=ON", "-DCALCMETER_WERROR=ON"]
# A fault that makes a test hang is caught, not waited for: a test of the suite takes seconds.
MUTANT_TIMEOUT_SECONDS = 600
# ctest's line for a test that did not pass: "12/346 Test #40: Suite.Name ....***Failed".
FAILED_TEST = re.compile(r"Test +#\d+: (\S+) .*\*\*\*(?:Failed|Timeout|Exception|Not Run)")


@dataclasses.dataclass
class Fault:
    number: int
    line: int
    path: str
    description: str
    find: str = ""
    replace: str = ""
    replaced: bool = False  # a '+' line was given ('+' alone: the text is removed)

    @property
    def folder(self):
        return self.path.split("/", 1)[0]


@dataclasses.dataclass
class Outcome:
    fault: Fault
    verdict: str  # caught, survived, compiler, timeout, stale
    detail: str = ""
    seconds: float = 0.0


def malformed(message):
    print(message, file=sys.stderr)
    sys.exit(2)


def parse_list(path):
    """Reads the list: '@ FILE | description', then '- text to find' and '+ its replacement'."""
    faults = []
    current = None
    with open(path, encoding="utf-8") as source:
        for number, raw in enumerate(source, 1):
            line = raw.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            if line.startswith("@ "):
                file_part, _, description = line[2:].partition(" | ")
                if not description:
                    malformed(f"{path}:{number}: '@ FILE | description' expected")
                current = Fault(len(faults) + 1, number, file_part.strip(), description.strip())
                faults.append(current)
            elif current is not None and (line.startswith("- ") or line == "-"):
                current.find += ("\n" if current.find else "") + line[2:]
            elif current is not None and (line.startswith("+ ") or line == "+"):
                current.replace += ("\n" if current.replaced else "") + line[2:]
                current.replaced = True
            else:
                malformed(f"{path}:{number}: a line of a fault begins with '@ ', '- ' or '+ '")
    for fault in faults:
        if not fault.find or not fault.replaced or fault.find == fault.replace:
            malformed(f"{path}:{fault.line}: the fault needs a text to find and a different replacement")
    return faults


def staleness(root, fault):
    """Why the fault cannot be planted in root's copy of its file, or None when it can."""
    try:
        with open(os.path.join(root, fault.path), encoding="utf-8") as source:
            count = source.read().count(fault.find)
    except OSError as error:
        return f"cannot read {fault.path}: {error.strerror}"
    if count != 1:
        return f"the text to find occurs {count} times in {fault.path} (once expected)"
    return None


def run(command, cwd, log):
    """Runs a command with its output appended to log; True when it succeeds."""
    with open(log, "a", encoding="utf-8") as out:
        out.write(f"\n$ {' '.join(command)}\n")
        out.flush()
        return subprocess.run(command, cwd=cwd, stdout=out, stderr=subprocess.STDOUT, check=False).returncode == 0


def descendants(root):
    """The processes below root, also those a test put in sessions of their own (a pseudo-terminal's)."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8") as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, waiting = [], [root]
    while waiting:
        below = children.get(waiting.pop(), [])
        found += below
        waiting += below
    return found


def end_tree(process):
    """Ends a process started in a session of its own, and every process it started."""
    for pid in [process.pid, *descendants(process.pid)]:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def git(root, *arguments):
    return subprocess.run(["git", "-C", root, *arguments], check=True, capture_output=True).stdout


class Clone:
    """One copy of the checkout with its own build, planting one fault at a time."""

    def __init__(self, index, checkout, work, options):
        self.index = index
        self.source = os.path.join(work, f"clone{index}")
        self.build = os.path.join(self.source, "build")
        self.log = os.path.join(work, f"clone{index}.log")
        self.checkout = checkout
        self.options = options

    def prepare(self):
        """Clones, brings over uncommitted work, builds and runs the unchanged tests once."""
        subprocess.run(["git", "clone", "--quiet", "--no-checkout", self.checkout, self.source], check=True)
        git(self.source, "checkout", "--quiet", git(self.checkout, "rev-parse", "HEAD").decode().strip())
        changes = git(self.checkout, "diff", "HEAD", "--binary")
        if changes:
            subprocess.run(["git", "-C", self.source, "apply", "--whitespace=nowarn", "-"], input=changes, check=True)
        for name in git(self.checkout, "ls-files", "--others", "--exclude-standard", "-z").decode().split("\0"):
            if name:
                os.makedirs(os.path.dirname(os.path.join(self.source, name)) or ".", exist_ok=True)
                shutil.copy2(os.path.join(self.checkout, name), os.path.join(self.source, name))
        if not run(["cmake", "-S", ".", "-B", "build", *CONFIGURE_OPTIONS], self.source, self.log):
            return "the clone does not configure"
        if not self.compile():
            return "the unchanged clone does not build"
        failed = self.test()
        if failed:
            return f"the unchanged clone's tests fail ({', '.join(failed)})"
        return None

    def compile(self):
        return run(["cmake", "--build", "build", f"-j{self.options.build_jobs}"], self.source, self.log)

    def test(self, timeout=None):
        """Runs ctest; the names of the tests that failed (empty when all passed).

        The first failure decides: the run is ended there rather than waiting for the tests still
        running, some of which wait out a time limit when a fault makes the program hang."""
        command = ["ctest", "--test-dir", "build", f"-j{self.options.test_jobs}", "--no-tests=error"]
        if self.options.filter:
            command += ["-R", self.options.filter]
        deadline = None if timeout is None else time.monotonic() + timeout
        with open(self.log, "a", encoding="utf-8") as out:
            out.write(f"\n$ {' '.join(command)}\n")
            out.flush()
            ctest = subprocess.Popen(command, cwd=self.source, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     text=True, start_new_session=True)
            killer = None
            if deadline is not None:
                killer = threading.Timer(timeout, end_tree, [ctest])
                killer.start()
            failed = []
            try:
                for line in ctest.stdout:
                    out.write(line)
                    match = FAILED_TEST.search(line)
                    if match:
                        failed.append(match.group(1))
                        end_tree(ctest)
                        break
                ctest.stdout.close()
                status = ctest.wait()
            finally:
                if killer:
                    killer.cancel()
        if failed:
            return failed
        if deadline is not None and time.monotonic() >= deadline:
            raise subprocess.TimeoutExpired(command, timeout)
        return [] if status == 0 else [f"ctest exit status {status}"]

    def judge(self, fault):
        started = time.monotonic()
        path = os.path.join(self.source, fault.path)
        with open(path, encoding="utf-8") as source:
            original = source.read()
        with open(path, "w", encoding="utf-8") as planted:
            planted.write(original.replace(fault.find, fault.replace, 1))
        with open(self.log, "a", encoding="utf-8") as out:
            out.write(f"\n=== fault {fault.number}: {fault.path}: {fault.description}\n")
        try:
            if not self.compile():
                return Outcome(fault, "compiler", seconds=time.monotonic() - started)
            try:
                failed = self.test(MUTANT_TIMEOUT_SECONDS)
            except subprocess.TimeoutExpired:
                return Outcome(fault, "timeout", seconds=time.monotonic() - started)
            return Outcome(fault, "caught" if failed else "survived", ", ".join(failed), time.monotonic() - started)
        finally:
            # The file's new time makes the next build recompile it from the original text.
            with open(path, "w", encoding="utf-8") as restored:
                restored.write(original)


def report(outcomes, seconds):
    folders = sorted({outcome.fault.folder for outcome in outcomes})
    print(f"\n{'folder':10} caught  (by the compiler)")
    for folder in folders:
        mine = [outcome for outcome in outcomes if outcome.fault.folder == folder]
        caught = [outcome for outcome in mine if outcome.verdict in ("caught", "compiler", "timeout")]
        compiler = [outcome for outcome in mine if outcome.verdict == "compiler"]
        print(f"{folder:10} caught {len(caught)} of {len(mine)}" + (f"  ({len(compiler)})" if compiler else ""))
    total = [outcome for outcome in outcomes if outcome.verdict in ("caught", "compiler", "timeout")]
    print(f"{'all':10} caught {len(total)} of {len(outcomes)} in {seconds / 60:.1f} minutes")
    for verdict, heading in (("survived", "Survivors (no test failed):"),
                             ("compiler", "Did not build (not a plausible fault: mend the list):"),
                             ("timeout", "Caught by a test that hung:"),
                             ("stale", "Not planted (the list no longer matches the code):")):
        chosen = [outcome for outcome in outcomes if outcome.verdict == verdict]
        if chosen:
            print(f"\n{heading}")
            for outcome in chosen:
                fault = outcome.fault
                print(f"  {fault.number:3} {fault.path}: {fault.description}"
                      + (f"\n      {outcome.detail}" if outcome.detail else ""))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("-j", "--parallel", type=int, default=3, help="clones working side by side (3)")
    parser.add_argument("-R", "--filter", help="run only the tests whose names match this ctest regex")
    parser.add_argument("--only", help="plant only the faults whose file or description contains this")
    parser.add_argument("--list", default=os.path.join(here, "mutants.list"), help="the list of faults")
    parser.add_argument("--check", action="store_true", help="only check that every fault can be planted")
    parser.add_argument("--keep", action="store_true", help="keep the clones and their logs")
    parser.add_argument("-v", "--verbose", action="store_true", help="say which tests caught each fault")
    options = parser.parse_args()
    cores = os.cpu_count() or 4
    options.build_jobs = options.test_jobs = max(2, cores // options.parallel)
    checkout = git(here, "rev-parse", "--show-toplevel").decode().strip()

    faults = parse_list(options.list)
    if options.only:
        faults = [fault for fault in faults if options.only in fault.path or options.only in fault.description]
    stale = []
    for fault in faults:
        reason = staleness(checkout, fault)
        if reason:
            stale.append(Outcome(fault, "stale", reason))
    plantable = [fault for fault in faults if fault not in [outcome.fault for outcome in stale]]
    if options.check or not plantable:
        for outcome in stale:
            print(f"{options.list}:{outcome.fault.line}: {outcome.fault.description}: {outcome.detail}")
        if not stale:
            print(f"all {len(faults)} faults can be planted")
        return 2 if stale else 0

    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="calcmeter-mutants-")
    workers = min(options.parallel, len(plantable))
    print(f"clones and logs in {work}; {len(plantable)} faults, {workers} clones", flush=True)
    pending = queue.Queue()
    for fault in plantable:
        pending.put(fault)
    outcomes = list(stale)
    lock = threading.Lock()
    broken = []

    def worker(clone):
        problem = clone.prepare()
        if problem:
            broken.append(f"{problem}: see {clone.log}")
            return
        while not broken:
            try:
                fault = pending.get_nowait()
            except queue.Empty:
                return
            outcome = clone.judge(fault)
            with lock:
                outcomes.append(outcome)
                print(f"[{len(outcomes) - len(stale):3}/{len(plantable)}] {outcome.verdict:8} "
                      f"{outcome.seconds:5.0f}s  {fault.path}: {fault.description}"
                      + (f"  <- {outcome.detail}" if options.verbose and outcome.detail else ""), flush=True)

    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        for result in [pool.submit(worker, Clone(index, checkout, work, options)) for index in range(workers)]:
            result.result()
    if broken:
        print("\n".join(broken), file=sys.stderr)
        return 3
    outcomes.sort(key=lambda outcome: outcome.fault.number)
    report(outcomes, time.monotonic() - started)
    if not options.keep:
        shutil.rmtree(work, ignore_errors=True)
    if stale:
        return 2
    return 1 if any(outcome.verdict == "survived" for outcome in outcomes) else 0


if __name__ == "__main__":
    sys.exit(main())
