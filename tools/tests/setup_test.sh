#!/usr/bin/env bash
# tools/setup against stand-ins for apt-get, dpkg-query and sudo that answer as the real tools do,
# with a dependency prefix, apt folder and patches of its own: what it asks for and says on a
# complete machine, on one with missing packages, on a system that is not Debian 12, and when apt
# offers other source versions than the tree's; and the whole way of a fresh machine, from the
# source entries through download, unpacking (the real dpkg-source), patching and the builds (with
# the project's toolchain file) to the stamp, on tiny source packages made here. Nothing of the
# system is changed.
set -euo pipefail
setup=$(cd "$(dirname "$0")/.." && pwd)/setup
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$(dirname "$0")/cases.sh"

command -v dpkg-source >/dev/null || { echo "dpkg-source is missing (dpkg-dev, which tools/setup installs)" >&2; exit 1; }

# The tree's source versions, as apt names them (with the epoch), from the stamp.
patches="$work/patches"
mkdir -p "$work/bin" "$work/deps" "$work/apt/sources.list.d" "$work/pool" "$patches"
tree_version() { sed "s/.* $1 \([^ ]*\) .*/\1/" <<<"$(TESSA_PATCHES_DIR=$patches "$setup" --stamp) "; }

# Every call of a stand-in is logged. apt-get offers what $work/offered lists ("package version"
# lines as apt names the versions, the candidate first); --print-uris names the candidate's .dsc
# file, whose name has no epoch, and --download-only fetches a version only when it is asked for
# exactly as apt names it, from $work/pool, else it ends as apt does.
cat >"$work/bin/apt-get" <<EOF
#!/usr/bin/env bash
echo "apt-get \$*" >>"$work/calls"
case "\${1:-}" in
  update|install|-y) exit 0 ;;
  source) ;;
  *) echo "E: Invalid operation \$1" >&2; exit 100 ;;
esac
if [ "\${2:-}" = --print-uris ]; then
  version=\$(awk -v p="\$4" '\$1 == p { print \$2; exit }' "$work/offered")
  [ -n "\$version" ] || { echo "E: Unable to find a source package for \$4" >&2; exit 100; }
  echo "'http://deb.example.invalid/pool/\${4}_\${version#*:}.dsc' \${4}_\${version#*:}.dsc 300 SHA256:0"
  exit 0
fi
[ "\${2:-}" = --download-only ] || { echo "E: no such thing here" >&2; exit 100; }
shift 2
for asked in "\$@"; do
  p=\${asked%%=*} v=\${asked#*=}
  if ! awk -v p="\$p" -v v="\$v" '\$1 == p && \$2 == v { found = 1 } END { exit !found }' "$work/offered"; then
    echo "E: Can not find version '\$v' of package '\$p'" >&2
    echo "E: Unable to find a source package for \$p" >&2
    exit 100
  fi
done
for asked in "\$@"; do
  p=\${asked%%=*} v=\${asked#*=}
  cp "$work/pool/\${p}_\${v#*:}".* .
done
EOF
cat >"$work/bin/sudo" <<EOF
#!/usr/bin/env bash
echo "sudo \$*" >>"$work/calls"
exec "\$@"
EOF
# Packages named in $work/missing are not installed.
cat >"$work/bin/dpkg-query" <<EOF
#!/usr/bin/env bash
grep -qxF "\${@: -1}" "$work/missing" 2>/dev/null && { echo "dpkg-query: no packages found matching \${@: -1}" >&2; exit 1; }
printf 'install ok installed'
EOF
chmod +x "$work/bin/"*
touch "$work/offered" "$work/missing"

# A source package of each library in the pool, native format, at a version as apt names it: a
# file that our patch for it changes, installed into lib/ of the prefix.
make_source_package() {
  local name=$1 version=$2 upstream dir
  upstream=${version#*:}
  upstream=${upstream%-*}
  dir="$work/src/$name-$upstream"
  rm -rf "$work/src"
  mkdir -p "$dir/debian/source"
  echo "3.0 (native)" >"$dir/debian/source/format"
  echo "as released" >"$dir/$name.txt"
  printf 'cmake_minimum_required(VERSION 3.25)\nproject(%s NONE)\ninstall(FILES %s.txt DESTINATION lib)\n' \
    "$name" "$name" >"$dir/CMakeLists.txt"
  tar -C "$work/src" -cJf "$work/pool/${name}_${version#*:}.tar.xz" "$name-$upstream"
  printf 'Format: 3.0 (native)\nSource: %s\nVersion: %s\nFiles:\n 00000000000000000000000000000000 0 %s_%s.tar.xz\n' \
    "$name" "$version" "$name" "${version#*:}" >"$work/pool/${name}_${version#*:}.dsc"
  printf -- '--- a/%s.txt\n+++ b/%s.txt\n@@ -1 +1 @@\n-as released\n+patched\n' "$name" "$name" >"$patches/$name-fix.patch"
}
for s in libjpeg-turbo mbedtls libzip; do make_source_package "$s" "$(tree_version "$s")"; done
rm -rf "$work/src"
wanted=$(TESSA_PATCHES_DIR=$patches "$setup" --stamp)
grep -q ' libjpeg-turbo [0-9]*:' <<<"$wanted" || fail "libjpeg-turbo's version is not named with its epoch: $wanted"

debian12='PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"
ID=debian
VERSION_ID="12"'

# Runs the setup with the given os-release text; sets code, out and err.
run_setup() {
  printf '%b\n' "$1" >"$work/os-release"
  rm -f "$work/calls"
  set +e
  PATH="$work/bin:$PATH" TESSA_DEPS_DIR="$work/deps" TESSA_OS_RELEASE="$work/os-release" \
    TESSA_APT_DIR="$work/apt" TESSA_PATCHES_DIR="$patches" "$setup" >"$work/out" 2>"$work/err" </dev/null
  code=$?
  set -e
  out=$(cat "$work/out")
  err=$(cat "$work/err")
  calls=$(cat "$work/calls" 2>/dev/null || true)
}

# A complete prefix: nothing is asked for, nothing is said.
printf '%s\n' "$wanted" >"$work/deps/.stamp"
run_setup "$debian12"
[ "$code" = 0 ] || fail "a complete prefix gave exit code $code: $err"
[ -z "$calls" ] || fail "a complete prefix called $calls"
[ -z "$out$err" ] || fail "a complete prefix said: $out$err"
grep -q ' mbedtls [^ ]* libzip ' <<<"$wanted" || fail "the stamp names no source versions: $wanted"

# Missing packages are installed, and no source package is asked for while the prefix is complete.
printf 'pigz\nwine64\n' >"$work/missing"
run_setup "$debian12"
[ "$code" = 0 ] || fail "missing packages gave exit code $code: $err"
grep -qx 'apt-get update -qq' <<<"$calls" || fail "apt's lists were not updated: $calls"
grep -qE '^apt-get install .*--no-install-recommends wine64 pigz$' <<<"$calls" || fail "the missing packages were not installed: $calls"
grep -q 'apt-get source' <<<"$calls" && fail "a complete prefix asked for sources: $calls"
grep -qF 'installing wine64 pigz' <<<"$out" || fail "the installation is not told: $out"
: >"$work/missing"

# Another system is told that it is not supported before anything else.
while IFS='|' read -r os named; do
  run_setup "$os"
  [ "$code" = 1 ] || fail "$named: exit code $code"
  grep -qF "$named" <<<"$err" || fail "$named: the message does not name the system: $err"
  grep -qF 'supports Debian 12 (bookworm) only' <<<"$err" || fail "$named: $err"
  [ -z "$calls" ] || fail "$named: called $calls"
done <<'EOF'
PRETTY_NAME="Ubuntu 22.04.4 LTS"\nID=ubuntu\nVERSION_ID="22.04"|Ubuntu 22.04.4 LTS
PRETTY_NAME="Debian GNU/Linux 11 (bullseye)"\nID=debian\nVERSION_ID="11"|Debian GNU/Linux 11 (bullseye)
|not one that says what it is
EOF

tree_jpeg=$(tree_version libjpeg-turbo)
tree_tls=$(tree_version mbedtls)
tree_zip=$(tree_version libzip)

# A point release offers another mbed TLS, and apt can no longer fetch the tree's: the setup says
# so, keeps to the tree's version, and stops with why before it builds anything.
printf 'libjpeg-turbo %s\nmbedtls %s+deb12u1\nlibzip %s\n' "$tree_jpeg" "$tree_tls" "$tree_zip" >"$work/offered"
printf 'Types: deb-src\nURIs: http://deb.example.invalid/debian\n' >"$work/apt/sources.list.d/debian.sources"
printf 'recipe 0\n' >"$work/deps/.stamp"
run_setup "$debian12"
[ "$code" = 1 ] || fail "an unfetchable source version gave exit code $code"
grep -qF "apt offers mbedtls ${tree_tls#*:}+deb12u1; the tree was built and tested with $tree_tls, which is used" <<<"$out" ||
  fail "the other version offered is not told: $out"
grep -qF 'libjpeg-turbo' <<<"$out" && fail "a source version that is the tree's was told as another: $out"
grep -qF "E: Can not find version '$tree_tls' of package 'mbedtls'" <<<"$err" || fail "apt's answer is not shown: $err"
grep -qF "apt cannot fetch the source versions of the tree" <<<"$err" || fail "no reason for the stop: $err"
grep -qF "apt-get source --download-only libjpeg-turbo=$tree_jpeg mbedtls=$tree_tls libzip=$tree_zip" <<<"$calls" ||
  fail "the tree's versions were not asked for as apt names them: $calls"
grep -qvE '^apt-get source ' <<<"$calls" && fail "more than source look-ups: $calls"
[ "$(cat "$work/deps/.stamp")" = "recipe 0" ] || fail "the stamp changed"
[ ! -e "$work/deps/x86_64" ] || fail "a stopped setup wrote into the prefix"

# A fresh machine: no prefix, and no source entries yet. They are added beside the machine's own,
# the tree's versions are fetched (the point release offers another mbed TLS beside them), unpacked,
# patched and built for both architectures, and the stamp is written last.
rm -rf "$work/deps" "$work/apt/sources.list.d"/*
mkdir -p "$work/deps/owned by the user"
printf 'Types: deb\nURIs: http://deb.example.invalid/debian\nSuites: bookworm\n' >"$work/apt/sources.list.d/debian.sources"
printf 'libjpeg-turbo %s\nmbedtls %s+deb12u1\nmbedtls %s\nlibzip %s\n' "$tree_jpeg" "$tree_tls" "$tree_tls" "$tree_zip" >"$work/offered"
run_setup "$debian12"
[ "$code" = 0 ] || fail "a fresh machine gave exit code $code: $out $err"
grep -qx 'Types: deb-src' "$work/apt/sources.list.d/tessaline-src.sources" 2>/dev/null ||
  fail "no source entries were added: $(ls "$work/apt/sources.list.d")"
grep -qx 'apt-get update -qq' <<<"$calls" || fail "apt's lists were not updated after the source entries: $calls"
grep -qF "apt offers mbedtls ${tree_tls#*:}+deb12u1" <<<"$out" || fail "the other version offered is not told: $out"
for s in libjpeg-turbo mbedtls libzip; do
  grep -qF "applying $s-fix.patch to $s" <<<"$out" || fail "$s: the patch is not told: $out"
  for arch in x86_64 i686; do
    [ "$(cat "$work/deps/$arch/lib/$s.txt" 2>/dev/null)" = patched ] ||
      fail "$s for $arch: not built from the patched source into the prefix: $(ls -R "$work/deps" | head -20)"
  done
done
[ "$(cat "$work/deps/.stamp" 2>/dev/null)" = "$wanted" ] || fail "the stamp is not the tree's: $(cat "$work/deps/.stamp" 2>/dev/null)"
[ -d "$work/deps/owned by the user" ] || fail "what else the prefix held is gone"
ls "$work/deps" | grep -qE '\.(new|old)$' && fail "a half-swapped folder stayed: $(ls "$work/deps")"
grep -qF "sudo $work/deps" <<<"$calls" || grep -q "^sudo .* $work/deps" <<<"$calls" &&
  fail "a prefix the user can write was written with sudo: $calls"

# Run again, it asks for nothing.
run_setup "$debian12"
[ "$code" = 0 ] && [ -z "$calls$out$err" ] || fail "a second run gave $code, called $calls, said $out $err"

finish_cases "tools/setup"
