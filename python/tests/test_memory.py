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
