#!/usr/bin/python3
"""Draws two pictures of tessarilkex: what fscx_revolve costs as s grows,
for a few pass counts, and which sizes s make an exchange agree.

    python3 examples/python/revolve_cost.py [--quick] [OUTPUT.png]

Needs the module (see the README's install steps) and python3-matplotlib.
"""

import argparse
import random
import time

import matplotlib

matplotlib.use("Agg")  # draws to a file; no display needed
import matplotlib.pyplot as plt

import tessarilkex


def seconds_per_call(s: int, passes: int, rng: random.Random) -> float:
    """The best of a few timed calls: the least disturbed by the machine."""
    x, y = rng.getrandbits(s), rng.getrandbits(s)
    calls = max(1, 2**16 // s)
    best = float("inf")
    for _ in range(3):
        start = time.perf_counter()
        for _ in range(calls):
            tessarilkex.fscx_revolve(x, y, passes, s)
        best = min(best, (time.perf_counter() - start) / calls)
    return best


def odd_part(s: int) -> int:
    return s >> ((s & -s).bit_length() - 1)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("output", nargs="?", default="revolve_cost.png", help="image file to write")
    parser.add_argument("--quick", action="store_true", help="small sizes only, for a smoke run")
    args = parser.parse_args()
    largest_bits, sizes_limit = (12, 1024) if args.quick else (22, 65536)

    rng = random.Random(1)
    figure, (cost, sizes) = plt.subplots(1, 2, figsize=(12, 5))

    bit_sizes = [2**k for k in range(6, largest_bits + 1)]
    for passes in (1, 2**10, 2**40, 2**63 - 1):
        times = [seconds_per_call(s, passes, rng) for s in bit_sizes]
        label = {1: "1", 2**63 - 1: "2^63 - 1"}.get(passes, f"2^{passes.bit_length() - 1}")
        cost.loglog(bit_sizes, [t * 1e6 for t in times], "o-", base=2, label=f"passes = {label}")
    cost.set_xlabel("s (bits)")
    cost.set_ylabel("µs per fscx_revolve call")
    cost.set_title("Linear in s, logarithmic in the pass count")
    cost.legend()
    cost.grid(True, which="both", alpha=0.3)

    agreeing = [s for s in range(2, sizes_limit + 1) if tessarilkex.is_agreeing_size(s)]
    sizes.scatter(agreeing, [odd_part(s) for s in agreeing])
    sizes.set_xscale("log", base=2)
    sizes.set_yscale("log", base=2)
    rows = sorted({odd_part(s) for s in agreeing})  # each of the form 2^j - 1
    sizes.set_yticks(rows, [str(row) for row in rows])
    sizes.minorticks_off()
    sizes.set_xlabel("s (bits)")
    sizes.set_ylabel("odd part of s")
    sizes.set_title(f"The {len(agreeing)} agreeing sizes up to {sizes_limit}")
    sizes.grid(True, which="both", alpha=0.3)

    figure.tight_layout()
    figure.savefig(args.output, dpi=100)
    print(f"wrote {args.output}")


if __name__ == "__main__":
    main()
