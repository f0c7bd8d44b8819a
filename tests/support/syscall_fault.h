// Real faults from the kernel: a system call that fails with a chosen error
// for the rest of the calling process's life (a seccomp filter). Call it only
// in a child process made for the test.
#pragma once

// Every later call of system call `nr` (__NR_... of <sys/syscall.h>) fails
// with `error` (an errno value) without doing anything. Returns false when
// the filter cannot be installed.
bool fail_syscall(long nr, int error);
