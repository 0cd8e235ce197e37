#!/usr/bin/python3
"""What a call of the module costs against CPython's own work on the same
ints, measured side by side in one process.

    PYTHONPATH=build/python/module taskset -c 3 /usr/bin/python3 python/bench/calls.py \
        [--exchange-baseline build/bin/bench_exchange]

Each line times a module call and its anchor in turns, REPEATS times, and
prints the median of the per-turn ratios (the machine may be shared: turns
taken close together see the same load). Two regimes, both sides alike:
"loop" times LOOP_CALLS or more calls in a row on the same operands, as a
script's loop makes them, so memory kept from one call serves the next;
"single" times one call at a time, after the other side's turn. The
anchors:
  - operator.xor(x, y): the cheapest call on two ints (fscx at s = 64);
  - a pure-Python fscx, with the rotations and a string reversal, the
    fastest form this author found (fscx at s = 64, the other way round);
  - x ^ y on ints of s bits: one pass over both (fscx at s = 2^20);
  - int.from_bytes(x.to_bytes(...)): CPython's own round trip out of and
    back into an int (fscx_revolve(x, 0, 0, s), which converts x to an mpz,
    converts x to an mpz and back, at 2^10 .. 2^26 bits);
  - the same exchange in C++ (BM_RunExchange of bench_exchange, at
    s = 2^24 and p = 2^22), for two Records, the hand-over and both fa(),
    when --exchange-baseline names the benchmark program.
"""

import argparse
import json
import operator
import random
import statistics
import subprocess
import sys
import time
import timeit

import tessarilkex

REPEATS = 15
LOOP_CALLS = 20


def pure_fscx(up, down, s):
    mask = (1 << s) - 1
    v = (up ^ down) & mask
    mixed = v ^ (((v << 1) | (v >> (s - 1))) & mask) ^ ((v >> 1) | ((v & 1) << (s - 1)))
    return int(format(mixed, f"0{s}b")[::-1], 2)


def per_call(stmt, namespace, number):
    return timeit.timeit(stmt, globals=namespace, number=number) / number


def median_ratio(module_stmt, anchor_stmt, namespace, number):
    """Median of module / anchor over the turns, and the median times."""
    module, anchor = [], []
    for _ in range(REPEATS):
        module.append(per_call(module_stmt, namespace, number))
        anchor.append(per_call(anchor_stmt, namespace, number))
    ratio = statistics.median(m / a for m, a in zip(module, anchor))
    return ratio, statistics.median(module), statistics.median(anchor)


def line(name, ratio, module, anchor, target):
    print(f"| {name} | {module * 1e6:.3f} | {anchor * 1e6:.3f} | {ratio:.2f} | {target} |", flush=True)


def exchange(s, p):
    alice, bob = tessarilkex.Record(s, p), tessarilkex.Record(s, p)
    alice.peer_d, bob.peer_d = bob.d, alice.d
    alice.fa()
    bob.fa()


def cpp_exchange_seconds(program):
    """One run of BM_RunExchange at s = 2^24: its median time per exchange."""
    out = subprocess.run(
        [program, "--benchmark_filter=BM_RunExchange/16777216$", "--benchmark_repetitions=3",
         "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    return statistics.median(b["real_time"] for b in runs) / 1e3  # reported in ms


def exchange_line(program):
    python, cpp = [], []
    for _ in range(5):
        start = time.perf_counter()
        for _ in range(5):
            exchange(2**24, 2**22)
        python.append((time.perf_counter() - start) / 5)
        cpp.append(cpp_exchange_seconds(program))
    ratio = statistics.median(p / c for p, c in zip(python, cpp))
    line("loop: exchange at s = 2^24, p = 2^22 / the same in C++", ratio, statistics.median(python),
         statistics.median(cpp), "<= 1.3")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exchange-baseline", help="the bench_exchange program")
    args = parser.parse_args()
    rng = random.Random(1)
    print(f"Python {sys.version.split()[0]}, ints through {tessarilkex._tessarilkex._int_conversion}")
    print("| call / anchor | call (µs) | anchor (µs) | ratio | target |")
    print("|---|---:|---:|---:|---|")
    x, y = rng.getrandbits(64), rng.getrandbits(64)
    small = dict(fscx=tessarilkex.fscx, xor=operator.xor, pure=pure_fscx, x=x, y=y)
    line("loop: fscx(x, y, 64) / operator.xor(x, y)",
         *median_ratio("fscx(x, y, 64)", "xor(x, y)", small, 200_000), "<= 8")
    ratio, module, anchor = median_ratio("fscx(x, y, 64)", "pure(x, y, 64)", small, 100_000)
    line("loop: pure-Python fscx(x, y, 64) / fscx(x, y, 64)", 1 / ratio, anchor, module, ">= 3")
    rank = dict(rank=tessarilkex.agreement_rank, s=1000)
    line("loop: agreement_rank(1000) / agreement_rank(1000)",
         *median_ratio("rank(s)", "rank(s)", rank, 20_000), "(its cost)")

    s = 2**20
    big = dict(fscx=tessarilkex.fscx, x=rng.getrandbits(s), y=rng.getrandbits(s), s=s)
    for regime, number in (("loop", 200), ("single", 1)):
        line(f"{regime}: fscx(x, y, 2^20) / x ^ y",
             *median_ratio("fscx(x, y, s)", "x ^ y", big, number), "<= 5")

    for log_bits in range(10, 27):
        bits = 2**log_bits
        value = rng.getrandbits(bits) | (1 << (bits - 1))
        trip = dict(revolve=tessarilkex.fscx_revolve, x=value, s=bits, size=(bits + 7) // 8)
        for regime, number in (("loop", max(LOOP_CALLS, 2**22 // bits)), ("single", 1)):
            line(f"{regime}: round trip at 2^{log_bits} / int.from_bytes(x.to_bytes(...))",
                 *median_ratio("revolve(x, 0, 0, s)",
                               'int.from_bytes(x.to_bytes(size, "little"), "little")', trip,
                               number),
                 "<= 1.0")

    if args.exchange_baseline:
        exchange_line(args.exchange_baseline)


if __name__ == "__main__":
    main()
