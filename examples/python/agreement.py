#!/usr/bin/python3
"""The analysis of an exchange from Python: the odds that the parties agree at a
size, the key bits an eavesdropper lacks, the space of candidates for a real
exchange's key with a check that each party's value lies in it, agreement
measured with records, and a plot of agreement against s.

    python3 examples/python/agreement.py [--quick] [--measure N] [OUTPUT.png]

Needs the module (see the README's install steps) and python3-matplotlib.
Exits 1 if any value it checks is not what the library says it must be.
"""

import argparse
import sys

import matplotlib

matplotlib.use("Agg")  # draws to a file; no display needed
import matplotlib.pyplot as plt

import tessarilkex


def check(holds: bool, what: str) -> None:
    if not holds:
        sys.exit(f"agreement.py: {what}")


def reduce(value: int, basis: list[int]) -> int:
    """value with every basis vector it contains cleared: 0 iff value lies in their span.

    Gaussian elimination over GF(2): the basis is first brought to echelon form
    (each vector with its own leading bit), then value is reduced by it."""
    echelon: list[int] = []
    for vector in basis:
        for row in echelon:
            vector = min(vector, vector ^ row)
        if vector:
            echelon.append(vector)
            echelon.sort(reverse=True)
    for row in echelon:
        value = min(value, value ^ row)
    return value


def in_space(value: int, offset: int, basis: list[int]) -> bool:
    return reduce(value ^ offset, basis) == 0


def exchange(s: int, p: int) -> tuple[tessarilkex.Record, tessarilkex.Record]:
    alice, bob = tessarilkex.Record(s, p), tessarilkex.Record(s, p)
    alice.peer_d, bob.peer_d = bob.d, alice.d
    alice.fa()
    bob.fa()
    return alice, bob


def measured_agreement(s: int, pairs: int) -> float:
    agree = 0
    for _ in range(pairs):
        alice, bob = exchange(s, s // 2)
        agree += alice.final == bob.final
    return agree / pairs


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true", help="few pairs and small sizes (for the tests)")
    parser.add_argument("--measure", type=int, metavar="N", help="record pairs per measured size")
    parser.add_argument("output", nargs="?", default="agreement.png")
    args = parser.parse_args()

    # 1. The odds at a size, and the key bits an eavesdropper lacks.
    s, p = 30, 10
    rank = tessarilkex.agreement_rank(s)
    unknown = tessarilkex.unknown_key_bits(s, p)
    print(f"s = {s}, p = {p}: agreeing size {tessarilkex.is_agreeing_size(s)}, rank {rank}, "
          f"P(agree) = {tessarilkex.agreement_probability(s):.6f} (about 2**-{rank}), "
          f"{unknown} unknown key bits")
    exponent, mantissa = tessarilkex.agreement_log2_probability(4095)
    print(f"at s = 4095, where the double underflows: P(agree) = {mantissa} * 2**{exponent}")
    check(unknown == rank, f"{unknown} unknown key bits, not the rank {rank}")

    # 2. A real exchange, and what its two public values give away.
    alice, bob = exchange(s, p)
    offset, basis = tessarilkex.key_candidates(alice.d, bob.d, s, p)
    print(f"the parties {'agree' if alice.final == bob.final else 'disagree'}; an eavesdropper "
          f"knows alice's key up to {len(basis)} unknown bits: offset {offset:#x}, "
          f"basis {[hex(v) for v in basis]}")
    check(len(basis) == rank, f"{len(basis)} unknown key bits, not the rank {rank}")
    check(offset == tessarilkex.eavesdrop(alice.d, bob.d, s, p), "the offset is not eavesdrop's value")
    assert alice.final is not None and bob.final is not None
    check(in_space(alice.final, offset, basis), "alice's final value is not in the space")
    bob_offset, bob_basis = tessarilkex.key_candidates(bob.d, alice.d, s, p)
    check(in_space(bob.final, bob_offset, bob_basis), "bob's final value is not in the space")
    outside = next(1 << i for i in range(s) if reduce(1 << i, basis))
    check(not in_space(alice.final ^ outside, offset, basis), "a value off the space is in it")
    # The library answers the same without a basis: one polynomial remainder.
    check(tessarilkex.is_key_candidate(alice.final, alice.d, bob.d, s, p)
          and not tessarilkex.is_key_candidate(alice.final ^ outside, alice.d, bob.d, s, p),
          "is_key_candidate disagrees with the elimination")
    print(f"alice's final value {alice.final:#x} lies in the space; {alice.final ^ outside:#x} "
          f"does not; there are 2**{len(basis)} candidates of 2**{s} values")

    # 3. Agreement measured with records, against the exact probability.
    pairs = args.measure or (200 if args.quick else 2000)
    for size in (6, 14, 30, 62):
        rate, exact = measured_agreement(size, pairs), tessarilkex.agreement_probability(size)
        error = (exact * (1 - exact) / pairs) ** 0.5
        print(f"s = {size}: {rate:.2%} of {pairs} pairs agree, P(agree) = {exact:.2%}")
        check(abs(rate - exact) <= 5 * error, f"s = {size}: {rate} agree, far from {exact}")

    # 4. Agreement against s: the probability, and measured rates where it is large enough to see.
    sizes = list(range(2, 65 if args.quick else 257))
    figure, axes = plt.subplots(figsize=(8, 4))
    axes.semilogy(sizes, [tessarilkex.agreement_probability(n) for n in sizes], ".",
                  label="agreement_probability(s)")
    seen = [n for n in sizes if tessarilkex.agreement_rank(n) <= 6]
    axes.semilogy(seen, [max(measured_agreement(n, pairs // 4), 1e-3) for n in seen], "x",
                  label=f"measured, {pairs // 4} pairs (r <= 6)")
    axes.set_xlabel("s (bits)")
    axes.set_ylabel("P(the parties agree)")
    axes.legend()
    figure.tight_layout()
    figure.savefig(args.output)
    print(f"wrote {args.output}")


if __name__ == "__main__":
    main()
