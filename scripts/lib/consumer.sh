# The example consumer in examples/, built against tessarilkex the ways a user
# would. Sourced; the caller sets
#   examples  the examples/ directory to build from
#   work      a scratch directory for the builds
#   jobs      the build's parallelism
#   version   the version the library and its packages must report
# and defines fail MESSAGE (prints it and exits). It defines:
#   consumer NAME [CMAKE_ARGS...]      the CMake project configured, built and
#       run: its exchange must agree and report $version, as must the CMake
#       package when one was found.
#   pkg_consumer NAME [PKG_CONFIG_PATH]  fscx_values.cpp built with
#       pkg-config's flags and run; pkg-config must report $version.

consumer() {
  local dir=$work/example-$1
  shift
  cmake -S "$examples" -B "$dir" "$@" >"$dir.log" || { cat "$dir.log" >&2; fail "configuring $dir"; }
  cmake --build "$dir" -j "$jobs" >/dev/null
  local out
  out=$("$dir/exchange") || fail "the example's exchange did not agree or mixed versions ($dir)"
  [[ $out == "tessarilkex $version (headers $version)"* ]] || fail "$dir reports '${out%%$'\n'*}'"
  if grep -q "package version" "$dir.log"; then
    grep -q "tessarilkex package version $version" "$dir.log" || fail "the CMake package's version is not $version"
  fi
}

pkg_consumer() {
  local flags
  flags=$(PKG_CONFIG_PATH=${2:-} pkg-config --cflags --libs tessarilkex)
  [[ $(PKG_CONFIG_PATH=${2:-} pkg-config --modversion tessarilkex) == "$version" ]] ||
    fail "pkg-config does not give version $version ($1)"
  # shellcheck disable=SC2086
  g++ -std=c++20 -Wall -Wextra -Werror "$examples/fscx_values.cpp" $flags -o "$work/fscx_values-$1"
  "$work/fscx_values-$1" >/dev/null || fail "the pkg-config example gave wrong values ($1)"
}
