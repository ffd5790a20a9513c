#!/usr/bin/env bash
# Kestrelle.exe's batch backup killed while it writes the archive, then started again: the kill
# leaves the earlier archive byte for byte and the new one's files in the making; the next run
# removes those, says nothing of them, and writes an archive that 7-Zip accepts.
# The killed run is the test build Kestrelle_hold.exe, which stops for good at the first entry's
# data and says so with the file "held" beside itself: the kill lands while the archive is being
# written on any machine, fast or slow.
# Runs inside the Wine environment of tools/wine-env (WINEPREFIX and DISPLAY set); its set-up is
# batch_e2e_setup.sh's.
set -euo pipefail

bin_dir=$1  # the folder of Kestrelle.exe and the files beside it
hold=$2     # Kestrelle_hold.exe
. "$(dirname "$0")/batch_e2e_setup.sh"
batch_e2e_setup "$bin_dir" kestrelle-kill
temp=$(batch_e2e_prefix_folder TEMP)
[ -d "$temp" ] || { echo "no temporary folder in the prefix: $temp" >&2; exit 1; }

profile="$firefox/Profiles/kill.default"
mkdir -p "$profile"
printf '[Profile0]\r\nName=kill\r\nIsRelative=1\r\nPath=Profiles/kill.default\r\n' > "$firefox/profiles.ini"
printf 'user_pref("browser.startup.page", 3);\n' > "$profile/prefs.js"
head -c 300000 /dev/urandom > "$profile/places.sqlite"
cp "$hold" "$program/"
out_win=$(winepath -w "$work/out" 2>/dev/null)
printf '[General]\r\naction=backup\r\napplication=fire\r\nprofile=kill\r\noutput=%s\\backup.kst\r\n' "$out_win" \
  > "$program/batch.ini"
head -c 100000 /dev/urandom > "$work/out/backup.kst"
earlier=$(sha256sum < "$work/out/backup.kst")

(cd "$program" && timeout 300 wine ./Kestrelle_hold.exe batch.ini >/dev/null 2>&1) &
runner=$!
# Well within ctest's time limit of 120 s, so that a build that never stops says so itself.
deadline=$((SECONDS + 60))
while [ ! -e "$program/held" ] && [ "$SECONDS" -lt "$deadline" ]; do
  sleep 0.02
done
[ -e "$program/held" ] || { echo "the test build never stopped at the archive's data" >&2; exit 1; }
# The engine's new archive, the name of the file it was given and eight hexadecimal digits, is
# there by then.
writing=$(cd "$work/out" && ls kst*.tmp.* 2>/dev/null | head -1 || true)
[ -n "$writing" ] || { echo "the archive was not being written: $(cd "$work/out" && ls)" >&2; exit 1; }
# The name says which process wrote it: "kst", its id in hexadecimal, "-".
id=$((16#$(printf '%s' "$writing" | sed 's/^kst\([0-9a-f]*\)-.*/\1/')))
wine taskkill /F /PID "$id" >/dev/null 2>&1
wait "$runner" || true

left=$(cd "$work/out" && ls)
[ "$(sha256sum < "$work/out/backup.kst")" = "$earlier" ] || { echo "the earlier archive changed" >&2; exit 1; }
[ "$(printf '%s\n' "$left" | grep -c '^kst')" -ge 1 ] || { echo "the kill left nothing to clean: $left" >&2; exit 1; }
ls -d "$temp/Kestrelle/backup-$id-"* >/dev/null 2>&1 || { echo "no index folder of the killed run" >&2; exit 1; }
ls "$temp/Kestrelle/folders-$(printf '%x' "$id")-"*.txt >/dev/null 2>&1 || { echo "no folder list of the killed run" >&2; exit 1; }

code=0
(cd "$program" && timeout 300 wine ./Kestrelle.exe batch.ini >/dev/null 2>&1) || code=$?
[ "$code" = 0 ] || { echo "the second run ended with $code: $(cat "$log" 2>/dev/null)" >&2; exit 1; }
[ "$(cd "$work/out" && ls)" = "backup.kst" ] || { echo "left beside the archive: $(cd "$work/out" && ls)" >&2; exit 1; }
if ls -d "$temp/Kestrelle/backup-$id-"* "$temp/Kestrelle/folders-$(printf '%x' "$id")-"* >/dev/null 2>&1; then
  echo "the killed run's index folder or list stayed" >&2
  exit 1
fi
7z t "$work/out/backup.kst" >"$work/7z.log" 2>&1 || { cat "$work/7z.log" >&2; exit 1; }
if [ -f "$log" ] && [ -n "$(cat "$log")" ]; then echo "the second run logged: $(cat "$log")" >&2; exit 1; fi
echo "killed batch backup: ok"
