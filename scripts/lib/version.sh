#!/usr/bin/env bash
# The project's version, read from CMakeLists.txt (its project() line) here
# only, and the check that debian/changelog's latest entry packages it.
#
# Sourced (`. scripts/lib/version.sh` from the checkout's root), it defines
#   project_version   prints X.Y.Z; status 1, with one line on standard
#                     error, when CMakeLists.txt names none
# Run (`scripts/lib/version.sh [--check-changelog]`), it prints the version,
# or checks that the upstream part of debian/changelog's first version (before
# any "-revision") is that version, saying so in one line; status 1 when not.

project_version() {
  local root version
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  version=$(sed -n 's/^project(tessarilkex VERSION \([0-9]*\.[0-9]*\.[0-9]*\).*/\1/p' "$root/CMakeLists.txt")
  [[ -n $version ]] || { echo "no project version in $root/CMakeLists.txt" >&2; return 1; }
  echo "$version"
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
  set -euo pipefail
  version=$(project_version)
  case "${1:-}" in
    "") echo "$version" ;;
    --check-changelog)
      changelog="$(dirname "$0")/../../debian/changelog"
      packaged=$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$changelog")
      packaged=${packaged#*:}  # an epoch
      packaged=${packaged%-*}  # the Debian revision
      if [[ $packaged != "$version" ]]; then
        echo "version: debian/changelog packages ${packaged:-no version}, CMakeLists.txt says $version" >&2
        exit 1
      fi
      echo "version: CMakeLists.txt and debian/changelog agree on $version" ;;
    *) echo "usage: $0 [--check-changelog]" >&2; exit 2 ;;
  esac
fi
