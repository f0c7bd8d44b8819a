#include "perm_gate.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <string.h>
#include <sys/fanotify.h>
#include <unistd.h>

PermGate::PermGate() {
    fd_ = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
    if (fd_ < 0) error_ = std::string("fanotify_init: ") + strerror(errno);
}

PermGate::~PermGate() { close_gate(); }

void PermGate::close_gate() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

bool PermGate::mark(const std::string& path, uint64_t mask) {
    if (fd_ < 0) return false;
    if (fanotify_mark(fd_, FAN_MARK_ADD, mask, AT_FDCWD, path.c_str()) == 0) return true;
    error_ = "fanotify_mark " + path + ": " + strerror(errno);
    return false;
}

bool PermGate::hold_reads(const std::string& path) { return mark(path, FAN_ACCESS_PERM); }

bool PermGate::hold_dir_opens(const std::string& path) {
    return mark(path, FAN_OPEN_PERM | FAN_ONDIR);
}

bool PermGate::hold_opens_in(const std::string& path) {
    return mark(path, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD);
}

void PermGate::serve(const std::function<bool()>& done,
                     const std::function<void(const std::string&)>& look) {
    while (!done()) {
        pollfd p = {fd_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        alignas(fanotify_event_metadata) char buf[4096];
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0) continue;
        auto* m = reinterpret_cast<fanotify_event_metadata*>(buf);
        for (; FAN_EVENT_OK(m, n); m = FAN_EVENT_NEXT(m, n)) {
            char link[64], path[PATH_MAX];
            snprintf(link, sizeof link, "/proc/self/fd/%d", m->fd);
            ssize_t k = readlink(link, path, sizeof path - 1);
            look(k > 0 ? std::string(path, size_t(k)) : std::string());
            fanotify_response answer = {m->fd, FAN_ALLOW};
            (void)!write(fd_, &answer, sizeof answer);
            close(m->fd);
        }
    }
    close_gate();
}
