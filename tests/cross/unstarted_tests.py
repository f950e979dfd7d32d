#!/usr/bin/env python3
"""Tells the failed tests of the last CTest run whose program never started
(wine now and then fails to start a program: the test ends at once with no
output at all) from those that ran and failed.

    unstarted_tests.py TESTING_TEMPORARY_DIR TIMEOUT_SECONDS

Reads LastTestsFailed.log and LastTest.log of that folder. Prints a CTest
name regex of the unstarted tests (empty when there are none) and reports the
others on standard error. Exit code: 0 every failed test never started; 3 some
failed tests did start (a real failure, never to be repeated away); 1 the logs
do not tell (no list of failures, a failed test missing from the log).

A test never started when its output is empty and it ended well before its
time-out: a GoogleTest program that starts prints its banner (and flushes it)
before the first test, a crash makes wine print why, and a hang reaches the
time-out.
"""
import re
import sys

BLOCK = re.compile(
    r"^\d+/\d+ Testing: (?P<name>.*?)\n(?:(?!^\d+/\d+ Testing: ).)*?^Output:\n-+\n(?P<output>.*?)<end of output>\n"
    r"Test time =\s*(?P<time>[\d.]+) sec\n-+\nTest (?P<result>\w+)",
    re.S | re.M)


def escape(name):
    """A CTest (CMake) regular expression matching the name literally."""
    return "".join("\\" + c if c in ".[]()*+?^$|\\{}" else c for c in name)


def main():
    folder, timeout = sys.argv[1], float(sys.argv[2])
    try:
        with open(folder + "/LastTestsFailed.log", encoding="utf-8", errors="replace") as f:
            failed = [line.split(":", 1)[1].strip() for line in f if ":" in line]
        with open(folder + "/LastTest.log", encoding="utf-8", errors="replace") as f:
            log = f.read()
    except OSError as e:
        print("unstarted_tests: %s" % e, file=sys.stderr)
        return 1
    if not failed:
        return 1
    runs = {}
    for m in BLOCK.finditer(log):
        runs[m.group("name")] = m
    unstarted, started, unknown = [], [], []
    for name in failed:
        m = runs.get(name)
        if m is None:
            unknown.append(name)
        elif not m.group("output").strip() and float(m.group("time")) < timeout * 0.9:
            unstarted.append(name)
        else:
            started.append(name)
    for name in started:
        print("unstarted_tests: %s ran and failed" % name, file=sys.stderr)
    for name in unknown:
        print("unstarted_tests: %s is not in the log" % name, file=sys.stderr)
    if unstarted:
        print("^(" + "|".join(escape(n) for n in unstarted) + ")$")
    if unknown:
        return 1
    return 3 if started else 0


if __name__ == "__main__":
    sys.exit(main())
