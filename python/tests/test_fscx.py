"""fscx and fscx_revolve against the literal reference."""

import random
from collections.abc import Callable

import pytest

import fscx_reference as ref
import tessarilkex as t

WORD_BOUNDARY_SIZES = [3, 63, 64, 65, 127, 128, 129, 191, 192, 193, 255, 256, 257, 1023, 1024, 1025]


@pytest.mark.parametrize(
    "call, expected",
    [
        (lambda: t.fscx(1, 0, 8), 0xC1),
        (lambda: t.fscx(0x80, 0, 8), 0x83),  # the bit-reversal: 0xc1 and 0x83 swapped otherwise
        (lambda: t.fscx(1, 2, 8), 0x21),
        (lambda: t.fscx(0x5A, 0x5A, 8), 0),
        (lambda: t.fscx(2, 0, 1), 1),  # s = 1 reads bit 1
        (lambda: t.fscx(1, 0, 2), 2),  # s = 2 swaps the two low bits
        (lambda: t.fscx(5, 3, -4), 0),
        (lambda: t.fscx_revolve(1, 0, 2, 8), 0x45),
        (lambda: t.fscx_revolve(1, 2, 3, 8), 0x87),
        (lambda: t.fscx_revolve(1, 0, 4, 8), 0x01),
        (lambda: t.fscx_revolve(7, 3, 0, -5), 7),  # no pass leaves x, whatever s
        (lambda: t.fscx_revolve(7, 3, 2, -5), 0),
    ],
)
def test_worked_values(call: Callable[[], int], expected: int) -> None:
    assert call() == expected


@pytest.mark.parametrize("s", range(-1, 7))
def test_fscx_equals_reference_exhaustively_at_small_sizes(s: int) -> None:
    # Operands one bit wider than s, and negative ones, which both sides read
    # by their two's-complement bits.
    span = 2 ** (max(s, 0) + 1)
    for up in range(-span, span):
        for down in range(span):
            assert t.fscx(up, down, s) == ref.fscx(up, down, s), (up, down)


@pytest.mark.parametrize("s", range(-1, 7))
def test_fscx_revolve_equals_reference_exhaustively_at_small_sizes(s: int) -> None:
    span = 2 ** (max(s, 0) + 1)
    for x in range(-span, span):
        for y in range(span):
            for passes in range(4):
                assert t.fscx_revolve(x, y, passes, s) == ref.fscx_revolve(x, y, passes, s)


@pytest.mark.parametrize("s", WORD_BOUNDARY_SIZES)
def test_random_operands_at_word_boundaries(s: int) -> None:
    rng = random.Random(s)
    for _ in range(20):
        # Bits above s must be ignored; a negative operand now and then.
        x = rng.getrandbits(s + 70) * rng.choice([1, 1, -1])
        y = rng.getrandbits(s + 70)
        passes = rng.randrange(6)
        assert t.fscx(x, y, s) == ref.fscx(x, y, s)
        assert t.fscx_revolve(x, y, passes, s) == ref.fscx_revolve(x, y, passes, s)


@pytest.mark.parametrize("s", [8, 65, 256, 1000])
def test_revolve_composes_for_pass_counts_beyond_iteration(s: int) -> None:
    rng = random.Random(s)
    x, y = rng.getrandbits(s), rng.getrandbits(s)
    for first, second in [(2**62, 2**62 - 1), (12345678901, 3), (1, 2**63 - 2)]:
        assert t.fscx_revolve(x, y, first + second, s) == t.fscx_revolve(
            t.fscx_revolve(x, y, first, s), y, second, s
        )


BIG = (1 << (1 << 20)) - 0x1234567  # a 2^20-bit int


@pytest.mark.parametrize("s", [2**20 - 1, 2**20, 2**20 + 1])
def test_large_values_cross_both_ways(s: int) -> None:
    x, y = BIG, BIG >> 7
    assert t.fscx(x, y, s) == ref.rotation_form(x ^ y, s)
