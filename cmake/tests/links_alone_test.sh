#!/usr/bin/env bash
# tessa_expect_links_alone() on a small project of three layers, built with the toolchain of the
# build that runs the test: a module of the middle layer that no one calls, and that calls up into
# the top layer through a declaration of its own, must fail the probe's link; calls down to the
# bottom layer are found there.
# Usage: links_alone_test.sh <toolchain file> <target architecture> <generator> <make program>
set -euo pipefail
layers=$(cd "$(dirname "$0")/.." && pwd)/TessaLayers.cmake
toolchain=$1 arch=$2 generator=$3 make_program=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$(dirname "$0")/../../tools/tests/cases.sh"

mkdir -p "$work/src"
cat >"$work/src/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(LinksAlone CXX)
include($layers)
option(CALL_UP "The middle layer's unused module calls the top layer" OFF)
add_library(bottom STATIC bottom.cpp)
add_library(middle STATIC used.cpp unused.cpp)
target_link_libraries(middle PUBLIC bottom)
if(CALL_UP)
  target_compile_definitions(middle PRIVATE CALL_UP)
endif()
add_library(top STATIC top.cpp)
target_link_libraries(top PUBLIC middle)
add_executable(program program.cpp)
target_link_libraries(program PRIVATE top)
tessa_expect_links_alone(middle)
CMAKE
cat >"$work/src/bottom.cpp" <<'CPP'
int Bottom() { return 1; }
CPP
cat >"$work/src/used.cpp" <<'CPP'
int Bottom();
int Middle() { return Bottom() + 1; }
CPP
# Nothing reaches this module from the program, so the program's own link never looks at it.
cat >"$work/src/unused.cpp" <<'CPP'
int Bottom();
#ifdef CALL_UP
int Top();
int Unused() { return Top() + Bottom(); }
#else
int Unused() { return Bottom(); }
#endif
CPP
cat >"$work/src/top.cpp" <<'CPP'
int Middle();
int Top() { return Middle() + 1; }
CPP
cat >"$work/src/program.cpp" <<'CPP'
int Top();
int main() { return Top() == 3 ? 0 : 1; }
CPP

# build <CALL_UP> <target>: sets code and output.
build() {
  set +e
  output=$(cmake -S "$work/src" -B "$work/build" -G "$generator" -DCMAKE_MAKE_PROGRAM="$make_program" \
             -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTESSA_TARGET_ARCH="$arch" -DCALL_UP="$1" 2>&1 &&
           cmake --build "$work/build" --target "$2" 2>&1)
  code=$?
  set -e
}

# The program itself links with the call up: only the probe tells.
build ON program
[ "$code" = 0 ] || fail "the program of the made-up layers did not build: $output"
build ON middle_link_probe
if [ "$code" = 0 ]; then
  fail "a call from the middle layer up to the top one linked in its probe"
elif ! grep -q "undefined reference to .Top()" <<<"$output"; then
  fail "the probe failed for another reason than the call up: $output"
fi
# Without it, the unused module's call down to the bottom layer is found there.
build OFF middle_link_probe
[ "$code" = 0 ] || fail "the probe of a middle layer that calls only down failed: $output"

finish_cases tessa_expect_links_alone
