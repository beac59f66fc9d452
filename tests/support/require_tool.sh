# Sourced by shell tests. `have_tool NAME` succeeds when the program is on the PATH. A missing
# one skips the check on a developer's machine (with a note); with the CI environment variable
# set it ends the test with a failure, since scripts/install-deps.sh installs every one.
have_tool() {
  command -v "$1" >/dev/null && return 0
  case "${CI:-}" in
    "" | 0 | false | FALSE | False) echo "SKIP: $1 is not installed" >&2; return 1 ;;
  esac
  echo "FAIL: $1 is not installed, and CI is set: run scripts/install-deps.sh" >&2
  exit 1
}
