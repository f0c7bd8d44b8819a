#!/usr/bin/env python3
"""The commits (fsync) of one copy that replaces an earlier one, as strace sees
them: runs LAUNCHER --unattended on a fresh copy of the demo drive DEMO twice
(the first install makes the files that the second replaces, as the copy
benchmark's rounds do), the second under strace, and prints what each kind of
commit costs there, in the order that the copy first makes it: one line of
groups, then, with --each, one line a commit.

    copy_commits.py [--each] LAUNCHER DEMO WORKDIR

A commit's kind comes from the file it commits and from where the copy is in
its transaction (the journal's renames): the journal's data; the game
directory after the journal is created, renamed or removed; a new file after
its data, and again after its host name record; an old file's name record
before it is moved aside; a directory after the writing, the moving aside,
the placing or the removal. strace's own cost (it stops the copy at each traced
call) is in every figure.
"""
import os
import re
import shutil
import subprocess
import sys

TRACED = "fsync,fdatasync,fsetxattr,renameat2,rename,renameat,unlinkat,unlink"
CALL = re.compile(r"^\d+\s+(\w+)\((\d+)<([^>]*)>(?:,\s*\"([^\"]*)\")?.*<([\d.]+)>\s*$")


def install(launcher, cwd, trace=None):
    command = [launcher, "--no-config", "--unattended", "--drive", "C=C"]
    if trace:
        command = ["strace", "-f", "--seccomp-bpf", "-T", "-y", "-e", "trace=" + TRACED,
                   "-o", trace] + command
    done = subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          text=True)
    if done.returncode != 0:
        sys.exit("copy_commits: the install ended with code %d: %s"
                 % (done.returncode, done.stderr.strip().splitlines()[-1:]))


def commits(trace):
    """(kind, seconds, path) of each fsync in the trace, in order."""
    phase = "writing"   # the journal's name says how far the transaction is
    named = set()       # files whose host name record was just set
    journal_named = False  # the journal was created, renamed or removed since the last commit
    out = []
    for line in open(trace):
        m = CALL.match(line)
        if not m:
            continue
        call, path, arg, seconds = m.group(1), m.group(3), m.group(4) or "", float(m.group(5))
        base = os.path.basename(path)
        if call in ("renameat2", "unlinkat") and arg.startswith("WRJOURN"):
            journal_named = True
            if call == "renameat2" and arg in ("WRJOURNW.$$$", "WRJOURNP.$$$"):
                phase = "placing" if arg == "WRJOURNW.$$$" else "removal"
        elif call == "renameat2" and arg.startswith("WRNEW") and phase == "placing":
                phase = "placing new"  # the old files are aside
        elif call == "fsetxattr":
            named.add(path)
        elif call in ("fsync", "fdatasync"):
            if base.startswith("WRJOURN"):
                kind = "the journal's data"
                journal_named = True  # a new file: its name is committed next
            elif os.path.isdir(path) and journal_named:
                kind = "the game directory after the journal's name changed"
                journal_named = False
            elif os.path.isdir(path):
                kind = {"writing": "a directory after the writing",
                        "placing": "a directory after the moving aside",
                        "placing new": "a directory after the placing",
                        "removal": "a directory after the removal"}[phase]
            elif base.startswith("WRNEW"):
                kind = "a new file's name record" if path in named else "a new file's data"
            else:
                kind = "an old file's name record, before it is moved aside"
            named.discard(path)
            out.append((kind, seconds, path))
    return out


def main():
    args = sys.argv[1:]
    each = args[:1] == ["--each"]
    if each:
        args = args[1:]
    if len(args) != 3:
        sys.exit(__doc__)
    launcher, demo, work = os.path.realpath(args[0]), args[1], args[2]
    drive = os.path.join(work, "demo")
    shutil.rmtree(drive, ignore_errors=True)
    shutil.copytree(demo, drive)
    # The demo's installer never replaces a file: with its mark cleared it is
    # an installer like the patch's, whose payload it holds with its checks.
    layout = open(os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "src",
                               "install_layout.h")).read()
    num = lambda name: int(re.search(r"^#define %s (\d+)" % name, layout, re.M).group(1))
    mark = num("PAYLOAD_OFFSET") - num("CRC_MAGIC_LENGTH") - 4 * num("PAYLOAD_FILES") - num("DEMO_MARK_LENGTH")
    with open(os.path.join(drive, "3DfxWrec.exe"), "r+b") as f:
        f.seek(mark)
        f.write(bytes(num("DEMO_MARK_LENGTH")))
    install(launcher, drive)
    trace = os.path.join(work, "commits.trace")
    install(launcher, drive, trace)
    found = commits(trace)
    if not found:
        sys.exit("copy_commits: strace saw no commit")
    groups = {}
    for kind, seconds, _ in found:
        n, s = groups.get(kind, (0, 0.0))
        groups[kind] = (n + 1, s + seconds)
    total = sum(s for _, s, _ in found)
    print("%d fsyncs, %.1f ms in all: %s" % (
        len(found), total * 1e3,
        "; ".join("%s %d (%.1f ms)" % (kind, n, s * 1e3) for kind, (n, s) in groups.items())))
    if each:
        root = os.path.realpath(drive)
        for kind, seconds, path in found:
            print("%.2f ms  %s  %s" % (seconds * 1e3, kind, os.path.relpath(path, root)))


if __name__ == "__main__":
    main()
