#!/usr/bin/env bash
# cmake/toolchain-mingw.cmake keeps the dependency prefix that a build tree was first configured
# with: a later configure without TESSA_DEPS_DIR keeps it, and one that asks for another prefix
# stops with both named instead of mixing the libraries of the two.
set -euo pipefail
toolchain=$(cd "$(dirname "$0")/../../cmake" && pwd)/toolchain-mingw.cmake
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$(dirname "$0")/cases.sh"

mkdir -p "$work/src" "$work/home deps" "$work/other"
printf 'cmake_minimum_required(VERSION 3.25)\nproject(probe NONE)\nmessage(STATUS "prefix=${TESSA_DEPS_DIR}")\n' \
  >"$work/src/CMakeLists.txt"

# Configures the tree with the environment given; sets code and out.
configure() {
  set +e
  out=$(env "$@" cmake -S "$work/src" -B "$work/tree" -DCMAKE_TOOLCHAIN_FILE="$toolchain" 2>&1)
  code=$?
  set -e
}

configure TESSA_DEPS_DIR="$work/home deps"
[ "$code" = 0 ] && grep -qF "prefix=$work/home deps" <<<"$out" || fail "the first configure: $code $out"
configure -u TESSA_DEPS_DIR
[ "$code" = 0 ] && grep -qF "prefix=$work/home deps" <<<"$out" || fail "a configure without the variable switched: $out"
configure TESSA_DEPS_DIR="$work/other"
[ "$code" != 0 ] || fail "a configure that asked for another prefix went on: $out"
grep -qF "uses the dependencies in $work/home deps" <<<"$out" && grep -qF "$work/other is asked for" <<<"$out" ||
  fail "the refusal does not name both prefixes: $out"
configure -u TESSA_DEPS_DIR
[ "$code" = 0 ] && grep -qF "prefix=$work/home deps" <<<"$out" || fail "the refused configure changed the tree: $out"

# A new tree without the variable takes the default of tools/setup.
rm -rf "$work/tree"
configure -u TESSA_DEPS_DIR
grep -qF "prefix=/opt/tessaline-deps" <<<"$out" || fail "a new tree without the variable: $out"

finish_cases "cmake/toolchain-mingw.cmake"
