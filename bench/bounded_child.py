"""Runs one measurement of a bench in a child process of its own, under an
address-space limit and a time limit, so that a job that takes gigabytes or
minutes is measured (or stopped) without taking the machine with it."""

import os
import resource
import signal
import subprocess
import time


def run_bounded(command, memory_gigabytes, timeout):
    """Runs `command` with at most `memory_gigabytes` of address space.

    Returns (words, status, peak): what the child printed, split into words,
    or None when it outlived `timeout` seconds and was stopped; its wait
    status; its peak resident memory in megabytes.
    """
    limit = int(memory_gigabytes * (1 << 30))

    def guard():
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

    process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True, preexec_fn=guard)
    deadline = time.monotonic() + timeout
    while True:
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid:
            break
        if time.monotonic() > deadline:
            process.send_signal(signal.SIGKILL)
            pid, status, usage = os.wait4(process.pid, 0)
            process.stdout.close()
            return None, status, usage.ru_maxrss / 1024
        time.sleep(0.05)
    words = process.stdout.read().split()
    process.stdout.close()
    return words, status, usage.ru_maxrss / 1024
