#!/usr/bin/env python3
"""Runs a command on a fresh 80 x 25 pseudo-terminal, as a person at a terminal would: waits for
a text on the screen, then types keys, and ends with the command's own exit status.

    drive-on-pty.py --log FILE --after MARKER --wait-for TEXT --keys ESCAPED -- COMMAND...

Everything the command writes goes to FILE. Once MARKER has been written, and after it TEXT (or,
when TEXT never comes, once the output has been quiet for a while), the keys are typed, given as a
Python escaped string ("\\x1b[21~" is F10). Works without a terminal of its own, so scripts run
from cron or CI can use it. Exit status: the command's, or 124 after a time-out (the command's
process group is then ended).
"""
import argparse
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import termios
import time

QUIET_BEFORE_KEYS = 1.0  # seconds of silence after the screen is up, so the keys meet a drawn screen
QUIET_WITHOUT_TEXT = 10.0  # seconds of silence after MARKER that count as "drawn" when TEXT never shows


def parse_arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--after", default="", help="text that must come before the screen counts")
    parser.add_argument("--wait-for", required=True, help="text on the screen that means it is up")
    parser.add_argument("--keys", required=True, help="keys to type, as a Python escaped string")
    parser.add_argument("--timeout", type=float, default=3600.0, help="seconds for the whole run")
    parser.add_argument("--exit-timeout", type=float, default=60.0, help="seconds from the keys to the end")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    arguments = parser.parse_args()
    if arguments.command[:1] == ["--"]:
        arguments.command = arguments.command[1:]
    if not arguments.command:
        parser.error("no command given")
    arguments.keys = arguments.keys.encode().decode("unicode_escape").encode("latin-1")
    return arguments


def start_on_pty(command):
    pid, master = pty.fork()
    if pid == 0:
        try:
            os.execvp(command[0], command)
        finally:
            os._exit(127)
    fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    return pid, master


def end_process_group(pid):
    try:
        os.killpg(pid, signal.SIGTERM)
        time.sleep(2)
        os.killpg(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def drive(arguments, log):
    pid, master = start_on_pty(arguments.command)
    try:
        return watch(arguments, log, pid, master)
    except Interrupted:
        print("drive-on-pty: interrupted, ending the command", file=sys.stderr)
        end_process_group(pid)
        os.waitpid(pid, 0)
        return 130


def watch(arguments, log, pid, master):
    started = time.monotonic()
    seen = b""
    after_seen_at = None if arguments.after else 0  # offset in `seen` where the marker ended
    last_output = started
    keys_sent_at = None
    while True:
        now = time.monotonic()
        if now - started > arguments.timeout or (keys_sent_at and now - keys_sent_at > arguments.exit_timeout):
            print("drive-on-pty: time-out, ending the command", file=sys.stderr)
            end_process_group(pid)
            os.waitpid(pid, 0)
            return 124
        readable, _, _ = select.select([master], [], [], 0.2)
        if readable:
            try:
                chunk = os.read(master, 65536)
            except OSError:  # EIO: every holder of the terminal's other end has closed it
                chunk = b""
            if not chunk:
                break
            log.write(chunk)
            log.flush()
            seen += chunk
            last_output = time.monotonic()
            if after_seen_at is None and arguments.after.encode() in seen:
                after_seen_at = seen.index(arguments.after.encode()) + len(arguments.after)
            continue
        if keys_sent_at is None and after_seen_at is not None:
            quiet = time.monotonic() - last_output
            drawn = arguments.wait_for.encode() in seen[after_seen_at:]
            if (drawn and quiet >= QUIET_BEFORE_KEYS) or quiet >= QUIET_WITHOUT_TEXT:
                if not drawn:
                    print("drive-on-pty: the text never showed; typing the keys after the silence", file=sys.stderr)
                os.write(master, arguments.keys)
                keys_sent_at = time.monotonic()
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status)


class Interrupted(Exception):
    pass


def interrupt(signal_number, frame):
    raise Interrupted()


def main():
    arguments = parse_arguments()
    signal.signal(signal.SIGTERM, interrupt)
    signal.signal(signal.SIGINT, interrupt)
    with open(arguments.log, "ab") as log:
        status = drive(arguments, log)
    sys.exit(status if status >= 0 else 128 - status)


if __name__ == "__main__":
    main()
