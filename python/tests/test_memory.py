"""Under an address-space limit every call either answers or raises
MemoryError, and the interpreter carries on: no allocation of the module's
ends the process, however little memory is left."""

import os
import subprocess
import sys

import pytest

# Run in a child whose address space may grow by argv[1] MiB past its size
# once its operands are made; prints one "name=outcome" line per call.
CHILD = """
import resource, sys
import tessarilkex as t

BIG = (1 << 800_000_000) - 12345  # 100 MB
small = t.Record(64, 16, 1)
other = t.Record(64, 16, 2)


def vm_size():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024


def record_fa():
    r = t.Record(2**28, 64, 3)
    r.peer_d = r.d
    return r.fa()


def copied_record_fa():
    small.peer_d = BIG  # with no pass (s <= p), fa copies peer_d whole
    low = t.Record(64, 64, 4)
    low.peer_d = BIG
    return low.fa()


calls = {
    "fscx_64": lambda: t.fscx(BIG, 1, 64),
    "fscx_big": lambda: t.fscx(BIG, BIG >> 3, 2**29),
    "fscx_revolve": lambda: t.fscx_revolve(BIG, 1, 3, 2**27),
    "fscx_revolve_copy": lambda: t.fscx_revolve(BIG, 1, 0, 64),
    "eavesdrop": lambda: t.eavesdrop(BIG, other.d, 2**27, 3),
    "negative": lambda: t.fscx_revolve(-BIG, 1, 0, 64),
    "peer_d": lambda: setattr(small, "peer_d", BIG),
    "record_fa": record_fa,
    "copied_record_fa": copied_record_fa,
}
limit = vm_size() + (int(sys.argv[1]) << 20)
resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
for name, call in calls.items():
    try:
        call()
        outcome = "answered"
    except MemoryError:
        outcome = "raised"
    print(f"{name}={outcome}", flush=True)
small.peer_d = other.d
print("alive", small.fa() == t.fscx_revolve(other.d, small.b, 48, 64) ^ small.a)
"""


@pytest.mark.skipif(
    "asan" in os.environ.get("LD_PRELOAD", ""),
    reason="AddressSanitizer ends the process where operator new would throw std::bad_alloc",
)
@pytest.mark.parametrize("spare_mib", [40, 80, 160, 320])
def test_every_call_answers_or_raises_memory_error(spare_mib: int) -> None:
    child = subprocess.run(
        [sys.executable, "-c", CHILD, str(spare_mib)], capture_output=True, text=True, timeout=300
    )
    assert child.returncode == 0, child.stderr[-2000:]
    *outcomes, alive = child.stdout.splitlines()
    assert alive == "alive True"
    assert len(outcomes) == 9 and all(o.endswith(("=answered", "=raised")) for o in outcomes)
    # Too little room anywhere here for six 2^29-bit values and the operands.
    assert "fscx_big=raised" in outcomes


# Tries one call under a scan of address-space limits, in one interpreter:
# for each limit (KiB above the size the process has when the scan starts)
# the soft limit is lowered, the call made, and the limit lifted again.
# Prints one "limit=outcome" line per try.
SCAN_CHILD = """
import gc, random, resource, sys
import tessarilkex as t

s = 2**24 - 64
x = random.Random(1).getrandbits(s)
y = x >> 3
calls = {
    "record": lambda: t.Record(s, 1000),
    "revolve": lambda: t.fscx_revolve(x, y, 1000, s),
    "candidates": lambda: t.key_candidates(12345, 678, 16384, 16385),
}
call = calls[sys.argv[1]]
first, last, step = map(int, sys.argv[2:5])
with open("/proc/self/status") as status:
    base = next(int(line.split()[1]) for line in status if line.startswith("VmSize:")) * 1024
_, hard = resource.getrlimit(resource.RLIMIT_AS)
for spare in range(first, last + 1, step):
    resource.setrlimit(resource.RLIMIT_AS, (base + spare * 1024, hard))
    try:
        call()
        outcome = "answered"
    except MemoryError:
        outcome = "raised"
    resource.setrlimit(resource.RLIMIT_AS, (hard, hard))
    gc.collect()
    print(f"{spare}={outcome}", flush=True)
"""


@pytest.mark.skipif(
    "asan" in os.environ.get("LD_PRELOAD", ""),
    reason="AddressSanitizer ends the process where operator new would throw std::bad_alloc",
)
@pytest.mark.parametrize(
    "call, first, last, step",
    [
        ("record", 0, 24_000, 250),  # KiB above the interpreter's size
        ("revolve", 0, 24_000, 250),
        ("candidates", 0, 180_000, 1_000),
    ],
)
def test_large_calls_under_a_dense_scan_of_limits_raise_or_answer(
    call: str, first: int, last: int, step: int
) -> None:
    child = subprocess.run(
        [sys.executable, "-c", SCAN_CHILD, call, str(first), str(last), str(step)],
        capture_output=True, text=True, timeout=600,
    )
    assert child.returncode == 0, child.stderr[-2000:]
    outcomes = child.stdout.split()
    assert len(outcomes) == (last - first) // step + 1
    assert all(o.endswith(("=answered", "=raised")) for o in outcomes)
    assert outcomes[0].endswith("=raised") and outcomes[-1].endswith("=answered")
