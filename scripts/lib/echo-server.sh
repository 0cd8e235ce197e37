#!/usr/bin/env bash
# The echo server's port and start line for the scripts, read from the header
# that defines them for the programs and the tests
# (common/echo_traffic/echo_port.hpp), and the one wait for the server to
# serve.
#
# Sourced (`. scripts/lib/echo-server.sh`), it defines:
#   echo_port       the port (2000)
#   serving_line    the start line ("Serving on port 2000")
#   await_serving LOG PID [SECONDS [LINE]]
#       waits until the file LOG, where the server's standard output goes,
#       holds a line that begins with LINE (default serving_line; the load
#       tool's peers announce themselves with more after their port):
#       status 0; status 1, with one line on standard error, when process
#       PID ends first or SECONDS (default 10) pass. Looks every 50 ms.
# Run (`scripts/lib/echo-server.sh port|line|await ...`), it prints echo_port
# or serving_line, or does await_serving with the arguments after "await".

_echo_header="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/common/echo_traffic/echo_port.hpp"
echo_port=$(sed -n 's/^inline constexpr std::uint16_t kEchoPort = \([0-9]*\);$/\1/p' "$_echo_header")
serving_line=$(sed -n 's/^inline constexpr std::string_view kServingLine = "\(.*\)";$/\1/p' "$_echo_header")
if [[ -z $echo_port || -z $serving_line ]]; then
  echo "echo-server.sh: no kEchoPort or kServingLine in $_echo_header" >&2
  # shellcheck disable=SC2317  # return when sourced, exit when run
  return 1 2>/dev/null || exit 1
fi

# Whether process PID is alive: a zombie, which its parent (perhaps not this
# shell) has yet to wait for, has ended.
_running() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [[ ${stat%% *} != Z ]]
}

_announced() {
  [[ -f $1 ]] && awk -v line="$2" 'index($0, line) == 1 { found = 1; exit } END { exit !found }' "$1"
}

await_serving() {
  local log=$1 pid=$2 seconds=${3:-10} line=${4:-$serving_line} tries
  for ((tries = seconds * 20; tries > 0; tries--)); do
    _announced "$log" "$line" && return 0
    if ! _running "$pid"; then
      # It may have written the line just before it ended.
      _announced "$log" "$line" && return 0
      echo "the server (process $pid) ended before it announced \"$line\"" >&2
      return 1
    fi
    sleep 0.05
  done
  echo "the server (process $pid) did not announce \"$line\" within $seconds s" >&2
  return 1
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
  set -euo pipefail
  case "${1:-}" in
    port) echo "$echo_port" ;;
    line) echo "$serving_line" ;;
    await) shift; (($# >= 2)) || { echo "usage: $0 await LOG PID [SECONDS [LINE]]" >&2; exit 2; }
           await_serving "$@" ;;
    *) echo "usage: $0 port | line | await LOG PID [SECONDS [LINE]]" >&2; exit 2 ;;
  esac
fi
