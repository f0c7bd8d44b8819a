// DOS file services. Names are DOS names: an optional drive letter and colon,
// then backslash-separated components, resolved against the current directory
// when relative.
#pragma once
#include <stdint.h>

// Handles: open for reading, length, close.
int16_t dos_open(const char* name);      // a handle >= 0, or -1
int32_t dos_filelength(int16_t handle);  // the length in bytes, or -1
void dos_close(int16_t handle);

#define DOS_ATTR_READONLY 0x01
#define DOS_ATTR_HIDDEN 0x02
#define DOS_ATTR_SYSTEM 0x04
#define DOS_ATTR_DIRECTORY 0x10
// Neither a file nor a directory: a device, a pipe or a socket. Nothing can
// replace it.
#define DOS_ATTR_DEVICE 0x40

// The attribute word of a name. Returns 0 and fills *attrib on success,
// nonzero when the name does not exist or cannot be reached.
int16_t dos_getattr(const char* name, uint16_t* attrib);

// Buffered streams. Mode "rb" opens an existing file for reading; "wb" creates
// a file or empties an existing one (refused for a read-only file or a
// directory). Returns 0 when the stream cannot be opened.
struct dos_file;
dos_file* dos_fopen(const char* name, const char* mode);
int16_t dos_fseek(dos_file* f, uint32_t offset);                    // from the start; 0 on success
uint16_t dos_fread(void* buf, uint16_t count, dos_file* f);         // bytes actually read
uint16_t dos_fwrite(const void* buf, uint16_t count, dos_file* f);  // bytes actually written
int16_t dos_fclose(dos_file* f);  // 0 when everything buffered reached the file

// What dos_fcreate and dos_rename report when the name they were given is
// already taken, so that the caller can try another name.
#define DOS_NAME_TAKEN 2

// Creates `name` as a new, empty file and opens a write stream on it. It never
// opens, empties or follows anything that is already there (DOS function 5Bh):
// when the name is taken it returns 0 and sets *status to DOS_NAME_TAKEN. Any
// other failure returns 0 with *status = 1; success sets *status = 0.
dos_file* dos_fcreate(const char* name, int16_t* status);

// Writes out what the stream holds and commits the file's data and length to
// the disk (DOS function 68h). 0 on success.
int16_t dos_fcommit(dos_file* f);

// Commits the directory that holds `name` (the renames and removals made in
// it) to the disk. 0 on success.
int16_t dos_commit_dir(const char* name);

// Renames a file, never following a link: 0 on success, DOS_NAME_TAKEN when
// `to` already exists (DOS never replaces a file by a rename), another
// nonzero value on any other failure. Where `to` is already another name of
// the very file that `from` names (a host's rename that was cut off between
// its link and its unlink), the rename is completed: `from` goes, and 0.
int16_t dos_rename(const char* from, const char* to);
// Deletes a file; fails (nonzero) for a read-only file, a directory or a missing name.
int16_t dos_remove(const char* name);

// The free room on drive `drive` (a letter): *clusters free clusters of
// *cluster_bytes bytes each (DOS function 36h). 0 on success.
int16_t dos_disk_free(char drive, uint32_t* clusters, uint32_t* cluster_bytes);

// Gives the new, closed file `to` what the file `from` that it is to replace
// holds beside its data: under DOS its hidden and system attributes (function
// 43h); on a host also its permissions, owner, group, access list and the
// case of its host name. Committed to the disk before it returns. With `to`
// null it only checks that this can be done, before anything is written.
// 0 on success.
int16_t dos_keep_attrs(const char* from, const char* to);

// Keeps other runs of the installer out of directory `name` until
// dos_unlock_dir. Where programs run at once, it waits until the run that
// holds the directory lets it go; under DOS, one program at a time, it has
// nothing to wait for. 0 on success.
int16_t dos_lock_dir(const char* name);
void dos_unlock_dir(void);
