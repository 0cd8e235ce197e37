"""Python ints into the library and back, unchanged, at the boundaries of
CPython's 30-bit digits, GMP's 64-bit limbs and the 960-bit blocks the
digit conversion repacks at a time; and the low 64 bits the calls with
s <= 64 read instead. Run against both builds of the conversion."""

import os
import random
from collections.abc import Iterator
from typing import SupportsIndex

import pytest

import fscx_reference as ref
import tessarilkex as t


def test_conversion_is_the_one_built() -> None:
    expected = os.environ.get("TESSARILKEX_EXPECT_INT_CONVERSION")
    assert t._tessarilkex._int_conversion == (expected or t._tessarilkex._int_conversion)
    assert t._tessarilkex._int_conversion in ("digits", "bytes")


def boundaries() -> Iterator[int]:
    yield from (0, 1, 2, 2**30 - 1, 2**30, 2**30 + 1, 2**63 - 1, 2**63, 2**64 - 1, 2**64, 2**64 + 1)
    for unit in (30, 64, 960):
        for k in range(1, 5):
            yield from (2 ** (unit * k) - 1, 2 ** (unit * k), 2 ** (unit * k) + 1)
    for bits in (929, 930, 959, 961, 990, 1919, 1920, 1921, 2**14 + 5):
        yield 2**bits - 1  # every digit and limb full
        yield 2**bits // 3  # alternate bits, a top digit or limb partly used


VALUES = sorted(set(boundaries()))


@pytest.mark.parametrize("value", VALUES + [-v for v in VALUES if v], ids=lambda v: f"{v:#x}"[:24])
def test_boundary_values_cross_unchanged(value: int) -> None:
    # No pass returns x itself: the int goes to an mpz and back.
    assert t.fscx_revolve(value, 0, 0, 64) == value
    record = t.Record(8, 3, clock_nanos=1)
    record.peer_d = value
    assert record.peer_d == value


def test_random_lengths_cross_unchanged() -> None:
    rng = random.Random(5)
    for bits in range(1, 3000):
        value = rng.getrandbits(bits) | (1 << (bits - 1))
        for signed in (value, -value):
            assert t.fscx_revolve(signed, 0, 0, 64) == signed


def test_results_are_ordinary_ints() -> None:
    for value in (0, 5, -5, 2**64, -(2**64), 2**100):
        result = t.fscx_revolve(value, 0, 0, 64)
        assert type(result) is int
        assert result == value and hash(result) == hash(value) and str(result) == str(value)
    # The small ints come from CPython's own cache, as its arithmetic gives them.
    assert t.fscx_revolve(7, 0, 0, 64) is 7


class Index:
    def __init__(self, value: int) -> None:
        self.value = value

    def __index__(self) -> int:
        return self.value


@pytest.mark.parametrize("value", [True, Index(2**70 + 3), Index(-(2**70))])
def test_int_likes_cross_as_their_index(value: SupportsIndex) -> None:
    assert t.fscx_revolve(value, 0, 0, 64) == value.__index__()


@pytest.mark.parametrize("s", [1, 2, 5, 29, 30, 31, 32, 33, 59, 60, 61, 62, 63, 64, 65])
def test_low_bits_read_for_small_sizes(s: int) -> None:
    # The calls with s <= 64 read the operands' low 64 bits only, of any
    # size and sign; s = 65 goes through mpz values, for comparison.
    rng = random.Random(s)
    for bits in (s, 64, 65, 90, 200, 1000):
        for _ in range(4):
            x = rng.getrandbits(bits) * rng.choice([1, -1])
            y = rng.getrandbits(bits) * rng.choice([1, -1])
            assert t.fscx(x, y, s) == ref.fscx(x, y, s), (x, y)
    for x in (-1, -(2**64), -(2**64) + 1, 2**64, -(2**1000) - 1):
        assert t.fscx(x, 0, s) == ref.fscx(x, 0, s), x


@pytest.mark.parametrize(
    "digits, expected",
    [("0", 0), ("00ff", 255), ("DeadBeef", 0xDEADBEEF), ("1" + "0" * 300, 16**300),
     ("", None), ("-1", None), ("0x1f", None), (" 1", None), ("1 ", None), ("g", None),
     ("１", None)],  # a full-width digit: int() takes it, hexadecimal text does not
)
def test_parse_hex_reads_the_text_form_values(digits: str, expected: int | None) -> None:
    assert t.parse_hex(digits) == expected


def test_parse_hex_inverts_the_record_text() -> None:
    record = t.Record(1000, 10, 3)
    fields = dict(line.split(":", 1) for line in str(record).splitlines()[1:4])
    assert [t.parse_hex(fields[k].removeprefix("->")) for k in ("a", "b", "d")] == [record.a, record.b, record.d]
    with pytest.raises(TypeError, match="digits must be a str"):
        t.parse_hex(b"12")  # type: ignore[arg-type]


# Lengths about the 960-bit blocks the digits are repacked in, and within one.
LENGTHS = [0, 1, 29, 30, 64, 959, 960, 961, 1000, 1919, 1920, 1921, 2900, 4000]


def test_fscx_reads_the_xor_of_operands_of_any_two_lengths() -> None:
    # Where both are non-negative the digits conversion packs up ^ down in one
    # pass over both: the operands' lengths and the block either ends in vary.
    rng = random.Random(9)
    s = 4100
    mask = (1 << s) - 1
    for nx in LENGTHS:
        for ny in LENGTHS:
            x = rng.getrandbits(nx) | (1 << nx >> 1)
            y = rng.getrandbits(ny) | (1 << ny >> 1)
            for up, down in ((x, y), (-x, y), (x, -y), (x, x)):
                assert t.fscx(up, down, s) == ref.rotation_form((up ^ down) & mask, s), (nx, ny)
