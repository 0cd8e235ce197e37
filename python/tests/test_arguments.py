"""Every kind of bad argument raises the documented exception, naming the
argument; huge sizes raise rather than end the interpreter."""

import os
import subprocess
import sys
from collections.abc import Callable, Iterator
from typing import Any

import pytest

import tessarilkex as t

# Each call with good arguments, keyword by keyword.
CALLS: dict[str, tuple[Callable[..., object], dict[str, int]]] = {
    "fscx": (t.fscx, dict(up=1, down=2, s=8)),
    "fscx_revolve": (t.fscx_revolve, dict(x=1, y=2, passes=3, s=8)),
    "is_agreeing_size": (t.is_agreeing_size, dict(s=8)),
    "eavesdrop": (t.eavesdrop, dict(d_a=1, d_b=2, s=8, p=3)),
    "Record": (t.Record, dict(s=8, p=3, clock_nanos=4)),
}
SIZES = {"s", "p", "passes", "clock_nanos"}  # the signed 64-bit ones


def bad_cases() -> Iterator[tuple[str, Callable[..., object], dict[str, int], str, object, type[Exception]]]:
    for call_name, (call, good) in CALLS.items():
        for arg in good:
            for bad in (1.0, "1", None, b"\x01", [1]):
                if not (arg == "clock_nanos" and bad is None):
                    yield call_name, call, good, arg, bad, TypeError
            if arg in SIZES:
                yield call_name, call, good, arg, 2**63, OverflowError
                yield call_name, call, good, arg, -(2**63) - 1, OverflowError
            if arg == "passes":
                yield call_name, call, good, arg, -1, ValueError


@pytest.mark.parametrize(
    "call, good, arg, bad, error",
    [case[1:] for case in bad_cases()],
    ids=[f"{case[0]}-{case[3]}-{case[4]!r}" for case in bad_cases()],
)
def test_bad_argument_names_itself(
    call: Callable[..., object], good: dict[str, int], arg: str, bad: object, error: type[Exception]
) -> None:
    with pytest.raises(error, match=rf"\b{arg}\b"):
        call(**{**good, arg: bad})


@pytest.mark.parametrize("bad, error", [(1.0, TypeError), ("1", TypeError), ([1], TypeError)])
def test_bad_peer_d_names_itself(bad: Any, error: type[Exception]) -> None:
    record = t.Record(8, 3, 4)
    with pytest.raises(error, match=r"\bpeer_d\b"):
        record.peer_d = bad
    assert record.peer_d is None


@pytest.mark.parametrize("attribute", ["s", "p", "a", "b", "d", "final"])
def test_record_values_are_read_only(attribute: str) -> None:
    with pytest.raises(AttributeError):
        setattr(t.Record(8, 3, 4), attribute, 1)


class Index:
    """Not an int, but usable as one (as NumPy's integers are)."""

    def __init__(self, value: int) -> None:
        self.value = value

    def __index__(self) -> int:
        return self.value


def test_int_like_arguments_and_the_ends_of_the_range() -> None:
    assert t.fscx(Index(1), False, Index(8)) == 0xC1
    assert t.fscx(True, 0, 1) == 0  # bit 1 of 1
    assert t.fscx_revolve(1, 0, Index(4), 8) == 1
    assert t.fscx_revolve(1, 0, 2**63 - 1, 8) == t.fscx_revolve(1, 0, 3, 8)
    assert t.fscx(1, 0, -(2**63)) == 0
    assert t.is_agreeing_size(-(2**63))
    record = t.Record(-(2**63), 2**63 - 1, clock_nanos=-(2**63))
    record.peer_d = 5
    assert record.fa() == 5


HUGE_SIZES = (2**40, 2**62, 2**63 - 1)

# Run in a child under a 1 GiB address-space limit, so that what the sizes
# ask for cannot be had; prints one "call(s)=outcome" line per call.
HUGE_SIZES_CHILD = """
import resource, sys, tessarilkex as t
resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
calls = {
    "fscx": lambda s: t.fscx(1, 2, s),
    "fscx_revolve": lambda s: t.fscx_revolve(1, 2, 3, s),
    "is_agreeing_size": lambda s: t.is_agreeing_size(s),
    "eavesdrop": lambda s: t.eavesdrop(1, 2, s, 3),
    "Record": lambda s: t.Record(s, 64, 1),
}
for s in %r:
    for name in sys.argv[1:]:
        try:
            outcome = repr(calls[name](s))
        except MemoryError:
            outcome = "raised"
        print(f"{name}({s})={outcome}")
print("alive", t.fscx(1, 0, 8))
""" % (HUGE_SIZES,)


@pytest.mark.skipif(
    "asan" in os.environ.get("LD_PRELOAD", ""),
    reason="AddressSanitizer ends the process where operator new would throw std::bad_alloc",
)
@pytest.mark.parametrize(
    "names",
    [
        pytest.param(["fscx", "fscx_revolve", "is_agreeing_size", "eavesdrop"], id="primitives"),
        pytest.param(["Record"], id="Record"),
    ],
)
def test_huge_sizes_raise_and_the_interpreter_goes_on(names: list[str]) -> None:
    child = subprocess.run(
        [sys.executable, "-c", HUGE_SIZES_CHILD, *names], capture_output=True, text=True, timeout=120
    )
    assert child.returncode == 0, child.stderr
    *outcomes, alive = child.stdout.splitlines()
    assert alive == "alive 193"
    assert len(outcomes) == len(HUGE_SIZES) * len(names)
    # is_agreeing_size answers every size from its closed form, without a buffer.
    answered = [o for o in outcomes if not o.endswith("=raised")]
    expected = [f"is_agreeing_size({2**40})=True", f"is_agreeing_size({2**62})=True",
                f"is_agreeing_size({2**63 - 1})=False"]
    assert answered == expected * ("is_agreeing_size" in names)


@pytest.mark.parametrize(
    "call, message",
    # Each is wrong on purpose, which the stubs let mypy see.
    [
        (lambda: t.fscx(1, 2), "missing required argument 's'"),  # type: ignore[call-arg]
        (lambda: t.fscx(1, 2, 3, 4), r"takes 3 arguments \(4 given\)"),  # type: ignore[call-arg]
        (lambda: t.fscx(1, 2, 8, up=1), "multiple values for argument 'up'"),  # type: ignore[misc]
        (lambda: t.fscx_revolve(1, 2, 3, size=8), "unexpected keyword argument 'size'"),  # type: ignore[call-arg]
        (lambda: t.eavesdrop(), "missing required argument 'd_a'"),  # type: ignore[call-arg]
        (lambda: t.is_agreeing_size(s=8, p=1), "unexpected keyword argument 'p'"),  # type: ignore[call-arg]
    ],
)
def test_calls_of_the_wrong_shape_name_the_function_and_argument(
    call: Callable[[], object], message: str
) -> None:
    with pytest.raises(TypeError, match=message):
        call()
    assert t.fscx(1, s=8, down=8) == t.fscx(1, 8, 8)  # keywords in any order, after positions
