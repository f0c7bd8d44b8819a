/*
 * Points descriptor 2 at /dev/null and later restores it from a duplicate; if open or dup fails,
 * standard error stays as it was.
 */
#include "quiet_stderr.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace host {

QuietStderr::QuietStderr() {
    fflush(stderr);
    int null = open("/dev/null", O_WRONLY);
    if (null < 0) return;
    saved_ = dup(2);
    if (saved_ >= 0) dup2(null, 2);
    close(null);
}

QuietStderr::~QuietStderr() {
    if (saved_ < 0) return;
    fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
}

}  // namespace host
