"""Record against the C++ library's printout, the exchange, and the
eavesdropper against both parties' final values."""

import copy
import os
import pickle
import subprocess
import threading
import weakref
from collections.abc import Callable
from typing import Any

import pytest

import fscx_reference as ref
import tessarilkex as t


def cpp_printout(s: int, p: int, clock: int, peer_clock: int) -> tuple[str, str]:
    """The C++ record's text form before and after the exchange."""
    out = subprocess.run(
        [os.environ["TESSARILKEX_RECORD_PRINTOUT"], str(s), str(p), str(clock), str(peer_clock)],
        check=True, capture_output=True, text=True, timeout=60,
    ).stdout
    before, after = out.split("\n--\n")
    return before, after.removesuffix("\n")


@pytest.mark.parametrize(
    "s, p, clock, peer_clock",
    [
        (256, 64, 1, 2),
        (16, 5, 1_700_000_000_123_456_789, 1_700_000_000_123_456_790),
        (100, 30, -1, 2**63 - 1),
        (2, 1, 0, -(2**63)),
        (1, 1, 5, 6),
        (0, 0, 5, 6),
        (-5, 3, 5, 6),
        (8, -(2**63), 7, 8),  # d = a, and s - p beyond int64
        (8, 2**63 - 1, 7, 8),  # no pass: fa = PeerD ^ a
    ],
)
def test_text_form_equals_cpp_printout(s: int, p: int, clock: int, peer_clock: int) -> None:
    before, after = cpp_printout(s, p, clock, peer_clock)
    record = t.Record(s, p, clock_nanos=clock)
    assert str(record) == before
    record.peer_d = t.Record(s, p, peer_clock).d
    assert record.fa() == record.final
    assert str(record) == after
    lines = dict(line.split(":", 1) for line in after.split("\n")[1:])
    assert (record.s, record.p) == (s, p)
    assert [format(v, "x") for v in (record.a, record.b, record.peer_d, record.final)] == [
        lines["a"], lines["b"], lines["<-PeerD"], lines["fa"]]
    assert format(record.d, "x") == lines["d"].removeprefix("->")


def test_values_follow_their_definitions() -> None:
    s, p = 12, 5
    alice, bob = t.Record(s, p, 11), t.Record(s, p, 12)
    assert max(alice.a, alice.b) < 2**s - 1
    assert alice.d == ref.fscx_revolve(alice.a, alice.b, p, s)
    alice.peer_d = bob.d
    assert alice.fa() == ref.fscx_revolve(bob.d, alice.b, s - p, s) ^ alice.a


def test_absent_values_are_none_and_fa_waits_for_peer_d() -> None:
    record = t.Record(16, 5, 3)
    assert (record.peer_d, record.final) == (None, None)
    assert record.fa() is None and record.final is None
    assert str(record).endswith("<-PeerD:<nil>\nfa:<nil>")
    record.peer_d = 0x1234
    assert str(record).endswith("<-PeerD:1234\nfa:<nil>")
    record.fa()
    record.peer_d = None
    assert (record.peer_d, record.final) == (None, None)
    assert str(record).endswith("<-PeerD:<nil>\nfa:<nil>")


@pytest.mark.parametrize("new_peer_d", ["other", "same", None])
def test_setting_peer_d_clears_final_until_fa(new_peer_d: str | None) -> None:
    a, b, c = (t.Record(64, 16, clock) for clock in (1, 2, 3))
    a.peer_d = b.d
    for_b = a.fa()
    a.peer_d = {"other": c.d, "same": b.d, None: None}[new_peer_d]
    assert a.final is None and str(a).endswith("fa:<nil>")
    assert "final=absent" in repr(a)
    expected = {"other": t.fscx_revolve(c.d, a.b, 48, 64) ^ a.a, "same": for_b, None: None}
    assert a.fa() == a.final == expected[new_peer_d]


def test_same_clock_reading_draws_the_same_secrets() -> None:
    first, second = t.Record(64, 16, 42), t.Record(64, 16, 42)
    assert (first.a, first.b, first.d) == (second.a, second.b, second.d)
    assert t.Record(64, 16).a != t.Record(64, 16).a  # the wall clock moves between readings


def test_repr_shows_no_value() -> None:
    alice, bob = t.Record(256, 64, 1), t.Record(256, 64, 2)
    alice.peer_d = bob.d
    alice.fa()
    text = repr(alice)
    assert text == "<tessarilkex.Record s=256 p=64 peer_d=set final=set>"
    for value in (alice.a, alice.b, alice.d, alice.peer_d, alice.final):
        assert format(value, "x") not in text and str(value) not in text


def exchange(
    s: int, p: int, clocks: tuple[int, int] = (101, 202)
) -> tuple[t.Record, t.Record, int | None, int | None]:
    alice, bob = t.Record(s, p, clocks[0]), t.Record(s, p, clocks[1])
    alice.peer_d, bob.peer_d = bob.d, alice.d
    return alice, bob, alice.fa(), bob.fa()


@pytest.mark.parametrize("s, p", [(4, 1), (8, 0), (28, 28), (64, 17), (256, 64), (4096, 1000)])
def test_eavesdropper_recovers_the_agreed_value(s: int, p: int) -> None:
    assert t.is_agreeing_size(s)
    alice, bob, fa_alice, fa_bob = exchange(s, p)
    assert fa_alice == fa_bob == t.eavesdrop(alice.d, bob.d, s, p)


@pytest.mark.parametrize("s, p", [(24, 8), (100, 30)])
def test_parties_differ_off_the_agreeing_sizes(s: int, p: int) -> None:
    assert not t.is_agreeing_size(s)
    _, _, fa_alice, fa_bob = exchange(s, p)
    assert fa_alice != fa_bob


def test_agreeing_sizes_up_to_256() -> None:
    sizes = [s for s in range(2, 257) if t.is_agreeing_size(s)]
    assert sizes == [4, 8, 16, 28, 32, 56, 64, 112, 124, 128, 224, 248, 256]


def test_threads_sharing_a_record_see_whole_values() -> None:
    # fa() and str() run without the GIL while other threads replace peer_d.
    s, p = 1 << 14, 1 << 12
    record = t.Record(s, p, 9)
    peers = [t.Record(s, p, clock).d for clock in (10, 11)]
    finals = {t.fscx_revolve(peer, record.b, s - p, s) ^ record.a for peer in peers}
    errors = []

    def work(peer: int) -> None:
        try:
            for _ in range(30):
                record.peer_d = peer
                assert record.fa() in finals
                assert str(record).count("\n") == 5
        except AssertionError as error:
            errors.append(error)

    threads = [threading.Thread(target=work, args=(peers[i % 2],)) for i in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=60)
    assert not errors and not any(thread.is_alive() for thread in threads)


# Every use of a Record, each of which must refuse an object that __init__
# never built. The names below need no record (or build one themselves).
USES = {
    "s": lambda r: r.s,
    "p": lambda r: r.p,
    "a": lambda r: r.a,
    "b": lambda r: r.b,
    "d": lambda r: r.d,
    "final": lambda r: r.final,
    "peer_d": lambda r: r.peer_d,
    "peer_d=": lambda r: setattr(r, "peer_d", 5),
    "peer_d=None": lambda r: setattr(r, "peer_d", None),
    "fa": lambda r: r.fa(),
    "__str__": str,
    "__repr__": repr,
    "__copy__": copy.copy,
    "__deepcopy__": copy.deepcopy,
    "__getstate__": lambda r: r.__getstate__(),
    "__reduce_ex__": pickle.dumps,
}
# __setstate__ builds a record on such an object (below).
# Comparisons answer NotImplemented for it (below), and from_secrets makes
# a record of its own.
NEEDS_NO_RECORD = {"__init__", "__new__", "__doc__", "__module__", "__dict__", "__weakref__",
                   "__hash__", "__setstate__", "__eq__", "__ne__", "__lt__", "__le__", "__gt__",
                   "__ge__", "from_secrets"}


def test_every_use_is_listed() -> None:
    assert set(vars(t.Record)) - NEEDS_NO_RECORD <= {name.split("=")[0] for name in USES}


@pytest.mark.parametrize("use", USES.values(), ids=USES.keys())
def test_object_never_initialised_refuses_every_use(use: Callable[[t.Record], object]) -> None:
    empty = t.Record.__new__(t.Record)
    with pytest.raises(TypeError, match="never initialised"):
        use(empty)
    use(t.Record(8, 3, 4))  # each use works on a record that was built


def exchanged(s: int = 256, p: int = 64) -> tuple[t.Record, t.Record]:
    alice, bob = t.Record(s, p, 1), t.Record(s, p, 2)
    alice.peer_d = bob.d
    alice.fa()
    return alice, bob


def test_equality_is_over_the_values() -> None:
    assert t.Record(64, 16, 5) == t.Record(64, 16, 5)
    alice, bob = exchanged()
    twin = t.Record(256, 64, 1)
    assert twin != alice  # no peer_d, no final
    twin.peer_d = bob.d
    assert twin != alice  # final not yet computed
    twin.fa()
    assert twin == alice and not twin != alice
    assert t.Record(64, 16, 5) != t.Record(64, 17, 5) and t.Record(64, 16, 5) != t.Record(64, 16, 6)
    assert alice != alice.d and (alice == object()) is False
    empty = t.Record.__new__(t.Record)
    assert (alice == empty, empty == alice, alice != empty, empty == empty) == (False, False, True, True)
    with pytest.raises(TypeError, match="unhashable"):
        hash(alice)


@pytest.mark.parametrize("protocol", range(2, pickle.HIGHEST_PROTOCOL + 1))
@pytest.mark.parametrize("state", ["fresh", "peer_d", "final"])
def test_pickle_gives_an_equal_independent_record(protocol: int, state: str) -> None:
    record = t.Record(300, 70, 9)
    if state != "fresh":
        record.peer_d = t.Record(300, 70, 10).d
    if state == "final":
        record.fa()
    restored = pickle.loads(pickle.dumps(record, protocol=protocol))
    assert restored == record and restored is not record
    assert str(restored) == str(record) and type(restored) is t.Record
    restored.peer_d = 7
    assert record.peer_d != 7


@pytest.mark.parametrize("protocol", [0, 1])
def test_old_pickle_protocols_refuse(protocol: int) -> None:
    with pytest.raises(TypeError, match="protocol 2"):
        pickle.dumps(t.Record(8, 3, 4), protocol=protocol)


@pytest.mark.parametrize("make_copy", [copy.copy, copy.deepcopy])
def test_copies_are_equal_and_independent(make_copy: Callable[[t.Record], t.Record]) -> None:
    alice, bob = exchanged()
    twin = make_copy(alice)
    assert twin == alice and twin is not alice
    twin.peer_d = None
    assert twin.final is None and alice.final is not None and alice.peer_d == bob.d
    alice.peer_d = 5
    assert twin.peer_d is None
    assert [make_copy(r) for r in [alice, alice]] == [alice, alice]


class Tagged(t.Record):
    """A subclass with instance attributes, as a user's might be."""


def tagged() -> Tagged:
    record = Tagged(256, 64, 1)
    record.peer_d = t.Record(256, 64, 2).d
    record.fa()
    record.label = ["alice"]  # type: ignore[attr-defined]
    return record


@pytest.mark.parametrize(
    "make_copy, shares_attributes",
    [
        (copy.copy, True),
        (copy.deepcopy, False),
        (lambda r: pickle.loads(pickle.dumps(r, protocol=2)), False),
        (lambda r: pickle.loads(pickle.dumps(r, protocol=pickle.HIGHEST_PROTOCOL)), False),
    ],
)
def test_copies_of_a_subclass_keep_its_type_and_attributes(
    make_copy: Callable[[Tagged], Tagged], shares_attributes: bool
) -> None:
    record = tagged()
    twin = make_copy(record)
    assert type(twin) is Tagged and twin == record and twin is not record
    assert twin.label == ["alice"] and (twin.label is record.label) == shares_attributes  # type: ignore[attr-defined]
    # A deep copy keeps references back to the record pointing at the copy.
    record.me = record  # type: ignore[attr-defined]
    assert copy.deepcopy(record).me is not record  # type: ignore[attr-defined]


def test_records_are_weakly_referable() -> None:
    record = t.Record(8, 3, 4)
    ref_ = weakref.ref(record)
    assert ref_() is record
    del record
    assert ref_() is None


def test_from_secrets_makes_the_record_those_secrets_give() -> None:
    drawn = t.Record(300, 70, 9)
    made = t.Record.from_secrets(300, 70, drawn.a, drawn.b)
    assert made == drawn and made.peer_d is None and made.final is None
    assert type(Tagged.from_secrets(8, 3, 1, 2)) is Tagged
    assert t.Record.from_secrets(1, 0, 0, 0).d == 0
    for s, a, b in [(8, 255, 0), (8, 0, -1), (1, 1, 0)]:
        with pytest.raises(ValueError, match="2\\*\\*s - 2"):
            t.Record.from_secrets(s, 3, a, b)
    with pytest.raises(TypeError, match="a must be an int"):
        t.Record.from_secrets(8, 3, "1", 2)  # type: ignore[arg-type]


def tampered(**changes: object) -> tuple[Any, t.Record]:
    alice, _ = exchanged(64, 16)
    fields: dict[str, object] = dict(zip(["version", "s", "p", "a", "b", "d", "peer_d", "final"], alice.__getstate__()))
    return tuple({**fields, **changes}.values()), alice


@pytest.mark.parametrize(
    "changes, message",
    [
        (dict(version=2), "version 1"),
        (dict(a=2**64 - 1), "below"),
        (dict(b=-1), "below"),
        (dict(d=12345), "public value"),
        (dict(final=1), "value for peer_d"),
        (dict(peer_d=None), "without peer_d"),
        (dict(s=65), "public value"),
    ],
)
def test_states_no_record_holds_are_refused(changes: dict[str, object], message: str) -> None:
    state, _ = tampered(**changes)
    with pytest.raises(ValueError, match=message):
        t.Record.__new__(t.Record).__setstate__(state)


def test_setstate_builds_only_a_record_never_built() -> None:
    state, alice = tampered()
    empty = t.Record.__new__(t.Record)
    empty.__setstate__(state)
    assert empty == alice
    other = t.Record(8, 3, 4)
    other.__setstate__(state)  # as a second __init__: nothing happens
    assert other == t.Record(8, 3, 4)
    with pytest.raises(ValueError, match="tuple of 8"):
        t.Record.__new__(t.Record).__setstate__(state[:7])
