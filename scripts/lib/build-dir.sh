# The build directory for a set of sanitizers, decided here only: build/, or
# build-<LIST>/ with LIST's commas turned into dashes; BUILD_DIR overrides it.
# Sourced; defines build_dir_for SANITIZE_LIST (empty for none), which prints it.

build_dir_for() {
  local sanitize="${1:-}"
  echo "${BUILD_DIR:-build${sanitize:+-${sanitize//,/-}}}"
}
