#!/usr/bin/env bash
# The build directory for a set of sanitizers, decided here only: build/, or
# build-<LIST>/ with LIST's commas turned into dashes; BUILD_DIR overrides it.
# The sanitizer list is read from the command line here only, too.
#
# Sourced (`. scripts/lib/build-dir.sh`), it defines:
#   build_dir_for SANITIZE_LIST   prints the directory (empty list: none)
#   sanitize_list ARG...          prints the LIST of the first --sanitize LIST
#                                 or --sanitize=LIST before any "--" (nothing
#                                 when there is none)
# Run (`scripts/lib/build-dir.sh [SANITIZE_LIST]`), it prints the directory,
# relative to the checkout's root.

build_dir_for() {
  local sanitize="${1:-}"
  echo "${BUILD_DIR:-build${sanitize:+-${sanitize//,/-}}}"
}

sanitize_list() {
  while (($#)); do
    case "$1" in
      --) return 0 ;;
      --sanitize) echo "${2:-}"; return 0 ;;
      --sanitize=*) echo "${1#*=}"; return 0 ;;
    esac
    shift
  done
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
  set -euo pipefail
  build_dir_for "${1:-}"
fi
