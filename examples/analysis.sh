#!/usr/bin/env bash
# The analysis of an exchange from the command line: the odds that the
# parties agree at a size and the key bits an eavesdropper lacks
# (tessaril-analyze), the agreeing sizes (tessaril-sizes), and a real exchange
# whose printout gives away its key: whole at an agreeing size
# (tessaril-eavesdrop), all but the unknown bits elsewhere (the candidate
# space, checked with the Python module).
#
#   examples/analysis.sh [BIN_DIR [PYTHON_MODULE_DIR]]   (default build/bin, build/python/module;
#                                                         PYTHON names the interpreter)
#
# Prints each command and what it printed, and exits 1 if any output is not
# what the library says it must be. The guide walks through the same session.
set -euo pipefail
bin=${1:-build/bin}
module=${2:-build/python/module}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {
  echo "\$ $*" >&2
  "$@" | tee "$work/out"
}
expect() {
  grep -qxF -- "$1" "$work/out" || { echo "analysis.sh: expected the line '$1'" >&2; exit 1; }
}

# The odds at s = 30: r = 5, so about 1 in 32 exchanges agree, and an
# eavesdropper who saw both public values lacks 5 bits of either key.
run "$bin/tessaril-analyze" -s 30 -p 10
expect "rank: 5"
expect "unknown key bits: 5"

# An agreeing size: the parties always agree, and the eavesdropper has the key.
run "$bin/tessaril-analyze" -s 28 -p 10
expect "agreeing: yes"
expect "unknown key bits: 0"
run "$bin/tessaril-sizes" -n 64
expect "28"

# A real exchange at s = 28: the break computes the parties' key from the
# printout's public values and checks it against the printed fa lines.
run "$bin/Tessaril" -s 28 -p 10 >"$work/printout"
"$bin/tessaril-eavesdrop" <"$work/printout" | tee "$work/out"
echo "tessaril-eavesdrop: exit status 0, the key matches both parties' fa" >&2

# At s = 30 the parties' values lie in a space of 2^5 candidates that the
# public values give: alice's fa (line 21) is among them.
run "$bin/Tessaril" -s 30 -p 10 >"$work/printout"
PYTHONPATH=$module ${PYTHON:-python3} - "$work/printout" <<'EOF' | tee "$work/out"
import sys
import tessarilkex

lines = open(sys.argv[1]).read().split("\n")
# Lines 16 to 21: alice's record after computing fa (sizes, a, b, d, PeerD, fa).
value = {line.split(":", 1)[0]: line.split(":", 1)[1] for line in lines[15:21]}
d_alice, d_bob = int(value["d"].lstrip("->"), 16), int(value["<-PeerD"], 16)
fa = int(value["fa"], 16)
offset, basis = tessarilkex.key_candidates(d_alice, d_bob, 30, 10)
echelon = []
for v in basis:  # GF(2) elimination: each row with its own leading bit
    for row in echelon:
        v = min(v, v ^ row)
    echelon = sorted(echelon + [v], reverse=True)
rest = fa ^ offset
for row in echelon:
    rest = min(rest, rest ^ row)
print(f"alice's fa: {fa:#x}")
print(f"{len(basis)} unknown bits; alice's fa in the space: {rest == 0}")
EOF
expect "5 unknown bits; alice's fa in the space: True"
