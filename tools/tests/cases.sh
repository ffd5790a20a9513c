# Sourced by the tests of the source checks in tools/: counts the failed cases and ends the test.
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A folder that does not exist is an error of the caller, not a clean one: exit code 2.
expect_missing_folder_refused() {
  local tree=$1 script=$2 code
  set +e
  (cd "$tree" && "$script" missing >/dev/null 2>&1)
  code=$?
  set -e
  [ "$code" = 2 ] || fail "a missing folder gave exit code $code, expected 2"
}

finish_cases() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures case(s) failed"
    exit 1
  fi
  echo "$1: all cases passed"
}
