#!/usr/bin/env bash
# Runs before the tests that write the applications' registry keys, their profile folders and
# Kestrelle's own key and log in the test prefix (ctest's fixture "mozilla_state"). A test that
# ctest killed at its time limit ran none of its clean-up, and what it left would fail the tests
# after it; so each run starts without any of it. The prefix is the tests' own (tools/wine-env):
# nothing else writes these there.
# Runs inside the Wine environment of tools/wine-env (WINEPREFIX and DISPLAY set).
set -euo pipefail
. "$(dirname "$0")/batch_e2e_setup.sh"

appdata=$(batch_e2e_prefix_folder APPDATA)
[ -d "$appdata" ] || { echo "no application-data folder in the prefix: $appdata" >&2; exit 1; }
# The applications' folders under the application-data folder, as the application types name them,
# and Kestrelle's (its error log).
for folder in Mozilla Firefox Phoenix Thunderbird Netscape Flock Spicebird Songbird2 Sunbird Kestrelle; do
  rm -rf "${appdata:?}/$folder"
done
keys=('HKLM\SOFTWARE\mozilla' 'HKLM\SOFTWARE\mozilla.org' 'HKLM\SOFTWARE\Flock' 'HKLM\SOFTWARE\Songbird'
      'HKCU\Software\Kestrelle')
for key in "${keys[@]}"; do
  # "reg delete" of a key that is not there ends with 1, as one that cannot be deleted does: the
  # query afterwards tells them apart.
  wine reg delete "$key" /f >/dev/null 2>&1 </dev/null || true
  if wine reg query "$key" >/dev/null 2>&1 </dev/null; then
    echo "cannot delete $key from the test prefix" >&2
    exit 1
  fi
done
echo "test prefix: no application keys or folders left"
