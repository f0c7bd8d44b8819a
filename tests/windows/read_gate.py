#!/usr/bin/env python3
"""read_gate.py FILE GLOB SIGNAL -- COMMAND...

Runs COMMAND and holds each read of FILE in the kernel (a fanotify
permission event) until it has looked: at the first read that finds a match
of GLOB (a file being written), it sends SIGNAL (a number) to the reading
process, then lets the read go on. Exits with COMMAND's exit code, or 99 when
no read ever found GLOB. With READ_GATE_PID set, writes the signalled
process's number into that file. Needs root (CAP_SYS_ADMIN), as fanotify does."""
import ctypes
import glob
import os
import select
import struct
import subprocess
import sys

FAN_CLOEXEC, FAN_CLASS_CONTENT, FAN_MARK_ADD = 0x1, 0x4, 0x1
FAN_ACCESS_PERM, FAN_ALLOW, AT_FDCWD = 0x20000, 0x1, -100
EVENT = struct.Struct("IBBHQii")  # length, version, reserved, metadata length, mask, fd, pid


def main():
    path, pattern, sig = sys.argv[1], sys.argv[2], int(sys.argv[3])
    command = sys.argv[sys.argv.index("--") + 1:]
    libc = ctypes.CDLL(None, use_errno=True)
    libc.fanotify_mark.argtypes = [ctypes.c_int, ctypes.c_uint, ctypes.c_uint64, ctypes.c_int,
                                   ctypes.c_char_p]
    fan = libc.fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, os.O_RDONLY)
    if fan < 0 or libc.fanotify_mark(fan, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD,
                                     path.encode()) != 0:
        sys.exit("read_gate: fanotify: " + os.strerror(ctypes.get_errno()))
    run = subprocess.Popen(command)
    acted = False
    while run.poll() is None:
        if not select.select([fan], [], [], 0.05)[0]:
            continue
        data = os.read(fan, 4096)
        for at in range(0, len(data), EVENT.size):
            _, _, _, _, _, fd, pid = EVENT.unpack_from(data, at)
            if not acted and glob.glob(pattern):
                acted = True
                os.kill(pid, sig)
                if os.environ.get("READ_GATE_PID"):
                    with open(os.environ["READ_GATE_PID"], "w") as f:
                        f.write(str(pid))
            os.write(fan, struct.pack("iI", fd, FAN_ALLOW))
            os.close(fd)
    sys.exit(run.returncode if acted else 99)


main()
