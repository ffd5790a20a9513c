#!/usr/bin/env bash
# tools/setup against stand-ins for apt, dpkg and sudo, with a dependency prefix of its own: what it
# asks for and says on a complete machine, on a system that is not Debian 12, and when apt offers
# other source versions than the tree's. Nothing of the system is changed.
set -euo pipefail
setup=$(cd "$(dirname "$0")/.." && pwd)/setup
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$(dirname "$0")/cases.sh"

# Every call of a stand-in is logged; apt-get offers the source versions in $work/offered
# ("package version" lines) and fetches none.
mkdir -p "$work/bin" "$work/deps"
touch "$work/offered"
for tool in apt-get sudo; do
  cat >"$work/bin/$tool" <<EOF
#!/usr/bin/env bash
echo "$tool \$*" >>"$work/calls"
if [ "$tool" = apt-get ] && [ "\${1:-}" = source ] && [ "\${2:-}" = --print-uris ]; then
  version=\$(awk -v p="\${4%%=*}" '\$1 == p { print \$2 }' "$work/offered")
  echo "'http://example.invalid/\${4%%=*}_\$version.dsc' \${4%%=*}_\$version.dsc 1 SHA256:0"
  exit 0
fi
echo "E: no such thing here" >&2
exit 100
EOF
done
cat >"$work/bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
printf 'install ok installed'
EOF
chmod +x "$work/bin/"*

debian12='PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"
ID=debian
VERSION_ID="12"'

# Runs the setup with the given os-release text; sets code, out and err.
run_setup() {
  printf '%b\n' "$1" >"$work/os-release"
  rm -f "$work/calls"
  set +e
  PATH="$work/bin:$PATH" TESSA_DEPS_DIR="$work/deps" TESSA_OS_RELEASE="$work/os-release" \
    "$setup" >"$work/out" 2>"$work/err" </dev/null
  code=$?
  set -e
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

# A complete prefix: nothing is asked for, nothing is said.
wanted=$("$setup" --stamp)
printf '%s\n' "$wanted" >"$work/deps/.stamp"
run_setup "$debian12"
[ "$code" = 0 ] || fail "a complete prefix gave exit code $code: $err"
[ ! -e "$work/calls" ] || fail "a complete prefix called $(cat "$work/calls")"
[ -z "$out$err" ] || fail "a complete prefix said: $out$err"
grep -q ' mbedtls [^ ]* libzip ' <<<"$wanted" || fail "the stamp names no source versions: $wanted"

# Another system is told that it is not supported before anything else.
while IFS='|' read -r os named; do
  run_setup "$os"
  [ "$code" = 1 ] || fail "$named: exit code $code"
  grep -qF "$named" <<<"$err" || fail "$named: the message does not name the system: $err"
  grep -qF 'supports Debian 12 (bookworm) only' <<<"$err" || fail "$named: $err"
  [ ! -e "$work/calls" ] || fail "$named: called $(cat "$work/calls")"
done <<'EOF'
PRETTY_NAME="Ubuntu 22.04.4 LTS"\nID=ubuntu\nVERSION_ID="22.04"|Ubuntu 22.04.4 LTS
PRETTY_NAME="Debian GNU/Linux 11 (bullseye)"\nID=debian\nVERSION_ID="11"|Debian GNU/Linux 11 (bullseye)
|not one that says what it is
EOF

# A point release offers another mbed TLS: the setup says so, keeps to the tree's version, and
# stops with why when apt cannot fetch that one. It asks apt for sources only when the machine
# has source entries already: elsewhere it would add them, which a test must not.
if grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  tree_tls=$(sed 's/.* mbedtls \([^ ]*\) .*/\1/' <<<"$wanted")
  printf 'libjpeg-turbo %s\nmbedtls %s+deb12u1\nlibzip %s\n' \
    "$(sed 's/.* libjpeg-turbo \([^ ]*\) .*/\1/' <<<"$wanted")" "$tree_tls" \
    "$(sed 's/.* libzip \([^ ]*\) .*/\1/' <<<"$wanted")" >"$work/offered"
  printf 'recipe 0\n' >"$work/deps/.stamp"
  run_setup "$debian12"
  [ "$code" = 1 ] || fail "an unfetchable source version gave exit code $code"
  grep -qF "apt offers mbedtls $tree_tls+deb12u1; the tree was built and tested with $tree_tls, which is used" <<<"$out" ||
    fail "the other version offered is not told: $out"
  grep -qF 'libjpeg-turbo' <<<"$out" && fail "a source version that is the tree's was told as another: $out"
  grep -qF "apt cannot fetch the source versions of the tree" <<<"$err" || fail "no reason for the stop: $err"
  grep -qF "apt-get source --download-only libjpeg-turbo=" "$work/calls" ||
    fail "the tree's versions were not asked for: $(cat "$work/calls")"
  grep -qF "mbedtls=$tree_tls " "$work/calls" || fail "mbed TLS was not asked for at $tree_tls: $(cat "$work/calls")"
  grep -qvE '^apt-get source ' "$work/calls" && fail "more than source look-ups: $(cat "$work/calls")"
  [ "$(cat "$work/deps/.stamp")" = "recipe 0" ] || fail "the stamp changed"
else
  echo "no source entries on this machine: the case of other source versions is left out"
fi

finish_cases "tools/setup"
