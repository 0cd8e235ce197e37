#!/usr/bin/env bash
# Private network namespaces for whatever binds or connects to port 2000: the
# port is fixed, so a run of its own network (loopback only) never meets
# another server on the host, nor disturbs one.
#
# Sourced (`. scripts/lib/netns.sh`), it defines:
#   netns_available       true when a namespace can be made here (root, unshare)
#   netns_run CMD ARG...  runs CMD in a new namespace with loopback up; its status
# Run (`scripts/lib/netns.sh CMD ARG...`), it does netns_run CMD ARG... itself.

netns_available() {
  [[ $(id -u) -eq 0 ]] && command -v unshare >/dev/null && unshare -n ip link set lo up 2>/dev/null
}

netns_run() {
  unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$@"
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
  set -euo pipefail
  (($#)) || { echo "usage: $0 COMMAND [ARG...]" >&2; exit 2; }
  netns_run "$@"
fi
