// Real faults from the kernel: a system call that fails with a chosen error
// for the rest of the calling process's life (a seccomp filter). Call it only
// in a child process made for the test.
#pragma once
#include <stddef.h>

#include <functional>

// Every later call of system call `nr` (__NR_... of <sys/syscall.h>) fails
// with `error` (an errno value) without doing anything. Returns false when
// the filter cannot be installed.
bool fail_syscall(long nr, int error);

// Runs `body` in a child process made for it and copies back what it leaves
// in *out, plain data, through a pipe written with writev (so that body may
// make write itself fail). False when the child sent it back short.
bool run_in_child(const std::function<void(void* out)>& body, void* out, size_t size);

template <typename T>
bool run_in_child(const std::function<void(T* out)>& body, T* out) {
    return run_in_child([&](void* p) { body(static_cast<T*>(p)); }, out, sizeof *out);
}
