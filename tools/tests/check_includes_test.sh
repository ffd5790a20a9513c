#!/usr/bin/env bash
# tools/check-includes on a small tree of its own: each case is one include in one file, and
# whether the check must refuse it.
set -euo pipefail
script=$(cd "$(dirname "$0")/.." && pwd)/check-includes
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

. "$(dirname "$0")/cases.sh"
# file | include line | expected exit code (0 accepted, 1 refused)
while IFS='|' read -r file include expected; do
  [ -n "$file" ] || continue
  rm -rf "$tree/src"
  mkdir -p "$tree/src/$(dirname "$file")"
  printf '// a module\n%s\nint x;\n' "$include" >"$tree/src/$file"
  set +e
  output=$(cd "$tree" && "$script" src 2>&1)
  code=$?
  set -e
  if [ "$code" != "$expected" ]; then
    echo "FAIL: $include in $file: exit code $code, expected $expected"
    echo "$output"
    failures=$((failures + 1))
  elif [ "$expected" = 1 ] && ! grep -qF "src/$file:2:" <<<"$output"; then
    echo "FAIL: $include in $file: the report does not name the file and line"
    echo "$output"
    failures=$((failures + 1))
  fi
done <<'EOF'
model/apptypes.cpp|#include "../windows/lastbackupfolder.h"|1
model/apptypes.cpp|#include "lastbackupfolder.h"|0
model/apptypes.cpp|  #  include   "../windows/lastbackupfolder.h"  // spaced|1
model/apptypes.cpp|#include <../windows/lastbackupfolder.h>|1
model/apptypes.cpp|#include "..\windows\lastbackupfolder.h"|1
model/apptypes.cpp|#include "tests/../../windows/x.h"|1
model/apptypes.cpp|#include "tests/../apptypes.h"|0
model/apptypes.cpp|#include "./apptypes.h"|0
model/tests/apptypes_test.cpp|#include "../apptypes.h"|1
model/apptypes.h|#include "../settings.h"|1
model/apptypes.cpp|#include "tests/fixtures.h"|0
model/apptypes.cpp|#include "names..h"|0
model/apptypes.cpp|// #include "../windows/lastbackupfolder.h"|0
model/apptypes.cpp|#include "/work/tessaline/profile-tool/windows/hlavni.h"|1
model/apptypes.cpp|#include </work/tessaline/profile-tool/windows/hlavni.h>|1
model/apptypes.cpp|#include "Z:\work\tessaline\profile-tool\windows\hlavni.h"|1
model/apptypes.cpp|#include "c:/src/windows/hlavni.h"|1
model/apptypes.cpp|#include "\\server\src\windows\hlavni.h"|1
model/apptypes.cpp|#include "\src\windows\hlavni.h"|1
model/apptypes.cpp|#include_next "/work/tessaline/profile-tool/windows/hlavni.h"|1
model/apptypes.cpp|#include_next "../windows/hlavni.h"|1
model/apptypes.cpp|#include_next <apptypes.h>|0
model/apptypes.cpp|#include HLAVNI_HEADER|1
model/apptypes.cpp|#  include HLAVNI_HEADER|1
model/apptypes.cpp|#include <windows.h>|0
model/apptypes.cpp|%:include "../windows/hlavni.h"|1
model/apptypes.cpp|%:include "/work/tessaline/profile-tool/windows/hlavni.h"|1
model/apptypes.cpp|%:include "apptypes.h"|0
model/apptypes.cpp|#include /* the window */ "../windows/hlavni.h"|1
model/apptypes.cpp|#include "tests/a:b.h"|0
EOF

expect_missing_folder_refused "$tree" "$script"
finish_cases check-includes
