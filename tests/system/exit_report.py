#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs a program and writes how it ended into a file: "exit N" when it called
exit with status N, "signal N" when signal N killed it. A shell reports both as
one number (128 + N for a signal), so a program that exits 143 itself and one
killed by SIGTERM look alike there.

  exit_report.py REPORT-FILE PROGRAM [ARG]...

Ctrl-C and Ctrl-\\ reach the whole foreground group: this process ignores them,
the program gets them as it would without it.
"""
import signal
import subprocess
import sys


def main():
    report, argv = sys.argv[1], sys.argv[2:]
    keyboard = (signal.SIGINT, signal.SIGQUIT)

    def defaults():
        for s in keyboard:
            signal.signal(s, signal.SIG_DFL)

    for s in keyboard:
        signal.signal(s, signal.SIG_IGN)
    status = subprocess.Popen(argv, preexec_fn=defaults).wait()
    how = f"signal {-status}" if status < 0 else f"exit {status}"
    with open(report, "w") as f:
        f.write(how + "\n")


main()
