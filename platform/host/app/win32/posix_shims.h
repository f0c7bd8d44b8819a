// The few POSIX calls that the launcher's portable files make and the
// Windows C runtime lacks, given the same meaning (posix_shims.cpp). Included
// before every file of the launcher in the Windows build.
#pragma once
#include <stdlib.h>
#include <sys/stat.h>

// Makes a new folder from a pattern ending in XXXXXX; returns it, or null.
char* mkdtemp(char* pattern);
// The full path of `path` into `out` (PATH_MAX bytes), with / between the
// folders (which Windows takes as \), or null when it does not exist.
char* realpath(const char* path, char* out);
// A second name of a file (a hard link); 0 on success.
int link(const char* from, const char* to);
// The C runtime's stat gives every file inode 0: a file's identity comes
// from file_identity (file_identity.h) instead.
// Windows has no links that stat would follow differently here.
inline int lstat(const char* path, struct stat* st) { return stat(path, st); }
#ifndef S_ISSOCK
#define S_ISSOCK(m) 0
#endif
#ifndef S_ISBLK
#define S_ISBLK(m) 0
#endif
#ifndef PATH_MAX
#define PATH_MAX 4096
#endif
