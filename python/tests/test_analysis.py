"""The analysis calls (the ranks, the odds of agreement, what an eavesdropper
knows) against maps built from the plain FSCX of fscx_reference, by
elimination over Python ints, and against records."""

import os
import subprocess
import sys
import threading
import time

import pytest

import fscx_reference as ref
import tessarilkex as t


def rank_of(vectors: list[int]) -> int:
    pivots: dict[int, int] = {}
    for v in vectors:
        while v:
            top = v.bit_length() - 1
            if top not in pivots:
                pivots[top] = v
                break
            v ^= pivots[top]
    return len(pivots)


def t_columns(s: int) -> list[int]:
    """The columns of T(u, w) = (L^s + 1)u + S_s w, from plain FSCX."""
    units = [1 << j for j in range(s)]
    power = [ref.fscx_revolve(e, 0, s, s) ^ e for e in units]
    total = [ref.fscx_revolve(0, e, s, s) for e in units]
    return power + total


@pytest.mark.parametrize("s", range(2, 33))
def test_ranks_are_the_ranks_of_the_maps(s: int) -> None:
    columns = t_columns(s)
    whole, power, total = t.agreement_ranks(s)
    assert (whole, power, total) == (rank_of(columns), rank_of(columns[:s]), rank_of(columns[s:]))
    assert t.agreement_rank(s) == whole
    units = [1 << j for j in range(s)]
    assert t.revolves_to_identity(s) == all(ref.fscx_revolve(e, 0, s, s) == e for e in units)


@pytest.mark.parametrize("s", [2, 6, 14, 100, 4095, 4097, 65537])
def test_log2_probability_is_the_probability_where_a_float_holds_it(s: int) -> None:
    exponent, mantissa = t.agreement_log2_probability(s)
    assert 1 <= mantissa < 2 and exponent <= 0
    assert mantissa * 2.0**exponent == t.agreement_probability(s)
    assert exponent in (-t.agreement_rank(s), -t.agreement_rank(s) + 1)


def test_known_ranks_probabilities_and_the_sizes_answered_at_once() -> None:
    assert [t.agreement_rank(s) for s in (2, 14, 62, 6, 30, 7, 12, 4, 28)] == [1, 1, 1, 5, 5, 4, 8, 0, 0]
    assert t.agreement_rank(1) == 0 and t.agreement_probability(-3) == 1.0
    assert t.agreement_probability(2) == pytest.approx(5 / 9, rel=1e-15)
    assert t.agreement_probability(256) == 1.0
    assert t.agreement_rank(2**63 - 1) == 2**62  # odd part 2^63 - 1, j = 63 odd
    assert t.agreement_rank(262147) == 262147  # -1 is a power of 2 modulo 262147
    with pytest.raises(ValueError, match="agreementRank: s = 761838257287: "):
        t.agreement_rank(761838257287)  # a prime where 2 has index about 10^10
    with pytest.raises(OverflowError):
        t.agreement_probability(2**63)


def test_probability_matches_records_drawn_at_random() -> None:
    pairs = 2000
    for s, expected in ((14, 0.5), (6, 1 / 32)):
        agreeing = 0
        for i in range(pairs):
            alice, bob = t.Record(s, 5, 1000003 * i + s), t.Record(s, 5, 7000001 * i + 3 * s + 1)
            alice.peer_d, bob.peer_d = bob.d, alice.d
            agreeing += alice.fa() == bob.fa()
        p = t.agreement_probability(s)
        assert p == pytest.approx(expected, rel=0.01)
        assert abs(agreeing / pairs - p) < 4 * (p * (1 - p) / pairs) ** 0.5


def holds(offset: int, basis: list[int], fa: int) -> bool:
    return rank_of(basis + [fa ^ offset]) == rank_of(basis)


@pytest.mark.parametrize("s", [2, 6, 14, 24, 30, 100])
def test_candidates_hold_both_parties_final_values(s: int) -> None:
    for p in (0, 1, s // 2, s, -2, s + 3):
        for i in range(4):
            alice, bob = t.Record(s, p, 7919 * i + s), t.Record(s, p, 104729 * i + p + 11)
            alice.peer_d, bob.peer_d = bob.d, alice.d
            for me, peer in ((alice, bob), (bob, alice)):
                offset, basis = t.key_candidates(me.d, peer.d, s, p)
                fa = me.fa()
                assert fa is not None and holds(offset, basis, fa), (s, p, i)
                assert rank_of(basis) == len(basis)
        if 1 <= p <= s:
            assert len(t.key_candidates(1, 2, s, p)[1]) == t.agreement_rank(s)


@pytest.mark.parametrize("s", [6, 12, 14, 24, 30])
def test_unknown_bits_and_membership_agree_with_the_candidates(s: int) -> None:
    for p in (-3, 0, 1, s // 2, s, s + 2):
        alice, bob = t.Record(s, p, 31 * s + p), t.Record(s, p, 17 * s + p + 1)
        alice.peer_d = bob.d
        fa = alice.fa()
        assert fa is not None
        offset, basis = t.key_candidates(alice.d, bob.d, s, p)
        assert t.unknown_key_bits(s, p) == len(basis), p
        assert t.is_key_candidate(fa, alice.d, bob.d, s, p)
        assert all(t.is_key_candidate(offset ^ v, alice.d, bob.d, s, p) for v in basis)
        outside = [v for v in range(1, 1 << min(s, 8)) if not holds(offset, basis, offset ^ v)]
        assert not any(t.is_key_candidate(offset ^ v, alice.d, bob.d, s, p) for v in outside[:20])
        assert not t.is_key_candidate(fa | 1 << s, alice.d, bob.d, s, p)


def test_candidates_at_agreeing_and_tiny_sizes_and_their_errors() -> None:
    for s in (28, 4096, 2**24):
        assert t.key_candidates(0x1234, 0xABCD, s, 3) == (t.eavesdrop(0x1234, 0xABCD, s, 3), [])
    assert t.key_candidates(6, 7, 1, 0) == (t.fscx_revolve(7, 0, 1, 1), [])
    with pytest.raises(MemoryError):  # a basis of 2^41 values of 3 * 2^40 bits
        t.key_candidates(1, 2, 3 * 2**40, 1)
    with pytest.raises(TypeError):
        t.key_candidates("1", 2, 30, 1)  # type: ignore[arg-type]


def test_large_calls_let_other_threads_run() -> None:
    # While one thread computes a large candidate set, the main thread keeps
    # running Python code.
    done = threading.Event()

    def work() -> None:
        t.key_candidates(5, 9, 16384, 24576)  # an elimination of 16384 vectors
        done.set()

    worker = threading.Thread(target=work)
    ticks = 0
    worker.start()
    while not done.is_set() and ticks < 10**7:
        ticks += 1
        time.sleep(0)
    worker.join(timeout=60)
    assert done.is_set() and ticks > 10


# Sends itself SIGINT a tenth of a second into a long call and prints how
# long the KeyboardInterrupt took to come from the signal.
INTERRUPTED_CHILD = """
import os, signal, sys, threading, time
import tessarilkex as t
sent = []
def interrupt():
    sent.append(time.monotonic())
    os.kill(os.getpid(), signal.SIGINT)
calls = {
    "wait": lambda: t._tessarilkex._stoppable_wait(30.0),
    "own handler": lambda: t._tessarilkex._stoppable_wait(0.5),
}
if sys.argv[1] == "own handler":  # one that raises nothing: the call goes on
    signal.signal(signal.SIGINT, lambda *_: print("handled", end=" "))
threading.Timer(0.1, interrupt).start()
try:
    calls[sys.argv[1]]()
    print("finished")
except KeyboardInterrupt:
    print("interrupted", time.monotonic() - sent[0])
"""


def interrupted_after(*args: str) -> float | None:
    """Seconds from SIGINT to KeyboardInterrupt, None when the call finished first."""
    child = subprocess.run([sys.executable, "-c", INTERRUPTED_CHILD, *args],
                           capture_output=True, text=True, timeout=120, env=os.environ)
    outcome, *after = child.stdout.split()
    assert outcome in ("interrupted", "finished"), child.stderr[-2000:]
    return float(after[0]) if outcome == "interrupted" else None


def test_ctrl_c_stops_a_long_call() -> None:
    # The mechanism key_candidates runs its long computations through, on a
    # computation that takes as long as asked (the library's own have become
    # too quick to interrupt reliably).
    elapsed = interrupted_after("wait")
    assert elapsed is not None and elapsed < 1.0
    child = subprocess.run([sys.executable, "-c", INTERRUPTED_CHILD, "own handler"],
                           capture_output=True, text=True, timeout=120, env=os.environ)
    assert child.stdout.split() == ["handled", "finished"], child.stderr[-2000:]
