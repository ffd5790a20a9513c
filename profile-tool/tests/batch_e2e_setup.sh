# Sourced by the end-to-end tests of Kestrelle's batch backup. batch_e2e_setup prepares what they
# share: the prefix's application-data folder, a work folder with a copy of the program and its
# files ("program", with "out" beside it for the archives), and room for a Firefox profile list
# of the test's own. The user's error log is set aside and comes back, and the work folder and the
# profile list go, when the test ends.
# Runs inside the Wine environment of tools/wine-env (WINEPREFIX and DISPLAY set).

# The Linux path of a folder that the prefix names by an environment variable (APPDATA, TEMP).
batch_e2e_prefix_folder() {
  winepath -u "$(wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r')" 2>/dev/null
}

batch_e2e_cleanup() {
  rm -rf "$work" "$firefox"
  rmdir "$appdata/Mozilla" 2>/dev/null || true
  if [ -n "$saved_log" ]; then mv "$saved_log" "$log"; else rm -f "$log"; fi
}

# Sets appdata, firefox (the Firefox folder under it), log (the program's error log), work and
# program; bin_dir is the folder of Kestrelle.exe and the files beside it, name names the work
# folder under the temporary folder.
batch_e2e_setup() {
  local bin_dir=$1 name=$2
  command -v 7z >/dev/null || { echo "7z is missing (p7zip-full)" >&2; exit 1; }
  appdata=$(batch_e2e_prefix_folder APPDATA)
  [ -d "$appdata" ] || { echo "no application-data folder in the prefix: $appdata" >&2; exit 1; }
  firefox="$appdata/Mozilla/Firefox"
  log="$appdata/Kestrelle/error.log"
  [ -e "$firefox" ] && { echo "a Firefox profile list is already in the prefix" >&2; exit 1; }
  work=$(mktemp -d "${TMPDIR:-/tmp}/$name.XXXXXX")
  saved_log=""
  if [ -f "$log" ]; then saved_log=$(mktemp) && cp "$log" "$saved_log" && rm "$log"; fi
  trap batch_e2e_cleanup EXIT

  program="$work/program"
  mkdir -p "$program" "$work/out"
  cp "$bin_dir/Kestrelle.exe" "$bin_dir/Default.lng" "$bin_dir/profilefiles.txt" "$program/"
  printf '[General]\r\ncompressionLevel=9\r\n' > "$program/Backup.ini"
}
