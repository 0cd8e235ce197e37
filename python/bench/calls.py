#!/usr/bin/python3
"""What a call of the module costs against CPython's own work on the same
ints, measured side by side in one process.

    PYTHONPATH=build/python taskset -c 3 python3 python/bench/calls.py

Each line times a module call and its anchor in turns, REPEATS times, and
prints the median of the per-turn ratios (the machine may be shared: turns
taken close together see the same load). The anchors:
  - operator.xor(x, y): the cheapest call on two ints (fscx at s = 64);
  - a pure-Python fscx, with the rotations and a string reversal, the
    fastest form this author found (fscx at s = 64, the other way round);
  - x ^ y on ints of s bits: one pass over both (fscx at s = 2^20);
  - int.from_bytes(x.to_bytes(...)): CPython's own round trip out of and
    back into an int (fscx_revolve(x, 0, 0, s), which converts x to an mpz,
    copies it and converts the copy back, at 2^10 .. 2^26 bits).
"""

import operator
import random
import statistics
import sys
import timeit

import tessarilkex

REPEATS = 15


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


def main():
    rng = random.Random(1)
    print(f"Python {sys.version.split()[0]}, ints through {tessarilkex._tessarilkex._int_conversion}")
    print("| call / anchor | call (µs) | anchor (µs) | ratio | target |")
    print("|---|---:|---:|---:|---|")
    x, y = rng.getrandbits(64), rng.getrandbits(64)
    small = dict(fscx=tessarilkex.fscx, xor=operator.xor, pure=pure_fscx, x=x, y=y)
    line("fscx(x, y, 64) / operator.xor(x, y)",
         *median_ratio("fscx(x, y, 64)", "xor(x, y)", small, 200_000), "<= 8")
    ratio, module, anchor = median_ratio("fscx(x, y, 64)", "pure(x, y, 64)", small, 100_000)
    line("pure-Python fscx(x, y, 64) / fscx(x, y, 64)", 1 / ratio, anchor, module, ">= 3")

    s = 2**20
    big = dict(fscx=tessarilkex.fscx, x=rng.getrandbits(s), y=rng.getrandbits(s), s=s)
    line("fscx(x, y, 2^20) / x ^ y", *median_ratio("fscx(x, y, s)", "x ^ y", big, 200), "<= 8")

    for log_bits in range(10, 27):
        bits = 2**log_bits
        value = rng.getrandbits(bits) | (1 << (bits - 1))
        trip = dict(revolve=tessarilkex.fscx_revolve, x=value, s=bits, size=(bits + 7) // 8)
        number = max(1, 2**22 // bits)
        line(f"round trip at 2^{log_bits} / int.from_bytes(x.to_bytes(...))",
             *median_ratio("revolve(x, 0, 0, s)",
                           'int.from_bytes(x.to_bytes(size, "little"), "little")', trip, number),
             "<= 1.0")


if __name__ == "__main__":
    main()
