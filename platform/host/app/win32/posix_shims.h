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
// stat, with the file's identity in st_dev (the volume's serial number) and
// st_ino (its file ID folded into the runtime's 16 bits): the C runtime gives
// every file inode 0, which would make any two files of a drive one.
int stat_with_id(const char* path, struct stat* st);
#define stat(path, st) stat_with_id(path, st)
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
