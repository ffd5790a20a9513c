#!/usr/bin/env python3
"""The backup and restore benchmark's measurements; tools/bench-backup builds the programs, starts
the Wine environment and runs this inside it (see there for what is measured and how)."""
import argparse, os, random, shutil, signal, subprocess, sys, time

parser = argparse.ArgumentParser(prog="tools/bench-backup")
parser.add_argument("--size", type=int, default=300, help="profile size in MB")
parser.add_argument("--password", default="", help="encrypt the backup with this password")
parser.add_argument("--runs", type=int, default=1, help="run each step this often and keep the fastest")
parser.add_argument("--cores", type=int, default=0, help="run everything on this many processors only")
parser.add_argument("--driver", action="store_true", help="back up through the benchmark's driver, not the batch mode")
parser.add_argument("--deep-chains", type=int, default=0, metavar="N",
                    help="also restore N entries that lie 250 folder levels deep, each in a chain of its own, "
                         "against N entries of one folder")
args = parser.parse_args(sys.argv[1:])

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
bench = os.path.join(root, "build", "bench")
profile = os.path.join(bench, "profile")
MB = 1 << 20


def win(path):
    return "Z:" + path.replace("/", "\\")


def generate(size_mb):
    """A Thunderbird-like profile, the same bytes for the same size."""
    rng = random.Random(20261216)
    syllables = ["ka", "lo", "mi", "ne", "tor", "va", "sen", "dri", "po", "qua", "rel", "sti", "ban", "ho", "ju",
                 "fe", "gar", "wen", "zu", "ex", "al", "or", "it", "um", "cha", "ple", "mon", "tri", "ves", "du"]
    words = sorted({"".join(rng.choice(syllables) for _ in range(rng.randint(1, 4))) for _ in range(9000)})
    rng.shuffle(words)
    weights = [1.0 / (rank + 1) for rank in range(len(words))]  # Zipf, as in real text
    cumulative = []
    total = 0.0
    for w in weights:
        total += w
        cumulative.append(total)

    def text(nbytes):
        out, got = [], 0
        while got < nbytes:
            line = " ".join(rng.choices(words, cum_weights=cumulative, k=rng.randint(6, 14)))
            out.append(line)
            got += len(line) + 2
        return "\r\n".join(out).encode()

    def mailbox(nbytes):
        parts, got, n = [], 0, 0
        while got < nbytes:
            n += 1
            body = text(rng.randint(800, 12000))
            header = ("From - Mon Mar %2d 10:%02d:%02d 2026\r\nX-Mozilla-Status: 0001\r\nFrom: %s <%s@example.org>\r\n"
                      "To: %s@example.net\r\nSubject: %s\r\nDate: Mon, %d Mar 2026 10:%02d:%02d +0100\r\n"
                      "Message-ID: <%08x.%d@example.org>\r\n\r\n" %
                      (n % 28 + 1, n % 60, n % 59, rng.choice(words).title(), rng.choice(words), rng.choice(words),
                       " ".join(rng.choices(words, k=5)), n % 28 + 1, n % 60, n % 59, rng.getrandbits(32), n))
            parts.append(header.encode() + body + b"\r\n\r\n")
            got += len(parts[-1])
        return b"".join(parts)

    def write(relative, data):
        path = os.path.join(profile, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    shutil.rmtree(profile, ignore_errors=True)
    budget = size_mb * MB
    text_budget, small_budget, binary_budget = budget * 72 // 100, budget * 10 // 100, budget * 18 // 100
    boxes = ["Mail/Local Folders/Inbox", "Mail/Local Folders/Sent", "Mail/Local Folders/Archives",
             "Mail/Local Folders/Trash", "Mail/Local Folders/Lists.sbd/announce", "Mail/Local Folders/Lists.sbd/dev",
             "ImapMail/imap.example.org/INBOX", "ImapMail/imap.example.org/Sent", "ImapMail/imap.example.org/Drafts",
             "ImapMail/imap.example.org/Junk"]
    shares = [30, 18, 12, 10, 8, 7, 5, 4, 3, 3]
    for name, share in zip(boxes, shares):
        write(name, mailbox(text_budget * share // 100))
        write(name + ".msf", text(rng.randint(2000, 40000)))
    count, got = 0, 0
    while got < small_budget:
        count += 1
        n = rng.randint(200, 2 * small_budget // 3000)
        if count % 2:
            write("extensions/addon%03d/content/file%04d.js" % (count % 120, count), text(n))
        else:
            write("cache2/entries/%016X" % rng.getrandbits(64), rng.randbytes(n))
        got += n
    for i in range(8):
        write("storage/default/blob%d.bin" % i, rng.randbytes(binary_budget // 8))
    for name in ["places.sqlite", "cert8.db", "key3.db", "abook.mab"]:
        write(name, text(rng.randint(20000, 200000)))
    # The two mail accounts, so that a backup of the profile takes their folders.
    write("prefs.js", b'user_pref("mail.identity.id1.fullName", "Bench");\n'
                      b'user_pref("mail.server.server1.directory-rel", "[ProfD]Mail/Local Folders");\n'
                      b'user_pref("mail.server.server1.type", "none");\n'
                      b'user_pref("mail.server.server2.directory-rel", "[ProfD]ImapMail/imap.example.org");\n'
                      b'user_pref("mail.server.server2.type", "imap");\n')


def tree_size(path):
    files = size = 0
    for base, _, names in os.walk(path):
        for n in names:
            files += 1
            size += os.path.getsize(os.path.join(base, n))
    return files, size


def run(command, cwd=None, before=None):
    """The fastest of --runs: elapsed seconds, peak resident memory in MB (the highest of the runs)
    and standard output of a command; before() runs ahead of each run, untimed."""
    best = None
    for _ in range(args.runs):
        if before:
            before()
        subprocess.run(["sync"])
        result = run_once(command, cwd)
        if best is None or result[0] < best[0]:
            best = (result[0], max(result[1], best[1]) if best else result[1], result[2])
        else:
            best = (best[0], max(result[1], best[1]), best[2])
    return best


def run_once(command, cwd):
    # GNU time measures the command itself: this script's own memory would count in a child's
    # peak, forked or spawned.
    output_path = os.path.join(bench, "output.txt")
    time_path = os.path.join(bench, "time.txt")
    command = ["/usr/bin/time", "-f", "%M", "-o", time_path] + command
    if args.cores:
        command = ["taskset", "-c", "0-%d" % (args.cores - 1)] + command
    start = time.monotonic()
    with open(output_path, "wb") as output_file:
        code = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=output_file).returncode
    elapsed = time.monotonic() - start
    output = open(output_path, errors="replace").read()
    if code != 0:
        sys.exit("bench-backup: %s failed with %d\n%s" % (" ".join(command), code, output))
    peak_kb = int(open(time_path).read().split()[-1])
    return elapsed, peak_kb / 1024.0, output.strip()


stamp = os.path.join(bench, "profile.stamp")
wanted = "size=%d generator=3" % args.size
if not os.path.exists(stamp) or open(stamp).read() != wanted:
    print("generating a profile of %d MB in %s" % (args.size, profile), flush=True)
    generate(args.size)
    with open(stamp, "w") as f:
        f.write(wanted)
files, size = tree_size(profile)
print("profile: %d files, %.1f MB, %d processors%s" % (files, size / MB, args.cores or os.cpu_count(),
                                                      ", fastest of %d runs" % args.runs if args.runs > 1 else ""))

programs = os.path.join(root, "build", "x64", "bench")
driver = os.path.join(programs, "kestrelle_bench.exe")
shutil.copy(os.path.join(root, "profile-tool", "Backup.ini"), os.path.join(programs, "Backup.ini"))
archive = os.path.join(bench, "kestrelle.kst")
zipped = os.path.join(bench, "zip9.zip")
restored = os.path.join(bench, "restored")
unzipped = os.path.join(bench, "unzipped")
copied = os.path.join(bench, "copied")


def remove(*paths):
    for path in paths:
        if os.path.isdir(path):
            shutil.rmtree(path)
        elif os.path.exists(path):
            os.remove(path)


def batch_backup(password, archive):
    """Kestrelle.exe with a batch file, for the profile listed as a Thunderbird profile of the
    prefix; the list is taken away again afterwards."""
    appdata_win = subprocess.run(["wine", "cmd", "/c", "echo", "%APPDATA%"], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.strip()
    appdata = subprocess.run(["winepath", "-u", appdata_win], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             text=True).stdout.strip()
    thunderbird = os.path.join(appdata, "Thunderbird")
    if os.path.exists(thunderbird):
        sys.exit("bench-backup: %s exists already; the benchmark lists its profile only in a prefix without one"
                 % thunderbird)
    program = os.path.join(bench, "program")
    remove(program)
    os.makedirs(program)
    # The shipped settings, whose compression level is the default one.
    for name in ["Kestrelle.exe", "Default.lng", "profilefiles.txt", "Backup.ini"]:
        shutil.copy(os.path.join(root, "build", "x64", "bin", name), program)
    with open(os.path.join(program, "bench.ini"), "w", newline="\r\n") as f:
        f.write("[General]\naction=backup\napplication=thunderbird\nprofile=bench\noutput=%s\npassword=%s\n" %
                (win(archive), password))
    log = os.path.join(appdata, "Kestrelle", "error.log")
    log_before = open(log, "rb").read() if os.path.exists(log) else b""
    try:
        os.makedirs(thunderbird)
        with open(os.path.join(thunderbird, "profiles.ini"), "w", newline="\r\n") as f:
            f.write("[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=bench\nIsRelative=0\nPath=%s\n" %
                    win(profile))
        result = run(["wine", "./Kestrelle.exe", "bench.ini"], cwd=program, before=lambda: remove(archive))
    finally:
        shutil.rmtree(thunderbird, ignore_errors=True)
    logged = open(log, "rb").read() if os.path.exists(log) else b""
    if logged != log_before:
        sys.exit("bench-backup: the batch backup logged %r" % logged[len(log_before):])
    return result


def idle_window():
    """The peak working set in MB of Kestrelle's window once it has settled: started with no batch
    file, measured when its resident size has not grown for two seconds (at most 60 s), then ended."""
    program = os.path.join(bench, "program")
    remove(program)
    os.makedirs(program)
    for name in ["Kestrelle.exe", "Default.lng", "profilefiles.txt", "Backup.ini"]:
        shutil.copy(os.path.join(root, "build", "x64", "bin", name), program)
    command = ["wine", "./Kestrelle.exe"]
    if args.cores:
        command = ["taskset", "-c", "0-%d" % (args.cores - 1)] + command
    # The window is ended by its process id; the prefix's other programs are left alone.
    process = subprocess.Popen(command, cwd=program, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)

    def status(field):
        try:
            for line in open("/proc/%d/status" % process.pid):
                if line.startswith(field + ":"):
                    return int(line.split()[1])
        except OSError:
            pass
        return 0

    try:
        last, steady, start = -1, time.monotonic(), time.monotonic()
        while time.monotonic() - start < 60 and process.poll() is None:
            now = status("VmHWM")
            if now != last:
                last, steady = now, time.monotonic()
            elif now > 0 and time.monotonic() - steady >= 2:
                break
            time.sleep(0.2)
        return status("VmHWM") / 1024.0
    finally:
        process.send_signal(signal.SIGKILL)
        process.wait()


results = []


def backup(name, password, archive):
    if args.driver:
        command = ["wine", driver, "backup", win(profile), win(archive)] + ([password] if password else [])
        results.append((name + " (archive layer, Wine)",) + run(command, before=lambda: remove(archive)))
    else:
        results.append((name + " (Kestrelle.exe batch, Wine)",) + batch_backup(password, archive))


def restore(name, password, archive):
    command = ["wine", driver, "restore", win(archive), win(restored)] + ([password] if password else [])
    results.append((name + " (archive layer, Wine)",) + run(command, before=lambda: remove(restored)))


# With a password, the same steps without one too, for the ratios of the two on the same machine.
plain_archive = os.path.join(bench, "kestrelle-plain.kst") if args.password else archive
backup("backup", args.password, archive)
if args.password:
    backup("backup without a password", "", plain_archive)
results.append(("zip -r -q -9 (native)",) + run(["zip", "-r", "-q", "-9", zipped, "."], cwd=profile,
                                                 before=lambda: remove(zipped)))
cores = args.cores or os.cpu_count()
piped = os.path.join(bench, "pigz.tar.gz")
results.append(("tar | pigz -9 -p %d (native)" % cores,) +
               run(["bash", "-c", "set -o pipefail; tar -cf - . | pigz -9 -p %d >'%s'" % (cores, piped)], cwd=profile,
                   before=lambda: remove(piped)))


def restored_is_profile():
    # The restore writes the index file of a batch backup too, which the profile does not hold.
    index = os.path.join(restored, "indexfile.txt")
    if not args.driver and os.path.exists(index):
        os.remove(index)
    return subprocess.run(["diff", "-r", "-q", profile, restored], stdout=subprocess.PIPE).returncode == 0


plain_same = True
if args.password:
    restore("restore without a password", "", plain_archive)
    plain_same = restored_is_profile()
restore("restore", args.password, archive)
# Info-ZIP's unzip reads no AES entries.
results.append(("unzip -q (native)",) + run(["unzip", "-q", plain_archive, "-d", unzipped],
                                             before=lambda: remove(unzipped)))
results.append(("Win32 copy of the restored tree (Wine)",) +
               run(["wine", os.path.join(programs, "win32copy.exe"), win(restored), win(copied)],
                   before=lambda: remove(copied)))
same = restored_is_profile() and plain_same
if args.deep_chains:
    # Each level of a deep entry is a folder to make: the restore's work should grow with the levels
    # the archive holds, not with their square.
    import zipfile
    deep = os.path.join(bench, "deep-chains.zip")
    flat = os.path.join(bench, "one-folder.zip")
    with zipfile.ZipFile(deep, "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(args.deep_chains):
            z.writestr("c%05d/" % i + "a/" * 249 + "f.txt", "entry %d" % i)
    with zipfile.ZipFile(flat, "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(args.deep_chains):
            z.writestr("flat/f%05d.txt" % i, "entry %d" % i)
    restore("restore of %d entries 250 levels deep" % args.deep_chains, "", deep)
    restore("restore of %d entries in one folder" % args.deep_chains, "", flat)
# Another reader's view of the archive: every entry inflated and its CRC checked.
import zipfile
with zipfile.ZipFile(plain_archive) as z:
    verified = "yes" if z.testzip() is None else "NO"
if args.password:
    # 7-Zip reads AES entries: every one decrypted, authenticated and inflated.
    tested = subprocess.run(["7z", "t", "-p" + args.password, archive], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL).returncode == 0
idle = min(idle_window() for _ in range(args.runs))
results.append(("Kestrelle's idle window (Wine)", 0.0, idle, ""))

print()
print("%-40s %9s %11s %12s  %s" % ("", "seconds", "peak MB", "archive MB", "program's own report"))
for name, seconds, peak, output in results:
    size_text = ""
    if name.startswith("backup without"):
        size_text = "%.1f" % (os.path.getsize(plain_archive) / MB)
    elif name.startswith("backup"):
        size_text = "%.1f" % (os.path.getsize(archive) / MB)
    elif name.startswith("zip"):
        size_text = "%.1f" % (os.path.getsize(zipped) / MB)
    elif name.startswith("tar"):
        size_text = "%.1f" % (os.path.getsize(piped) / MB)
    print("%-40s %9s %11.1f %12s  %s" % (name, "%.2f" % seconds if seconds else "", peak, size_text, output))
t = {name.split(" (")[0]: seconds for name, seconds, _, _ in results}
peaks = {name.split(" (")[0]: peak for name, _, peak, _ in results}
plain_backup = t.get("backup without a password", t["backup"])
plain_restore = t.get("restore without a password", t["restore"])
pigz = t["tar | pigz -9 -p %d" % cores]
print()
print("backup without a password against tar | pigz -9 -p %d: %.2fx (the goal is at most 1.5)" % (cores, plain_backup / pigz))
print("backup without a password against zip -9: %.2fx faster" % (t["zip -r -q -9"] / plain_backup))
print("archive size against zip -9: %.3f (the goal is at most 1.01)" %
      (os.path.getsize(plain_archive) / os.path.getsize(zipped)))
if args.password:
    print("backup with a password against the one without: %.2fx (the goal is at most 1.2)" % (t["backup"] / plain_backup))
    print("restore with a password against the one without: %.2fx (the goal is at most 1.5)" %
          (t["restore"] / plain_restore))
print("restore without a password against the Win32 copy: %.2fx (the goal is at most 1.5)" %
      (plain_restore / t["Win32 copy of the restored tree"]))
print("restore without a password against native unzip: %.2fx" % (plain_restore / t["unzip -q"]))
print("backup's peak working set above the idle window: %+.1f MB (the goal is at most 16)" %
      (max(p for n, p in peaks.items() if n.startswith("backup")) - peaks["Kestrelle's idle window"]))
print("Python's zipfile finds every entry's CRC right: %s" % verified)
if args.password:
    print("7-Zip reads the encrypted archive with its password: %s" % ("yes" if tested else "NO"))
if args.deep_chains:
    print("restore of %d entries 250 levels deep (%d folders) against as many in one folder: %.1fx" %
          (args.deep_chains, args.deep_chains * 250, t["restore of %d entries 250 levels deep" % args.deep_chains] /
           t["restore of %d entries in one folder" % args.deep_chains]))
print("restored tree equals the profile: %s" % ("yes" if same else "NO"))
if not same or verified == "NO" or (args.password and not tested):
    sys.exit(1)
