#!/usr/bin/env bash
# Kestrelle.exe started with one batch file, as a scheduled task starts it, against a Firefox
# profile in the test prefix: the archive must pass 7-Zip's test and Python's zipfile, with and
# without a password, hold every file of the profile byte for byte, and carry an index that names
# the components, the external mail folder and the unknown entry. A failing batch file must end
# with exit code 1 and one line in the error log that does not hold the password.
# Runs inside the Wine environment of tools/wine-env (WINEPREFIX and DISPLAY set); its set-up is
# batch_e2e_setup.sh's.
set -euo pipefail

bin_dir=$1       # the folder of Kestrelle.exe and the files beside it
source_dir=$2    # this folder, for the checker
command -v python3 >/dev/null || { echo "python3 is missing" >&2; exit 1; }
. "$(dirname "$0")/batch_e2e_setup.sh"
batch_e2e_setup "$bin_dir" kestrelle-e2e

# The profile, a mail account kept outside it, and an output folder.
profile="$firefox/Profiles/e2e.default"
external="$work/external mail/acct"
mkdir -p "$profile/Mail/Local Folders/Inbox.sbd" "$profile/bookmarkbackups" "$profile/gm_unknown/sub" "$external"
profile_win=$(winepath -w "$profile" 2>/dev/null)
external_win=$(winepath -w "$external" 2>/dev/null)
out_win=$(winepath -w "$work/out" 2>/dev/null)
printf '[General]\r\nStartWithLastProfile=1\r\n\r\n[Profile0]\r\nName=e2e\r\nIsRelative=1\r\nPath=Profiles/e2e.default\r\n' \
  > "$firefox/profiles.ini"
esc() { printf '%s' "$1" | sed 's/\\/\\\\/g'; }
{
  printf 'user_pref("browser.startup.page", 3);\n'
  printf 'user_pref("mail.identity.id1.fullName", "Tester");\n'
  printf 'user_pref("mail.server.server1.directory-rel", "[ProfD]Mail/Local Folders");\n'
  printf 'user_pref("mail.server.server1.type", "none");\n'
  # An account inside the profile, by its absolute path: no external folder.
  printf 'user_pref("mail.server.server2.directory", "%s");\n' "$(esc "$profile_win\\Mail\\Local Folders")"
  printf 'user_pref("mail.server.server3.directory", "%s");\n' "$(esc "$external_win")"
  printf 'user_pref("mail.server.server3.type", "pop3");\n'
} > "$profile/prefs.js"
head -c 300000 /dev/urandom > "$profile/places.sqlite"
printf 'cookie' > "$profile/cookies.sqlite"
printf 'From a\r\nSubject: one\r\n\r\nbody\r\n' > "$profile/Mail/Local Folders/Inbox"
printf 'msf' > "$profile/Mail/Local Folders/Inbox.msf"
printf 'sub' > "$profile/Mail/Local Folders/Inbox.sbd/Sub"
printf '{}' > "$profile/bookmarkbackups/b.json"
printf 'unknown data' > "$profile/gm_unknown/sub/data.js"
printf 'non-ASCII name' > "$profile/Résumé Müller.txt"
# Mailboxes named after folders that the code page cannot hold, in the profile and outside it.
mkdir -p "$profile/Mail/Local Folders/Отчёты.sbd" "$external/📬 Post.sbd"
printf 'From r\r\n\r\nreports\r\n' > "$profile/Mail/Local Folders/Отчёты"
printf 'msf' > "$profile/Mail/Local Folders/Отчёты.msf"
printf 'From e\r\n\r\nemoji\r\n' > "$profile/Mail/Local Folders/Отчёты.sbd/📬 Post"
head -c 20000 /dev/urandom > "$external/📬 Post"
printf 'From q\r\n\r\nquarter\r\n' > "$external/📬 Post.sbd/Отчёты"
for i in $(seq 1 40); do printf 'mail %s\n' "$i" >> "$external/Inbox"; done
head -c 5000 /dev/urandom > "$external/Inbox.msf"

run_batch() {  # name, password; prints the exit code
  printf '[General]\r\naction=Backup\r\napplication=fire\r\nprofile=E2E\r\noutput=%s\\<application>-<profile>-%s.kst\r\npassword=  %s  \r\n' \
    "$out_win" "$1" "$2" > "$program/$1.ini"
  local code=0
  (cd "$program" && timeout 120 wine ./Kestrelle.exe "$1.ini" >/dev/null 2>&1) || code=$?
  echo "$code"
}

for variant in plain:'' secret:'Se cret'; do
  name=${variant%%:*}
  password=${variant#*:}
  code=$(run_batch "$name" "$password")
  archive="$work/out/Firefox-e2e-$name.kst"
  [ "$code" = 0 ] || { echo "batch $name ended with $code" >&2; cat "$log" 2>/dev/null >&2; exit 1; }
  [ -f "$archive" ] || { echo "no archive for $name" >&2; exit 1; }
  7z t -p"$password" "$archive" >"$work/7z-$name.log" 2>&1 || { cat "$work/7z-$name.log" >&2; exit 1; }
  extracted="$work/x-$name"
  7z x -p"$password" -o"$extracted" "$archive" >/dev/null
  python3 "$source_dir/check_backup.py" "$archive" "$password" "$extracted" "$profile" "$external" "$external_win"
done
if [ -f "$log" ] && [ -n "$(cat "$log")" ]; then echo "successful runs logged: $(cat "$log")" >&2; exit 1; fi

# An unknown entry at the top, of a name that no code page holds, is stored whole.
printf 'unknown' > "$profile/📬 notes.txt"
code=$(run_batch emoji '')
[ "$code" = 0 ] || { echo "a batch with an emoji name ended with $code: $(cat "$log" 2>/dev/null)" >&2; exit 1; }
python3 - "$work/out/Firefox-e2e-emoji.kst" <<'PY' || exit 1
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    if z.read("📬 notes.txt") != b"unknown":
        sys.exit("the emoji entry lost its content")
PY
rm "$profile/📬 notes.txt"

# What the backup leaves out, a link among the mail: the archive is written without it, and the
# run says so in the log and ends with 1.
mkdir -p "$work/elsewhere"
ln -s "$work/elsewhere" "$profile/Mail/Local Folders/linked"
code=$(run_batch incomplete '')
rm "$profile/Mail/Local Folders/linked"
[ "$code" = 1 ] || { echo "an incomplete batch ended with $code" >&2; exit 1; }
[ -f "$work/out/Firefox-e2e-incomplete.kst" ] || { echo "no archive for the incomplete batch" >&2; exit 1; }
grep -q 'The backup is incomplete, items left out: 1\.' "$log" || { echo "unexpected log: $(cat "$log")" >&2; exit 1; }
grep -q "Left out, a link to another folder" "$log" || { echo "the log lacks the reason: $(cat "$log")" >&2; exit 1; }
rm "$log"

# A profile that cannot be backed up: exit code 1, its one line, and never the password.
rm "$profile/prefs.js"
code=$(run_batch failing 'Hidden Word')
[ "$code" = 1 ] || { echo "a failed batch ended with $code" >&2; exit 1; }
grep -qx $'The selected user profile is corrupted.\r' "$log" ||
  { echo "unexpected log: $(cat "$log")" >&2; exit 1; }
[ "$(wc -l < "$log")" = 1 ] || { echo "more than one line logged" >&2; exit 1; }
if grep -q 'Hidden' "$log"; then echo "the password reached the error log" >&2; exit 1; fi
[ ! -e "$work/out/Firefox-e2e-failing.kst" ] || { echo "a failed batch left an archive" >&2; exit 1; }
echo "batch backup end to end: ok"
