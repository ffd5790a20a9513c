#!/usr/bin/env bash
# tools/check-include-cycles on small made-up folders: each case is a few files, the includes each
# holds, and whether the check must refuse the folder.
set -euo pipefail
script=$(cd "$(dirname "$0")/.." && pwd)/check-include-cycles
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

. "$(dirname "$0")/cases.sh"
# Makes $tree/src from "file:include include ..." words, then runs the check on it; with $known
# set, the check reads it as the record of the circles left (lines split at "|"). An include is
# written in quotes, or as it is when it comes in angle brackets ("<a.h>").
# check <expected exit code> <text the report must hold, or -> <file:includes>...
check() {
  local expected=$1 needle=$2 spec file include
  local -a options=()
  shift 2
  if [ -n "${known:-}" ]; then
    tr '|' '\n' <<<"$known" >"$tree/known"
    options=(--known known)
  fi
  rm -rf "$tree/src"
  mkdir -p "$tree/src"
  for spec in "$@"; do
    file=${spec%%:*}
    mkdir -p "$tree/src/$(dirname "$file")"
    : >"$tree/src/$file"
    for include in ${spec#*:}; do
      case "$include" in
        '<'*) printf '#include %s\n' "$include" >>"$tree/src/$file" ;;
        *) printf '#include "%s"\n' "$include" >>"$tree/src/$file" ;;
      esac
    done
  done
  set +e
  output=$(cd "$tree" && "$script" "${options[@]}" src 2>&1)
  code=$?
  set -e
  if [ "$code" != "$expected" ]; then
    echo "FAIL: ${known:+record $known: }$*: exit code $code, expected $expected"
    echo "$output"
    failures=$((failures + 1))
  elif [ "$needle" != - ] && ! grep -qF -- "$needle" <<<"$output"; then
    echo "FAIL: ${known:+record $known: }$*: the report lacks \"$needle\""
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
# Includes of files that are not in the folder, or that are in a subfolder, do not count.
check 0 - a.h: a.cpp:"a.h windows.h <windows.h>" b.h: b.cpp:"b.h tests/a.h <tests/a.h>" tests/a.h: \
  tests/a_test.cpp:"a.h b.h"
# The folder is on its library's include path: angle brackets, or a path that leads back into the
# folder, find its file as the plain name in quotes does.
check 1 "src/b.cpp:1: #include <a.h>" a.h: a.cpp:"a.h b.h" b.h: b.cpp:"<a.h>"
check 1 "one circle: a -> b -> a" a.h: a.cpp:"a.h ./b.h" b.h: b.cpp:"tests/../a.h"
check 1 "one circle: a -> b -> a" a.h: a.cpp:"a.h .\\b.h" b.h: b.cpp:"<./a.h>"
# The tests of a subfolder are not the folder's modules.
check 0 - a.h: a.cpp:a.h tests/a.h:a.h tests/a_test.cpp:"a.h tests/a.h"
# A module that includes itself, its header from its source, is no circle.
check 0 - a.h:a.h a.cpp:a.h

# The circles left in a folder are recorded: the check holds them to the record, so that none may
# grow and a broken one is taken off it.
known="# left for later||src: b a" check 0 - a.h: a.cpp:"a.h b.h" b.h: b.cpp:"b.h a.h"
known="src: a b" check 1 "3 modules include each other: a, b, c (the record allows a, b)" \
  a.h: a.cpp:"a.h b.h" b.h: b.cpp:"b.h a.h c.h" c.h: c.cpp:"c.h a.h"
# The circle shown runs through the module that joined, not around the recorded part alone.
known="src: a b" check 1 "one circle: c -> a -> b -> c" a.h: a.cpp:"a.h b.h" b.h: b.cpp:"b.h a.h c.h" c.h: c.cpp:"c.h a.h"
# A new circle beside a recorded one, and two recorded ones joined by an include.
known="src: a b" check 1 "2 modules include each other: c, d" a.h: a.cpp:"a.h b.h" b.h: b.cpp:"b.h a.h" \
  c.h: c.cpp:"c.h d.h" d.h: d.cpp:"d.h c.h"
known="src: a b|src: c d" check 1 "4 modules include each other: a, b, c, d (the record allows a, b; c, d)" \
  a.h: a.cpp:"a.h b.h" b.h: b.cpp:"b.h a.h c.h" c.h: c.cpp:"c.h d.h" d.h: d.cpp:"d.h c.h a.h"
known="src: a b|src: c d" check 1 "one circle: b -> c -> d -> a -> b" \
  a.h: a.cpp:"a.h b.h" b.h: b.cpp:"b.h a.h c.h" c.h: c.cpp:"c.h d.h" d.h: d.cpp:"d.h c.h a.h"
# A circle smaller than its record, or gone, fails until the record says so: a loose record would
# let it grow back unnoticed.
known="src: a b c" check 1 "the record of a, b, c is out of date: write \"src: a b\" in its place" \
  a.h: a.cpp:"a.h b.h" b.h: b.cpp:"b.h a.h c.h" c.h: c.cpp:c.h
known="src: a b" check 1 "the record of a, b is out of date: remove it" a.h: a.cpp:"a.h b.h" b.h: b.cpp:b.h
# The record of a folder that is not checked is left alone; a circle of the checked folder is
# not excused by it.
known="other: a b" check 0 - a.h: a.cpp:a.h
known="other: a b" check 1 "2 modules include each other: a, b" a.h: a.cpp:"a.h b.h" b.h: b.cpp:"b.h a.h"
# A record that cannot be read is an error of the caller.
known="src a b" check 2 "not folder: module module" a.h: a.cpp:a.h
known="src: a" check 2 "not folder: module module" a.h: a.cpp:a.h
rm -rf "$tree/src" && mkdir -p "$tree/src"
set +e
(cd "$tree" && "$script" --known missing src >/dev/null 2>&1)
code=$?
set -e
[ "$code" = 2 ] || fail "a missing record gave exit code $code, expected 2"

# "%:" is the digraph of "#": the include counts as well.
rm -rf "$tree/src" && mkdir -p "$tree/src"
printf '%%:include "b.h"\n' >"$tree/src/a.cpp"
printf '#include "a.h"\n' >"$tree/src/b.cpp"
: >"$tree/src/a.h" && : >"$tree/src/b.h"
(cd "$tree" && "$script" src >/dev/null) && fail "an include spelt with %: was not counted"

expect_missing_folder_refused "$tree" "$script"
finish_cases check-include-cycles
