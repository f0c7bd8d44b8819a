// INSTALL: the search for the game directory and the copy of the payload into
// it. The payload table is in install_layout.cpp; the CRC-32 that checks each
// file is a platform service (crc32.h).
#include "install.h"

#include <stdio.h>
#include <string.h>

#include "crc32.h"
#include "files.h"
#include "keyboard.h"
#include "ega.h"

const char default_paths[8][32] = {
    "games\\wreck",
    "quorvnta\\wreck",
    "wreck",
    "wrecko~1",
    "games\\wrecko~1",
    "quorva~1\\wreck",
    "progra~1\\quorva~1\\wreck",
    "progra~1\\quorva~1\\wrecko~1",
};

int16_t is_program_installed_here(char drive, const char* path) {
    static const char directories[4][24] = {
        "DATA",
        "DATA\\PIXELMAP",
        "DATA\\RACES",
        "DATA\\64X48X8\\FONTS",
    };
    char filename[128];
    uint16_t attrib;
    for (uint16_t loop = 0; loop < 4; loop++) {
        int n = snprintf(filename, sizeof filename, "%c:\\%s\\%s", drive, path, directories[loop]);
        // A cut-off name would probe some other directory.
        if (n < 0 || n >= (int)sizeof filename) return 0;
        if (dos_getattr(filename, &attrib) != 0) return 0;
        if (!(attrib & DOS_ATTR_DIRECTORY)) return 0;
    }
    return 1;
}

int16_t search_for_program(char* drive, char* path) {
    *drive = 'C';
    while (*drive < 'F') {
        for (uint16_t loop = 0; loop < 8; loop++) {
            strcpy(path, default_paths[loop]);
            if (is_program_installed_here(*drive, path)) return 1;
        }
        (*drive)++;
    }
    return 0;
}

// One installation is one transaction on the game directory. Every target is
// checked first. The ten new files are then written under the installer's
// own names beside their targets (WRNEWnnn.$$$), checked, committed and
// measured. Only then is each old file moved aside (WROLDnnn.$$$) and each
// new file given its name; the asides are removed once every new file has
// its name and the directories are committed. A failure or Esc at any step
// puts everything back as it was.
//
// A journal in the game directory lists each target with its two own names,
// and its own name tells the phase: WRJOURNW.$$$ while the new files are
// written, WRJOURNP.$$$ while they are placed, WRJOURNU.$$$ while a placing
// that failed is undone, WRJOURNR.$$$ while the asides are removed. A run
// that finds one when its copy starts settles it first: a run that stopped
// while writing is undone, since its new files may be incomplete, and so is
// one that stopped while undoing; one that stopped while placing or removing
// is completed, since every new file was then whole and committed. Creating
// the journal exclusively keeps a second run out where the platform has no
// lock of its own.
#define NEW_PREFIX "WRNEW"
#define OLD_PREFIX "WROLD"
#define OWN_NAMES 1000  // three digits: WRNEW000.$$$ to WRNEW999.$$$
#define NO_ASIDE 0xFFFF
#define NAME_ROOM 260  // a target's full name and the 3 more characters of an own name
#define JOURNAL_HEAD "WRJ1\r\n"
#define JOURNAL_END "END\r\n"

struct journal_entry {
    char name[34];    // the target, relative to the game directory
    uint16_t new_no;  // the number of its new file's name
    uint16_t old_no;  // the number of its aside name; NO_ASIDE when there was no old file
};

static journal_entry entries[PAYLOAD_FILES];
static uint16_t entry_count;
// A journal line is at most 33 + 1 + 3 + 1 + 3 + 2 characters; room to read past the end.
static char journal_text[PAYLOAD_FILES * 44 + 16 + 8];

// The copy in progress, for install_interrupted: its own copy of the path,
// since a stop unwinds the frames that hold the caller's.
static char active_drive;
static char active_path[128];

// The length of the directory part of `name`, up to its last backslash.
static size_t directory_length(const char* name) {
    size_t dir = 0;
    for (size_t i = 0; name[i]; i++)
        if (name[i] == '\\') dir = i + 1;
    return dir;
}

// `out` = the directory part of `rel`, then `prefix`, the three digits of `n` and ".$$$".
static void own_name(char* out, const char* rel, const char* prefix, uint16_t n) {
    size_t dir = directory_length(rel);
    memcpy(out, rel, dir);
    out += dir;
    while (*prefix) *out++ = *prefix++;
    *out++ = (char)('0' + n / 100);
    *out++ = (char)('0' + n / 10 % 10);
    *out++ = (char)('0' + n % 10);
    strcpy(out, ".$$$");
}

// `out` = the full name of `rel` in the game directory; 0 when it does not fit.
static int16_t full_name(char* out, char drive, const char* path, const char* rel) {
    int n = snprintf(out, NAME_ROOM, "%c:\\%s\\%s", drive, path, rel);
    // A cut-off name would reach some other file.
    return n >= 0 && n < NAME_ROOM;
}

static int16_t journal_name(char* out, char drive, const char* path, char phase) {
    char rel[] = "WRJOURN?.$$$";
    rel[7] = phase;
    return full_name(out, drive, path, rel);
}

#define TARGET 0
#define NEW_FILE 1
#define ASIDE 2

// The full name of entry `i`'s target, new file or aside; 0 when it does not fit.
static int16_t entry_name(char* out, char drive, const char* path, uint16_t i, int16_t which) {
    char rel[48];
    const journal_entry* e = &entries[i];
    if (which == TARGET)
        strcpy(rel, e->name);
    else if (which == NEW_FILE)
        own_name(rel, e->name, NEW_PREFIX, e->new_no);
    else
        own_name(rel, e->name, OLD_PREFIX, e->old_no);
    return full_name(out, drive, path, rel);
}

static int16_t exists(const char* name) {
    uint16_t attrib;
    return dos_getattr(name, &attrib) == 0;
}

// Commits every directory that the entries lie in, the game directory first.
// 0 when all were committed.
static int16_t commit_dirs(char drive, const char* path) {
    char name[NAME_ROOM];
    int16_t failed = 0;
    journal_name(name, drive, path, 'W');
    failed |= dos_commit_dir(name) != 0;
    for (uint16_t i = 0; i < entry_count; i++) {
        size_t dir = directory_length(entries[i].name);
        uint16_t k = 0;
        while (k < i && !(directory_length(entries[k].name) == dir &&
                          memcmp(entries[k].name, entries[i].name, dir) == 0))
            k++;
        if (dir == 0 || k < i) continue;  // the game directory, or one already committed
        if (!entry_name(name, drive, path, i, TARGET)) return 1;
        failed |= dos_commit_dir(name) != 0;
    }
    return failed;
}

// Puts the directory back as it was before the run that `entries` lists. In
// phase W only new files exist. In phase U each target still holds its old
// file, or has it aside, or holds its new file: placed when its own name has
// gone. An old file that cannot be put back keeps its new file beside it, so
// that the next run can still finish the undo. 0 when every step succeeded.
static int16_t undo(char drive, const char* path, char phase) {
    char target[NAME_ROOM], fresh[NAME_ROOM], aside[NAME_ROOM];
    int16_t failed = 0;
    for (uint16_t i = 0; i < entry_count; i++) {
        if (!entry_name(target, drive, path, i, TARGET) ||
            !entry_name(fresh, drive, path, i, NEW_FILE) ||
            !entry_name(aside, drive, path, i, ASIDE))
            return 1;
        int16_t kept = 0;
        const int16_t placed = phase != 'W' && !exists(fresh) && exists(target);
        if (phase != 'W' && entries[i].old_no != NO_ASIDE) {
            if (exists(aside)) {
                if (placed) kept |= dos_remove(target) != 0;
                kept |= dos_rename(aside, target) != 0;
            }
        } else if (placed) {
            kept |= dos_remove(target) != 0;
        }
        if (!kept && exists(fresh)) kept |= dos_remove(fresh) != 0;
        failed |= kept;
    }
    return failed;
}

// Gives every new file that has not got it yet its target's name, the old
// file moved aside first. 0 when every new file has its name.
static int16_t place(char drive, const char* path) {
    char target[NAME_ROOM], fresh[NAME_ROOM], aside[NAME_ROOM];
    for (uint16_t i = 0; i < entry_count; i++) {
        if (!entry_name(target, drive, path, i, TARGET) ||
            !entry_name(fresh, drive, path, i, NEW_FILE) ||
            !entry_name(aside, drive, path, i, ASIDE))
            return 1;
        if (!exists(fresh)) continue;  // placed already
        if (entries[i].old_no != NO_ASIDE && exists(target) &&
            (exists(aside) || dos_rename(target, aside) != 0))
            return 1;
        if (dos_rename(fresh, target) != 0) return 1;
    }
    return 0;
}

// Removes the journal of `phase` and commits that. 0 on success.
static int16_t drop_journal(char drive, const char* path, char phase) {
    char name[NAME_ROOM];
    if (!journal_name(name, drive, path, phase) || dos_remove(name) != 0) return 1;
    return dos_commit_dir(name) != 0;
}

// Moves the journal on from one phase to the next, committed. 0 on success,
// else the result code.
static int16_t next_phase(char drive, const char* path, char from, char to) {
    char a[NAME_ROOM], b[NAME_ROOM];
    if (!journal_name(a, drive, path, from) || !journal_name(b, drive, path, to) ||
        dos_rename(a, b) != 0)
        return RESULT_CREATE_ERROR;
    return dos_commit_dir(b) != 0 ? RESULT_UNPACK_ERROR : 0;
}

// The end of a run whose new files all have their names and are committed:
// the asides go, then the journal of `phase`. 0 when nothing is left over.
static int16_t finish(char drive, const char* path, char phase) {
    char aside[NAME_ROOM];
    int16_t failed = 0;
    for (uint16_t i = 0; i < entry_count; i++) {
        if (entries[i].old_no == NO_ASIDE) continue;
        if (!entry_name(aside, drive, path, i, ASIDE)) return 1;
        if (exists(aside)) failed |= dos_remove(aside) != 0;
    }
    // A journal whose asides could not all go stays for the next run.
    if (failed || commit_dirs(drive, path) != 0) return 1;
    return drop_journal(drive, path, phase);
}

// Writes the journal of `entries` as WRJOURNW.$$$, created exclusively and
// committed with its directory. 0 on success, else the result code; nothing
// is left on failure.
static int16_t write_journal(char drive, const char* path) {
    char name[NAME_ROOM];
    int16_t status;
    uint16_t n = (uint16_t)snprintf(journal_text, sizeof journal_text, JOURNAL_HEAD);
    for (uint16_t i = 0; i < entry_count; i++) {
        const journal_entry* e = &entries[i];
        if (e->old_no == NO_ASIDE)
            n += (uint16_t)snprintf(journal_text + n, sizeof journal_text - n, "%s %03u -\r\n",
                                    e->name, e->new_no);
        else
            n += (uint16_t)snprintf(journal_text + n, sizeof journal_text - n, "%s %03u %03u\r\n",
                                    e->name, e->new_no, e->old_no);
    }
    n += (uint16_t)snprintf(journal_text + n, sizeof journal_text - n, JOURNAL_END);
    if (!journal_name(name, drive, path, 'W')) return RESULT_CREATE_ERROR;
    dos_file* f = dos_fcreate(name, &status);
    if (!f) return RESULT_CREATE_ERROR;
    int16_t failed = dos_fwrite(journal_text, n, f) != n || dos_fcommit(f) != 0;
    failed |= dos_fclose(f) != 0;
    if (!failed) failed = dos_commit_dir(name) != 0;
    if (!failed) return 0;
    dos_remove(name);
    return RESULT_UNPACK_ERROR;
}

// Reads a number of one to three digits at `p` into *n; the character after
// it, or 0 when there is none.
static const char* number(const char* p, uint16_t* n) {
    uint16_t k = 0;
    *n = 0;
    while (k < 3 && p[k] >= '0' && p[k] <= '9') *n = (uint16_t)(*n * 10 + (p[k++] - '0'));
    return k ? p + k : 0;
}

// Whether `name` stays inside the game directory: relative, no drive, no
// "." or ".." component. Anything else in a journal is not the installer's.
static int16_t plain_name(const char* name) {
    if (!*name || *name == '\\' || strchr(name, ':')) return 0;
    for (const char* p = name; *p; p++)
        if (*p == '.' && (p == name || p[-1] == '\\') && (p[1] == '.' || p[1] == '\\' || !p[1]))
            return 0;
    return 1;
}

// Reads the journal `name` into `entries`. 0 when it is whole.
static int16_t read_journal(const char* name) {
    dos_file* f = dos_fopen(name, "rb");
    if (!f) return 1;
    memset(journal_text, 0, sizeof journal_text);
    dos_fread(journal_text, sizeof journal_text - 8, f);
    dos_fclose(f);
    const char* p = journal_text;
    entry_count = 0;
    if (memcmp(p, JOURNAL_HEAD, 6) != 0) return 1;
    for (p += 6; memcmp(p, JOURNAL_END, 5) != 0;) {
        if (entry_count == PAYLOAD_FILES) return 1;
        journal_entry* e = &entries[entry_count++];
        uint16_t k = 0;
        while (*p && *p != ' ' && k < sizeof e->name - 1) e->name[k++] = *p++;
        e->name[k] = 0;
        if (*p != ' ' || !plain_name(e->name) || !(p = number(p + 1, &e->new_no)) || *p != ' ')
            return 1;
        p++;
        if (*p == '-') {
            e->old_no = NO_ASIDE;
            p++;
        } else if (!(p = number(p, &e->old_no))) {
            return 1;
        }
        if (p[0] != '\r' || p[1] != '\n') return 1;
        p += 2;
    }
    return 0;
}

// Finishes or undoes what a run left that a journal in the game directory
// tells of. 0 when the directory holds no journal afterwards.
static int16_t settle(char drive, const char* path) {
    char name[NAME_ROOM];
    static const char phases[] = "WUPR";
    for (uint16_t k = 0; k < 4; k++) {
        const char phase = phases[k];
        if (!journal_name(name, drive, path, phase)) return 1;
        if (!exists(name)) continue;
        if (read_journal(name) != 0) {
            // A journal cut short was being written: the run had made nothing else yet.
            if (phase != 'W') return 1;
            entry_count = 0;
        }
        if (phase == 'W' || phase == 'U') {
            if (undo(drive, path, phase) != 0 || commit_dirs(drive, path) != 0 ||
                drop_journal(drive, path, phase) != 0)
                return 1;
        } else if (place(drive, path) != 0 || finish(drive, path, phase) != 0) {
            return 1;
        }
    }
    return 0;
}

void install_interrupted(void) {
    if (!active_drive) return;
    const char drive = active_drive;
    active_drive = 0;
    settle(drive, active_path);
    dos_unlock_dir();
}

// The length of the closed file `name` as the file system reports it, or -1.
static int32_t length_on_disk(const char* name) {
    int16_t h = dos_open(name);
    if (h < 0) return -1;
    int32_t length = dos_filelength(h);
    dos_close(h);
    return length;
}

// The first number from *next on whose own name with `prefix` beside entry
// `i`'s target is free, *next passing it; 0 when none is.
static int16_t free_number(char drive, const char* path, uint16_t i, const char* prefix,
                           uint16_t* next, uint16_t* n) {
    char rel[48], name[NAME_ROOM];
    for (; *next < OWN_NAMES; ++*next) {
        own_name(rel, entries[i].name, prefix, *next);
        if (!full_name(name, drive, path, rel)) return 0;
        if (!exists(name)) {
            *n = (*next)++;
            return 1;
        }
    }
    return 0;
}

// Checks every target and gives each its own names: 0 when each can be
// created, or replaced where it exists, and its directory is there.
static int16_t check_targets(char drive, const char* path) {
    char name[NAME_ROOM];
    uint16_t attrib;
    uint16_t next_new = 0, next_old = 0;
    entry_count = PAYLOAD_FILES;
    for (uint16_t i = 0; i < PAYLOAD_FILES; i++) {
        journal_entry* e = &entries[i];
        strcpy(e->name, files[i].name);
        if (!entry_name(name, drive, path, i, TARGET)) return 1;
        e->old_no = NO_ASIDE;
        if (dos_getattr(name, &attrib) == 0) {
            // A read-only file, a directory or a device of that name stays as it is.
            if (attrib & (DOS_ATTR_READONLY | DOS_ATTR_DIRECTORY | DOS_ATTR_DEVICE)) return 1;
            if (!free_number(drive, path, i, OLD_PREFIX, &next_old, &e->old_no)) return 1;
        } else {
            // The installer creates no directories.
            size_t dir = directory_length(e->name);
            if (dir) {
                name[strlen(name) - strlen(e->name) + dir - 1] = 0;
                if (dos_getattr(name, &attrib) != 0 || !(attrib & DOS_ATTR_DIRECTORY)) return 1;
            }
        }
        if (!free_number(drive, path, i, NEW_PREFIX, &next_new, &e->new_no)) return 1;
    }
    return 0;
}

// Ends a run that did not install: closes the file being written, undoes
// what the run changed and removes the journal of `phase`. Returns `result`.
static int16_t abandon(dos_file* outfile, char drive, const char* path, char phase,
                       int16_t result) {
    if (outfile) dos_fclose(outfile);
    // Once placing has begun, the journal must say that an undo is under way
    // before anything is undone; a journal that cannot say it is left for the
    // next run to complete. So is whatever cannot be undone now.
    if (phase == 'P' || phase == 'R') {
        if (next_phase(drive, path, phase, 'U') != 0) return result;
        phase = 'U';
    }
    if (undo(drive, path, phase) == 0 && commit_dirs(drive, path) == 0)
        drop_journal(drive, path, phase);
    return result;
}

// A 32-bit value stored least significant byte first.
static uint32_t get32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// The copy into the locked game directory, from `infile` at the first payload
// byte; `check` is the check table when there is one.
static int16_t transact(char drive, const char* path, dos_file* infile, const uint8_t* check) {
    dos_file* outfile;
    char install_path[NAME_ROOM];
    char buffer[8192];
    uint16_t bytes;
    uint32_t loop;
    uint32_t loop2;
    uint32_t total_done;
    uint16_t graph_inc;
    char dummy;
    uint32_t crc;

    graph_inc = 6981;
    total_done = 0;
    dummy = 0;

    if (settle(drive, path) != 0 || check_targets(drive, path) != 0) return RESULT_CREATE_ERROR;
    int16_t journal = write_journal(drive, path);
    if (journal) return journal;

    while (kb_hit()) kb_read();

    for (loop = 0; loop < PAYLOAD_FILES; loop++) {
        int16_t status;
        entry_name(install_path, drive, path, (uint16_t)loop, NEW_FILE);
        outfile = dos_fcreate(install_path, &status);
        if (!outfile) return abandon(0, drive, path, 'W', RESULT_CREATE_ERROR);

        loop2 = files[loop].size;
        bytes = sizeof buffer;
        crc = 0;
        while (loop2 != 0) {
            if (bytes > loop2) bytes = (uint16_t)loop2;
            loop2 -= bytes;
            if (dos_fread(buffer, bytes, infile) != bytes ||
                dos_fwrite(buffer, bytes, outfile) != bytes)
                return abandon(outfile, drive, path, 'W', RESULT_UNPACK_ERROR);
            crc = crc32_update(crc, buffer, bytes);
            total_done += bytes;

            setcolour(12);
            squarefill(200, 300, (int16_t)(200 + total_done / graph_inc), 304);

            if (kb_hit()) dummy = (char)kb_read();
            if (dummy == 27) return abandon(outfile, drive, path, 'W', RESULT_USER_ABORT);
        }
        // Bytes that differ from those packed are not installed.
        if (check && crc != get32(check + CRC_MAGIC_LENGTH + 4 * loop))
            return abandon(outfile, drive, path, 'W', RESULT_UNPACK_ERROR);
        // Committed, closed, and as long as the file system now says it is.
        if (dos_fcommit(outfile) != 0)
            return abandon(outfile, drive, path, 'W', RESULT_UNPACK_ERROR);
        if (dos_fclose(outfile) != 0 || length_on_disk(install_path) != (int32_t)files[loop].size)
            return abandon(0, drive, path, 'W', RESULT_UNPACK_ERROR);
    }

    // Every new file is whole and committed under its own name: from here on
    // a stopped run is completed by the next one.
    if (commit_dirs(drive, path) != 0) return abandon(0, drive, path, 'W', RESULT_UNPACK_ERROR);
    int16_t step = next_phase(drive, path, 'W', 'P');
    // A rename whose commit failed has given the journal the next phase's name.
    if (step) return abandon(0, drive, path, step == RESULT_CREATE_ERROR ? 'W' : 'P', step);
    if (place(drive, path) != 0) return abandon(0, drive, path, 'P', RESULT_CREATE_ERROR);
    if (commit_dirs(drive, path) != 0) return abandon(0, drive, path, 'P', RESULT_UNPACK_ERROR);
    step = next_phase(drive, path, 'P', 'R');
    if (step) return abandon(0, drive, path, step == RESULT_CREATE_ERROR ? 'P' : 'R', step);
    // Installed: an aside that cannot be removed now is left to the next run.
    finish(drive, path, 'R');
    return RESULT_OK;
}

int16_t install_software(char drive, const char* path) {
    dos_file* infile;
    char game_dir[NAME_ROOM];
    uint8_t check[CRC_TABLE_LENGTH];
    int16_t result;

    setcolour(0);
    text(280, 308, "% Complete");
    squarefill(200, 300, 440, 304);

    infile = dos_fopen(INSTALLER_NAME, "rb");
    if (!infile) return RESULT_NO_INSTALLER;
    // The check table ends where the payload starts: reading it leaves the
    // file at the first payload byte. Without the magic word, nothing is checked.
    if (dos_fseek(infile, CRC_TABLE_OFFSET) != 0 ||
        dos_fread(check, CRC_TABLE_LENGTH, infile) != CRC_TABLE_LENGTH) {
        dos_fclose(infile);
        return RESULT_UNPACK_ERROR;
    }

    // Another run in the same directory finishes first.
    int n = snprintf(game_dir, sizeof game_dir, "%c:\\%s", drive, path);
    if (n < 0 || n >= (int)sizeof game_dir || dos_lock_dir(game_dir) != 0) {
        dos_fclose(infile);
        return RESULT_CREATE_ERROR;
    }
    active_drive = strlen(path) < sizeof active_path ? drive : 0;
    if (active_drive) strcpy(active_path, path);
    result = transact(drive, path, infile,
                      memcmp(check, CRC_TABLE_MAGIC, CRC_MAGIC_LENGTH) == 0 ? check : 0);
    active_drive = 0;
    dos_unlock_dir();
    dos_fclose(infile);
    return result;
}
