#!/usr/bin/python3
"""Where releasing the GIL starts to pay, for fscx(x, y, s) at s = 2^7 .. 2^20.

    PYTHONPATH=DIR taskset -c 3,4 python3 python/bench/gil.py

Run it against two builds of the module, configured with
-DCMAKE_CXX_FLAGS=-DTESSARILKEX_PYTHON_RELEASE_GIL_FROM_BITS=0 (always
released) and =18446744073709551615ULL (never), and compare. For each s:
  - alone: the call's time with no other thread;
  - beside a spinner: the call's time while a second thread runs pure
    Python, and how much of its solo speed that thread keeps. Releasing the
    GIL lets it run during the call; but each release also hands it the GIL,
    and taking it back waits for its next switch (sys.getswitchinterval()).
"""

import random
import statistics
import sys
import threading
import time

import tessarilkex


def spin(stop, counts):
    n = 0
    while not stop.is_set():
        n += 1
    counts.append(n)


def spinner_rate(seconds):
    stop, counts = threading.Event(), []
    thread = threading.Thread(target=spin, args=(stop, counts))
    thread.start()
    time.sleep(seconds)
    stop.set()
    thread.join()
    return counts[0] / seconds


def calls_for(seconds, call):
    """Calls made in `seconds` of wall time, and the time per call."""
    n, start = 0, time.perf_counter()
    while (elapsed := time.perf_counter() - start) < seconds:
        for _ in range(16):
            call()
        n += 16
    return elapsed / n


def main():
    rng = random.Random(1)
    print(f"Python {sys.version.split()[0]}, switch interval {sys.getswitchinterval() * 1e3:g} ms")
    print("| s | alone (µs) | beside a spinner (µs) | spinner keeps |")
    print("|---:|---:|---:|---:|")
    solo = statistics.median(spinner_rate(0.2) for _ in range(3))
    for log_s in range(7, 21):
        s = 2**log_s
        x, y = rng.getrandbits(s), rng.getrandbits(s)

        def call():
            tessarilkex.fscx(x, y, s)

        alone = statistics.median(calls_for(0.1, call) for _ in range(5))
        stop, counts = threading.Event(), []
        thread = threading.Thread(target=spin, args=(stop, counts))
        thread.start()
        beside = calls_for(0.5, call)
        stop.set()
        thread.join()
        keeps = counts[0] / 0.5 / solo
        print(f"| 2^{log_s} | {alone * 1e6:.2f} | {beside * 1e6:.2f} | {keeps:.2f} |", flush=True)


if __name__ == "__main__":
    main()
