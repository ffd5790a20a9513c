"""Checks one Kestrelle archive against the profile it was made of.

check_backup.py ARCHIVE PASSWORD EXTRACTED PROFILE EXTERNAL EXTERNAL_WINDOWS

Python's zipfile reads the central directory of every archive and the data of unencrypted ones;
it cannot decrypt WinZip AES, so the data of an encrypted archive is compared in the tree that
7-Zip extracted with the password.
"""
import os
import sys
import zipfile

archive, password, extracted, profile, external, external_win = sys.argv[1:7]
SEPARATOR = "****////\\\\\\\\****"


def fail(message):
    print(f"{archive}: {message}", file=sys.stderr)
    sys.exit(1)


def tree(folder):
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            files[os.path.relpath(path, folder).replace(os.sep, "/")] = path
    return files


# Every file of the profile but the cache-free components chosen by the batch mode, and the
# external account's files under the account folder's own name.
expected = tree(profile)
for name, path in tree(external).items():
    expected[os.path.basename(external) + "/" + name] = path

with zipfile.ZipFile(archive) as z:
    infos = z.infolist()
    names = [i.filename for i in infos]
    if len(names) != len(set(names)):
        fail(f"an entry is stored twice: {names}")
    if set(names) != set(expected) | {"indexfile.txt"}:
        fail(f"entries {sorted(names)} are not the profile's {sorted(expected)}")
    encrypted = [bool(i.flag_bits & 0x1) for i in infos]
    if password:
        if not all(encrypted):
            fail("an entry of a protected archive is stored in the clear")
        # WinZip AES: method 99 with its extra field 0x9901.
        if not all(i.compress_type == 99 and b"\x01\x99" in i.extra for i in infos):
            fail("an entry is not AES-encrypted")
        contents = {name: open(os.path.join(extracted, name), "rb").read() for name in names}
    else:
        if any(encrypted):
            fail("an entry of an archive without a password is encrypted")
        bad = z.testzip()
        if bad is not None:
            fail(f"zipfile finds {bad} damaged")
        contents = {name: z.read(name) for name in names}

if set(tree(extracted)) != set(names):
    fail(f"7-Zip extracted {sorted(tree(extracted))}")
for name, path in expected.items():
    with open(path, "rb") as f:
        if f.read() != contents[name]:
            fail(f"{name} differs from the profile's file")
    with open(os.path.join(extracted, name), "rb") as f, open(path, "rb") as g:
        if f.read() != g.read():
            fail(f"7-Zip's {name} differs from the profile's file")

# ASCII on every code page; a name outside ASCII is marked and stored in UTF-8.
index = contents["indexfile.txt"].decode("utf-8").split("\r\n")
want = ["Kestrelle", "Revize: 2", "Verze: ", SEPARATOR,
        # General settings, Emails, Bookmarks, History, Cookies; no cache, no extensions
        "YYNYYNNNYNNNNN", SEPARATOR,
        external_win, SEPARATOR,
        "dir", "gm_unknown", "file", "*UTF-8*Résumé Müller.txt", SEPARATOR, ""]
if index != want:
    fail(f"index {index} is not {want}")
print(f"{os.path.basename(archive)}: {len(names)} entries equal the profile's files")
