#!/usr/bin/env bash
# Runs echo-load against a fresh epoll-echo on a port the kernel picks, and
# checks echo-load's exit status and what its output must contain.
#
#   check-against-peer.sh ECHO_LOAD EPOLL_ECHO STATUS PEER_FLAGS REGEX... -- LOAD_ARGS...
#
# PEER_FLAGS is one word ("-" for none); every REGEX must match the output.
set -u
load=$1 peer=$2 expected=$3 peer_flags=$4
shift 4
patterns=()
while (($#)) && [[ $1 != -- ]]; do patterns+=("$1"); shift; done
shift

tmp=$(mktemp -d)
peer_pid=""
cleanup() {
  if [[ -n $peer_pid ]]; then kill "$peer_pid" 2>/dev/null; wait "$peer_pid" 2>/dev/null; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

[[ $peer_flags == - ]] && peer_flags=""
# shellcheck disable=SC2086
"$peer" 0 $peer_flags >"$tmp/peer.out" &
peer_pid=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/^epoll-echo listening on port \([0-9]*\) .*/\1/p' "$tmp/peer.out")
  [[ -n $port ]] && break
  kill -0 "$peer_pid" 2>/dev/null || break
  sleep 0.05
done
if [[ -z $port ]]; then
  echo "check: epoll-echo did not start listening" >&2
  exit 1
fi

timeout 60 "$load" --host 127.0.0.1 --port "$port" --json "$@" >"$tmp/load.out" 2>&1
status=$?
cat "$tmp/load.out"
if [[ $status -ne $expected ]]; then
  echo "check: echo-load exited with $status, expected $expected" >&2
  exit 1
fi
for pattern in "${patterns[@]}"; do
  if ! grep -Eq -- "$pattern" "$tmp/load.out"; then
    echo "check: output does not match $pattern" >&2
    exit 1
  fi
done
