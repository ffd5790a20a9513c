#!/usr/bin/env bash
# tools/check-include-cycles on small made-up folders: each case is a few files, the includes each
# holds, and whether the check must refuse the folder.
set -euo pipefail
script=$(cd "$(dirname "$0")/.." && pwd)/check-include-cycles
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

. "$(dirname "$0")/cases.sh"
# Makes $tree/src from "file:include include ..." words, then runs the check on it.
# check <expected exit code> <text the report must hold, or -> <file:includes>...
check() {
  local expected=$1 needle=$2 spec file include
  shift 2
  rm -rf "$tree/src"
  mkdir -p "$tree/src"
  for spec in "$@"; do
    file=${spec%%:*}
    mkdir -p "$tree/src/$(dirname "$file")"
    : >"$tree/src/$file"
    for include in ${spec#*:}; do
      printf '#include "%s"\n' "$include" >>"$tree/src/$file"
    done
  done
  set +e
  output=$(cd "$tree" && "$script" src 2>&1)
  code=$?
  set -e
  if [ "$code" != "$expected" ]; then
    echo "FAIL: $*: exit code $code, expected $expected"
    echo "$output"
    failures=$((failures + 1))
  elif [ "$needle" != - ] && ! grep -qF -- "$needle" <<<"$output"; then
    echo "FAIL: $*: the report lacks \"$needle\""
    echo "$output"
    failures=$((failures + 1))
  fi
}

# A chain that runs one way is clean.
check 0 - a.h: a.cpp:a.h b.h: b.cpp:"b.h a.h" c.h: c.cpp:"c.h b.h a.h"
# Two sources that include each other's headers: the headers alone would not show it.
check 1 "one circle: a -> b -> a" a.h: a.cpp:"a.h b.h" b.h: b.cpp:"b.h a.h"
# The report names the include lines that close the circle.
check 1 "src/b.cpp:2: #include \"a.h\"" a.h: a.cpp:"a.h b.h" b.h: b.cpp:"b.h a.h"
# Around three modules, one of them through its header.
check 1 "3 modules include each other: a, b, c" a.h:b.h a.cpp:a.h b.h: b.cpp:"b.h c.h" c.h: c.cpp:"c.h a.h"
# A source named after a module with a suffix belongs to it: restore_text.cpp to restore.
check 1 "one circle: index -> restore -> index" index.h: index.cpp:"index.h restore.h" restore.h: restore.cpp:restore.h \
  restore_text.cpp:"restore.h index.h"
# A header of its own that both use breaks the circle.
check 0 - index.h:entries.h index.cpp:"index.h entries.h" restore.h: restore.cpp:"restore.h index.h" entries.h:
# A header with a suffix that names a header of its own is a module of its own.
check 0 - zip.h: zip.cpp:"zip.h zip_engine.h" zip_engine.h:
# Includes of files that are not in the folder, in angle brackets or in a subfolder do not count.
check 0 - a.h: a.cpp:"a.h windows.h" b.h: b.cpp:"b.h tests/a.h" tests/a_test.cpp:"a.h b.h"
# The tests of a subfolder are not the folder's modules.
check 0 - a.h: a.cpp:a.h tests/a.h:a.h tests/a_test.cpp:"a.h tests/a.h"
# A module that includes itself, its header from its source, is no circle.
check 0 - a.h:a.h a.cpp:a.h

# An include in angle brackets is not one of the folder's.
rm -rf "$tree/src" && mkdir -p "$tree/src"
printf '#include <b.h>\n' >"$tree/src/a.cpp"
printf '#include "a.h"\n' >"$tree/src/b.cpp"
: >"$tree/src/a.h" && : >"$tree/src/b.h"
if ! (cd "$tree" && "$script" src >/dev/null); then
  echo "FAIL: an include in angle brackets was counted"
  failures=$((failures + 1))
fi

expect_missing_folder_refused "$tree" "$script"
finish_cases check-include-cycles
