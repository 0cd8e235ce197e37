#!/usr/bin/env bash
# The analysis of an exchange from the command line: the odds that the
# parties agree at a size and the key bits an eavesdropper lacks
# (tessaril-analyze), the agreeing sizes (tessaril-sizes), and a real exchange
# whose printout gives away its key: whole at an agreeing size
# (tessaril-eavesdrop), all but the unknown bits elsewhere (the space of
# candidates, and whether a value lies in it: tessaril-eavesdrop -candidates).
#
#   examples/analysis.sh [BIN_DIR]    (default build/bin)
#
# Prints each command and what it printed, and exits 1 if any output is not
# what the library says it must be. The guide walks through the same session.
set -euo pipefail
bin=${1:-build/bin}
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
# public values give (its generator: the values are its multiples), and
# alice's fa (line 21 of the printout) is among them; a value beside it is not.
run "$bin/Tessaril" -s 30 -p 10 >"$work/printout"
field() { sed -n "$1s/^[^:]*:\(->\)\{0,1\}//p" "$work/printout"; }
d_alice=$(field 19) d_bob=$(field 20) fa=$(field 21)
run "$bin/tessaril-eavesdrop" -candidates <"$work/printout"
expect "unknown key bits: 5"
run "$bin/tessaril-eavesdrop" -candidates -s 30 -p 10 "$d_alice" "$d_bob" "$fa"
expect "candidate: yes"
if run "$bin/tessaril-eavesdrop" -candidates -s 30 -p 10 "$d_alice" "$d_bob" "${fa%?}$(printf %x $((16#${fa: -1} ^ 1)))"; then
  echo "analysis.sh: a value beside alice's fa is a candidate too" >&2
  exit 1
fi
expect "candidate: no"
