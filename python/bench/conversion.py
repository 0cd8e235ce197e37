#!/usr/bin/python3
"""What a Python int costs to cross into the library and back, against
CPython's own round trip through bytes, at sizes from 2^10 to 2^26 bits.

    PYTHONPATH=build/python/module python3 python/bench/conversion.py

fscx_revolve(x, 0, 0, s) returns x itself: its cost is x to an mpz, one
mpz copy, and the mpz back to an int. The baseline is
int.from_bytes(x.to_bytes(...)), the two passes over the int that any
conversion through bytes makes. Prints a Markdown table; the ratio is the
figure to watch, and should stay flat as the size grows (linear time).
"""

import random
import timeit

import tessarilkex


def best_seconds(call, bits):
    number = max(1, 2**24 // bits)
    return min(timeit.repeat(call, number=number, repeat=7)) / number


def main():
    rng = random.Random(1)
    print("| bits | baseline (µs) | module (µs) | ratio | target |")
    print("|---:|---:|---:|---:|---|")
    for log_bits in range(10, 27, 4):
        bits = 2**log_bits
        x = rng.getrandbits(bits) | (1 << (bits - 1))
        size = (bits + 7) // 8
        baseline = best_seconds(lambda: int.from_bytes(x.to_bytes(size, "little"), "little"), bits)
        module = best_seconds(lambda: tessarilkex.fscx_revolve(x, 0, 0, bits), bits)
        print(f"| 2^{log_bits} | {baseline * 1e6:.2f} | {module * 1e6:.2f} "
              f"| {module / baseline:.2f} | <= 2.5 |")


if __name__ == "__main__":
    main()
