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
#include "screen_layout.h"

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

const char directories[4][24] = {
    "DATA",
    "DATA\\PIXELMAP",
    "DATA\\RACES",
    "DATA\\64X48X8\\FONTS",
};

int16_t is_program_installed_here(char drive, const char* path) {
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
// checked first, and the drive's room for the new files. The ten new files
// are then written under the installer's own names beside their targets
// (WRNEWnnn.$$$), checked, given what each replaced file has beside its data,
// committed and measured. Only then is every old file moved aside
// (WROLDnnn.$$$), and that committed, before any new file takes its name; the
// asides are removed once every new file has its name and that is committed.
// A failure or Esc at any step puts everything back as it was, in the reverse
// order.
//
// A journal in the game directory lists each target with its two own names,
// and its own name tells the phase: WRJOURNW.$$$ while the new files are
// written, WRJOURNP.$$$ while they are placed, WRJOURNU.$$$ while a placing
// that failed is undone, WRJOURNR.$$$ while the asides are removed. A run
// that finds one when its copy starts settles it first (INSTALL_COMPLETES).
// A journal names only what this installer makes: each of its ten targets at
// most once, each with numbers of three digits; any other is refused. Creating
// the journal exclusively keeps a second run out where the platform has no
// lock of its own.
//
// Where a host renames by a link and an unlink, a rename cut off between the
// two leaves one file under both names, and dos_rename completes it when it
// is asked again. Placing and undoing therefore ask again wherever a name
// that should be free is taken: an old file under its target and its aside
// name (its move aside, or its move back, was cut off) keeps the aside name
// when placing and the target's when undoing; a new file under its own and
// its target's name (its placing was cut off) keeps the target's, and counts
// as placed; a journal under two phases keeps the later. Where the two names
// are two files, the rename answers DOS_NAME_TAKEN and nothing moves.
#define NEW_PREFIX INSTALL_NEW_PREFIX
#define OLD_PREFIX INSTALL_OLD_PREFIX
#define OWN_NAMES 1000  // three digits: WRNEW000.$$$ to WRNEW999.$$$
#define NO_ASIDE 0xFFFF
#define NAME_ROOM INSTALL_NAME_ROOM
#define JOURNAL_HEAD "WRJ1\r\n"
#define JOURNAL_END "END\r\n"

install_story install_why;

struct journal_entry {
    uint16_t file;    // its target: files[file]
    uint16_t new_no;  // the number of its new file's name
    uint16_t old_no;  // the number of its aside name; NO_ASIDE when there was no old file
};

static journal_entry entries[PAYLOAD_FILES];
static uint16_t entry_count;
// A journal line is at most 33 + 1 + 3 + 1 + 3 + 2 characters; room to read past the end.
static char journal_text[PAYLOAD_FILES * 44 + 16 + 8];

// The game directory of the copy with its backslash (C:\GAMES\WRECK\), that
// every name below starts with: its own copy, since a stop
// (install_interrupted) unwinds the frames that hold the caller's. `active`
// while the copy runs.
static char game_dir[NAME_ROOM];
static uint16_t game_length;
static char active;

// Sets game_dir to directory `path` on `drive`, with its backslash only when
// `slash`. 0 when it does not leave room for a journal's name (12 characters).
static int16_t set_game_dir(char drive, const char* path, int16_t slash) {
    int n = snprintf(game_dir, NAME_ROOM - 13, slash ? "%c:\\%s\\" : "%c:\\%s", drive, path);
    game_length = (uint16_t)n;
    return n >= 0 && n < NAME_ROOM - 13;
}

// The length of the directory part of `name`, up to its last backslash.
static size_t directory_length(const char* name) {
    size_t dir = 0;
    for (size_t i = 0; name[i]; i++)
        if (name[i] == '\\') dir = i + 1;
    return dir;
}

// `out` = the full name of `rel` in the game directory; 0 when it does not fit.
static int16_t full_name(char* out, const char* rel) {
    // A cut-off name would reach some other file.
    if (game_length + strlen(rel) >= NAME_ROOM) return 0;
    memcpy(out, game_dir, game_length);
    strcpy(out + game_length, rel);
    return 1;
}

static int16_t journal_name(char* out, char phase) {
    char rel[] = "WRJOURN?.$$$";
    rel[7] = phase;
    return full_name(out, rel);
}

// The target of entry `i`, below the game directory.
static const char* target_of(uint16_t i) { return files[entries[i].file].name; }

// `out` = the full name of entry `i`'s own name with `prefix` and number `n`
// beside its target, or of the target itself when `prefix` is 0; 0 when it
// does not fit.
static int16_t entry_name(char* out, uint16_t i, const char* prefix, uint16_t n) {
    char rel[48];
    const char* target = target_of(i);
    size_t dir = prefix ? directory_length(target) : strlen(target);
    memcpy(rel, target, dir);
    rel[dir] = 0;
    if (prefix) snprintf(rel + dir, sizeof rel - dir, "%s%03u.$$$", prefix, n);
    return full_name(out, rel);
}

// The full names of entry `i`'s target, new file and aside; 0 when one does not fit.
static int16_t names_of(char* target, char* fresh, char* aside, uint16_t i) {
    return entry_name(target, i, 0, 0) && entry_name(fresh, i, NEW_PREFIX, entries[i].new_no) &&
           entry_name(aside, i, OLD_PREFIX, entries[i].old_no);
}

static int16_t exists(const char* name) {
    uint16_t attrib;
    return dos_getattr(name, &attrib) == 0;
}

// Records `name` as the file that stopped the copy, the first one only.
// Returns 1.
static int16_t blocked_by(const char* name) {
    if (!install_why.file[0]) strcpy(install_why.file, name);
    return 1;
}

// Commits every directory that the entries lie in, the game directory first.
// 0 when all were committed.
static int16_t commit_dirs() {
    char name[NAME_ROOM];
    int16_t failed = 0;
    journal_name(name, 'W');
    failed |= dos_commit_dir(name) != 0;
    for (uint16_t i = 0; i < entry_count; i++) {
        size_t dir = directory_length(target_of(i));
        uint16_t k = 0;
        while (k < i && !(directory_length(target_of(k)) == dir &&
                          memcmp(target_of(k), target_of(i), dir) == 0))
            k++;
        if (dir == 0 || k < i) continue;  // the game directory, or one already committed
        if (!entry_name(name, i, 0, 0)) return 1;
        failed |= dos_commit_dir(name) != 0;
    }
    return failed;
}

// Puts the directory back as it was before the run that `entries` lists, in
// three steps, each committed: every new file that has its target's name is
// removed; every aside is put back; every new file still under its own name
// is removed. In phase W only new files exist. In phase U each target still
// holds its old file, or has it aside, or holds its new file: placed when its
// own name has gone. A new file stays while its old file is still aside, so
// that the next run can still tell that it was not placed and finish the
// undo. 0 when every step succeeded.
static int16_t undo(char phase) {
    char target[NAME_ROOM], fresh[NAME_ROOM], aside[NAME_ROOM];
    int16_t failed = 0;
    for (uint16_t step = phase == 'W' ? 2 : 0; step < 3; step++) {
        for (uint16_t i = 0; i < entry_count; i++) {
            if (!names_of(target, fresh, aside, i)) return 1;
            const int16_t old = phase != 'W' && entries[i].old_no != NO_ASIDE;
            if (step == 0) {
                // A placing cut off between link and unlink is completed
                // first, so that its new file counts as placed. An old file
                // under its target's and its aside name needs nothing here:
                // it loses one name below, or step 1 completes its rename.
                if (exists(fresh) && exists(target)) dos_rename(fresh, target);
                if (!exists(fresh) && exists(target) && (!old || exists(aside)) &&
                    dos_remove(target) != 0)
                    failed |= blocked_by(target);
            } else if (step == 1) {
                if (old && exists(aside) && dos_rename(aside, target) != 0)
                    failed |= blocked_by(target);
            } else if (exists(fresh) && !(old && exists(aside)) && dos_remove(fresh) != 0) {
                failed |= blocked_by(fresh);
            }
        }
        if (step < 2 && commit_dirs() != 0) failed = 1;
    }
    return failed;
}

// Gives every new file that has not got it yet its target's name, in two
// steps, each committed: every old file moves aside, then every new file
// takes its name. `settling` when it finishes an earlier run's placing.
// 0 when every new file has its name, else the result code.
static int16_t place(int16_t settling) {
    char target[NAME_ROOM], fresh[NAME_ROOM], aside[NAME_ROOM];
    for (uint16_t step = 0; step < 2; step++) {
        for (uint16_t i = 0; i < entry_count; i++) {
            if (!names_of(target, fresh, aside, i)) return RESULT_CREATE_ERROR;
            if (!exists(fresh)) continue;  // placed already
            if (step == 0) {
                if (entries[i].old_no == NO_ASIDE || !exists(target)) continue;
                // Taken, when settling: the old file is aside already and the
                // target is the new file's second name or another's file;
                // step 1 tells. In this run nothing has moved yet: another
                // program has taken the aside's name, and the undo leaves
                // the journal until that file goes.
                int16_t r = dos_rename(target, aside);
                if (r == DOS_NAME_TAKEN && !settling)
                    return blocked_by(aside) * RESULT_CREATE_ERROR;
                if (r != 0 && r != DOS_NAME_TAKEN) return blocked_by(target) * RESULT_CREATE_ERROR;
            } else if (dos_rename(fresh, target) != 0) {
                return blocked_by(target) * RESULT_CREATE_ERROR;
            }
        }
        if (commit_dirs() != 0) return RESULT_UNPACK_ERROR;
    }
    return 0;
}

// Removes the journal of `phase` and commits that. 0 on success.
static int16_t drop_journal(char phase) {
    char name[NAME_ROOM];
    if (!journal_name(name, phase) || dos_remove(name) != 0) return 1;
    return dos_commit_dir(name) != 0;
}

// Moves the journal on from one phase to the next, committed. 0 on success,
// else the result code.
static int16_t next_phase(char from, char to) {
    char a[NAME_ROOM], b[NAME_ROOM];
    if (!journal_name(a, from) || !journal_name(b, to) || dos_rename(a, b) != 0)
        return RESULT_CREATE_ERROR;
    return dos_commit_dir(b) != 0 ? RESULT_UNPACK_ERROR : 0;
}

// The end of a run whose new files all have their names and are committed:
// the asides go, then the journal of `phase`. 0 when nothing is left over.
static int16_t finish(char phase) {
    char target[NAME_ROOM], fresh[NAME_ROOM], aside[NAME_ROOM];
    int16_t failed = 0;
    for (uint16_t i = 0; i < entry_count; i++) {
        if (entries[i].old_no == NO_ASIDE) continue;
        if (!names_of(target, fresh, aside, i)) return 1;
        if (exists(aside) && dos_remove(aside) != 0) failed |= blocked_by(aside);
    }
    // A journal whose asides could not all go stays for the next run.
    if (failed || commit_dirs() != 0) return 1;
    return drop_journal(phase);
}

// Writes the journal of `entries` as WRJOURNW.$$$, created exclusively and
// committed with its directory. 0 on success, else the result code; nothing
// is left on failure.
static int16_t write_journal() {
    char name[NAME_ROOM];
    int16_t status;
    uint16_t n = (uint16_t)snprintf(journal_text, sizeof journal_text, JOURNAL_HEAD);
    for (uint16_t i = 0; i < entry_count; i++) {
        const journal_entry* e = &entries[i];
        n += (uint16_t)snprintf(journal_text + n, sizeof journal_text - n, "%s %03u ", target_of(i),
                                e->new_no);
        n += (uint16_t)(e->old_no == NO_ASIDE
                            ? snprintf(journal_text + n, sizeof journal_text - n, "-\r\n")
                            : snprintf(journal_text + n, sizeof journal_text - n, "%03u\r\n",
                                       e->old_no));
    }
    n += (uint16_t)snprintf(journal_text + n, sizeof journal_text - n, JOURNAL_END);
    if (!journal_name(name, 'W')) return RESULT_CREATE_ERROR;
    dos_file* f = dos_fcreate(name, &status);
    if (!f) return RESULT_CREATE_ERROR;
    int16_t failed = dos_fwrite(journal_text, n, f) != n || dos_fcommit(f) != 0;
    failed |= dos_fclose(f) != 0;
    if (!failed) failed = dos_commit_dir(name) != 0;
    if (!failed) return 0;
    dos_remove(name);
    return RESULT_UNPACK_ERROR;
}

// Reads a number of exactly three digits at `p` into *n; the character after
// it, or 0 when there is none.
static const char* number(const char* p, uint16_t* n) {
    *n = 0;
    for (uint16_t k = 0; k < 3; k++) {
        if (p[k] < '0' || p[k] > '9') return 0;
        *n = (uint16_t)(*n * 10 + (p[k] - '0'));
    }
    return p + 3;
}

#define JOURNAL_WHOLE 0
#define JOURNAL_FOREIGN 1  // not the installer's, or unreadable
#define JOURNAL_CUT 2      // ends before its last line

// Reads the journal `name` into `entries`: JOURNAL_WHOLE, JOURNAL_CUT or
// JOURNAL_FOREIGN. Each line must name one of the ten targets, by the index of
// the payload table, and none twice, which also bounds the journal to ten.
static int16_t read_journal(const char* name) {
    dos_file* f = dos_fopen(name, "rb");
    if (!f) return JOURNAL_FOREIGN;
    memset(journal_text, 0, sizeof journal_text);
    uint16_t n = dos_fread(journal_text, sizeof journal_text - 8, f);
    dos_fclose(f);
    entry_count = 0;
    if (n < 5 || memcmp(journal_text + n - 5, JOURNAL_END, 5) != 0) return JOURNAL_CUT;
    if (memcmp(journal_text, JOURNAL_HEAD, 6) != 0) return JOURNAL_FOREIGN;
    uint16_t seen = 0;
    for (const char* p = journal_text + 6; memcmp(p, JOURNAL_END, 5) != 0;) {
        uint16_t i = 0;
        const char* q;
        for (; i < PAYLOAD_FILES; i++) {
            const char* name = files[i].name;
            for (q = p; *name && *name == *q; name++) q++;
            if (!*name && *q == ' ') break;
        }
        if (i == PAYLOAD_FILES || (seen >> i & 1)) return JOURNAL_FOREIGN;
        seen |= (uint16_t)(1u << i);
        journal_entry* e = &entries[entry_count++];
        e->file = i;
        if (!(p = number(q + 1, &e->new_no)) || *p++ != ' ') return JOURNAL_FOREIGN;
        if (*p == '-') {
            e->old_no = NO_ASIDE;
            p++;
        } else if (!(p = number(p, &e->old_no))) {
            return JOURNAL_FOREIGN;
        }
        if (p[0] != '\r' || p[1] != '\n') return JOURNAL_FOREIGN;
        p += 2;
    }
    return JOURNAL_WHOLE;
}

// Finds the journal that an earlier run left: its phase letter into *phase
// and its name into `name`, *phase 0 when there is none. With `complete`, a
// journal under two phases is taken as a rename of it cut off and completed,
// the later phase kept; without, nothing changes and the later phase counts.
// 0, or 1 when two phases name two files (*phase the earlier).
static int16_t find_journal(char* name, char* phase, int16_t complete) {
    char later[NAME_ROOM];
    *phase = 0;
    for (const char* k = "WPRU"; *k; k++) {
        if (!journal_name(later, *k)) return 1;
        if (!exists(later)) continue;
        if (*phase && complete && dos_rename(name, later) != 0) return 1;
        strcpy(name, later);
        *phase = *k;
    }
    return 0;
}

// Finds the journal and reads it into `entries`: 0, or 1 when it is not the
// installer's. *phase as find_journal gives it. A journal cut short while it
// was written counts as one in phase W with no entries: the run had made
// nothing else yet.
static int16_t leftover(char* name, char* phase, int16_t complete) {
    if (find_journal(name, phase, complete) != 0) return 1;
    if (!*phase) return 0;
    int16_t r = read_journal(name);
    if (r == JOURNAL_CUT && *phase == 'W')
        entry_count = 0;
    else if (r != JOURNAL_WHOLE)
        return 1;
    return 0;
}

char install_leftover(char drive, const char* path, uint16_t* asides) {
    char target[NAME_ROOM], fresh[NAME_ROOM], aside[NAME_ROOM];
    char phase;
    *asides = 0;
    if (!set_game_dir(drive, path, 1)) return '?';
    if (leftover(target, &phase, 0) != 0) return '?';
    for (uint16_t i = 0; phase && i < entry_count; i++)
        if (entries[i].old_no != NO_ASIDE && names_of(target, fresh, aside, i) && exists(aside))
            ++*asides;
    return phase;
}

// Finishes or undoes what a run left that a journal in the game directory
// tells of. 0 when the directory holds no journal afterwards.
static int16_t settle() {
    char name[NAME_ROOM];
    char phase;
    const int16_t foreign = leftover(name, &phase, 1);
    install_why.journal = phase;
    if (foreign) return 1;
    if (!phase) return 0;
    if (INSTALL_COMPLETES(phase)
            ? (phase == 'P' && place(1) != 0) || finish(phase) != 0
            : undo(phase) != 0 || commit_dirs() != 0 || drop_journal(phase) != 0)
        return 1;
    install_why.journal = 0;
    install_why.settled = phase;
    return 0;
}

void install_interrupted(void) {
    if (!active) return;
    active = 0;
    settle();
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
static int16_t free_number(uint16_t i, const char* prefix, uint16_t* next, uint16_t* n) {
    char name[NAME_ROOM];
    for (; *next < OWN_NAMES; ++*next) {
        if (!entry_name(name, i, prefix, *next)) return 0;
        if (!exists(name)) {
            *n = (*next)++;
            return 1;
        }
    }
    return 0;
}

// Checks every target and gives each its own names: 0 when each can be
// created, or replaced keeping what it has beside its data where it exists,
// and its directory is there.
static int16_t check_targets() {
    char name[NAME_ROOM];
    uint16_t attrib;
    uint16_t next_new = 0, next_old = 0;
    entry_count = PAYLOAD_FILES;
    for (uint16_t i = 0; i < PAYLOAD_FILES; i++) {
        journal_entry* e = &entries[i];
        e->file = i;
        e->old_no = NO_ASIDE;
        if (!entry_name(name, i, 0, 0)) return 1;
        if (dos_getattr(name, &attrib) == 0) {
            // A read-only file, a directory or a device of that name stays as
            // it is, and so does a file whose owner or permissions the new one
            // could not take over.
            if (attrib & (DOS_ATTR_READONLY | DOS_ATTR_DIRECTORY | DOS_ATTR_DEVICE) ||
                dos_keep_attrs(name, 0) != 0)
                return blocked_by(name);
            if (!free_number(i, OLD_PREFIX, &next_old, &e->old_no)) return 1;
        } else {
            // The installer creates no directories.
            size_t dir = directory_length(files[i].name);
            if (dir) {
                name[game_length + dir - 1] = 0;
                if (dos_getattr(name, &attrib) != 0 || !(attrib & DOS_ATTR_DIRECTORY))
                    return blocked_by(name);
            }
        }
        if (!free_number(i, NEW_PREFIX, &next_new, &e->new_no)) return 1;
    }
    return 0;
}

// Whether the drive has room for the ten new files, each in whole clusters,
// and the journal's cluster; where it has not, install_why says how many
// bytes it lacks. A drive that cannot tell is written to, every write checked.
static int16_t room_for_copy(void) {
    uint32_t clusters, cluster_bytes, need = 1;
    if (dos_disk_free(game_dir[0], &clusters, &cluster_bytes) != 0 || !cluster_bytes) return 1;
    for (uint16_t i = 0; i < PAYLOAD_FILES; i++)
        need += (files[i].size + cluster_bytes - 1) / cluster_bytes;
    if (need <= clusters) return 1;
    install_why.lacked = (need - clusters) * cluster_bytes;
    return 0;
}

int16_t install_blocker(char drive, const char* path) {
    install_why.file[0] = 0;
    install_why.lacked = 0;
    if (!set_game_dir(drive, path, 1) || check_targets() != 0) return 1;
    return !room_for_copy();
}

// Ends a run that did not install: closes the file being written, undoes
// what the run changed and removes the journal of `phase`. Returns `result`;
// where the undo is left to the next run, install_why names its journal.
static int16_t abandon(dos_file* outfile, char phase, int16_t result) {
    if (outfile) dos_fclose(outfile);
    install_why.journal = phase;
    // Once placing has begun, the journal must say that an undo is under way
    // before anything is undone; a journal that cannot say it is left for the
    // next run to complete. So is whatever cannot be undone now.
    if (INSTALL_COMPLETES(phase)) {
        if (next_phase(phase, 'U') != 0) return result;
        install_why.journal = phase = 'U';
    }
    if (undo(phase) == 0 && commit_dirs() == 0 && drop_journal(phase) == 0) install_why.journal = 0;
    return result;
}

// A 32-bit value stored least significant byte first.
static uint32_t get32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// The copy into the locked game directory, from `infile` at the first payload
// byte; `check` is the check table when there is one.
static int16_t transact(dos_file* infile, const uint8_t* check) {
    dos_file* outfile;
    char install_path[NAME_ROOM];
    char buffer[8192];
    uint16_t bytes;
    uint32_t loop;
    uint32_t loop2;  // the bytes of the current file still to be copied
    uint32_t total_done;
    uint16_t graph_inc;  // payload bytes per pixel of the progress bar
    char dummy;          // the last key read during the copy, 0 before any
    uint32_t crc;

    // The bar ends at its last pixel with the last byte.
    graph_inc = (uint16_t)((INSTALLER_LENGTH - PAYLOAD_OFFSET) / (PROGRESS_X2 - PROGRESS_X1));
    total_done = 0;
    dummy = 0;

    if (settle() != 0 || check_targets() != 0) return RESULT_CREATE_ERROR;
    if (!room_for_copy()) return RESULT_UNPACK_ERROR;
    int16_t journal = write_journal();
    if (journal) return journal;

    while (kb_hit()) kb_read();

    for (loop = 0; loop < PAYLOAD_FILES; loop++) {
        int16_t status;
        entry_name(install_path, (uint16_t)loop, NEW_PREFIX, entries[loop].new_no);
        outfile = dos_fcreate(install_path, &status);
        if (!outfile) return abandon(0, 'W', RESULT_CREATE_ERROR);

        loop2 = files[loop].size;
        bytes = sizeof buffer;
        crc = 0;
        while (loop2 != 0) {
            if (bytes > loop2) bytes = (uint16_t)loop2;
            loop2 -= bytes;
            if (dos_fread(buffer, bytes, infile) != bytes ||
                dos_fwrite(buffer, bytes, outfile) != bytes)
                return abandon(outfile, 'W', RESULT_UNPACK_ERROR);
            crc = crc32_update(crc, buffer, bytes);
            total_done += bytes;

            setcolour(PROGRESS_COLOUR);
            squarefill(PROGRESS_X1, PROGRESS_Y1, (int16_t)(PROGRESS_X1 + total_done / graph_inc),
                       PROGRESS_Y2);

            if (kb_hit()) dummy = (char)kb_read();
            if (dummy == 27) return abandon(outfile, 'W', RESULT_USER_ABORT);
        }
        // Bytes that differ from those packed are not installed.
        if (check && crc != get32(check + CRC_MAGIC_LENGTH + 4 * loop))
            return abandon(outfile, 'W', RESULT_UNPACK_ERROR);
        // Committed, closed, and as long as the file system now says it is.
        if (dos_fcommit(outfile) != 0) return abandon(outfile, 'W', RESULT_UNPACK_ERROR);
        if (dos_fclose(outfile) != 0 || length_on_disk(install_path) != (int32_t)files[loop].size)
            return abandon(0, 'W', RESULT_UNPACK_ERROR);
        // What the file it replaces has beside its data (its owner, its
        // hidden bit) goes over before the commit that precedes the placing.
        char target[NAME_ROOM];
        if (entries[loop].old_no != NO_ASIDE && (!entry_name(target, (uint16_t)loop, 0, 0) ||
                                                 dos_keep_attrs(target, install_path) != 0))
            return abandon(0, 'W', RESULT_UNPACK_ERROR);
    }

    // Every new file is whole and committed under its own name: from here on
    // a stopped run is completed by the next one.
    if (commit_dirs() != 0) return abandon(0, 'W', RESULT_UNPACK_ERROR);
    int16_t step = next_phase('W', 'P');
    // A rename whose commit failed has given the journal the next phase's name.
    if (step) return abandon(0, step == RESULT_CREATE_ERROR ? 'W' : 'P', step);
    step = place(0);
    if (step) return abandon(0, 'P', step);
    step = next_phase('P', 'R');
    if (step) return abandon(0, step == RESULT_CREATE_ERROR ? 'P' : 'R', step);
    // Installed: an aside that cannot be removed now is left to the next run.
    finish('R');
    return RESULT_OK;
}

int16_t install_software(char drive, const char* path) {
    dos_file* infile;
    uint8_t check[CRC_TABLE_LENGTH];
    int16_t result;

    memset(&install_why, 0, sizeof install_why);
    setcolour(PROGRESS_TRACK_COLOUR);
    text(PROGRESS_CAPTION_X, PROGRESS_CAPTION_Y, PROGRESS_CAPTION);
    squarefill(PROGRESS_BOX);

    infile = dos_fopen(INSTALLER_NAME, "rb");
    if (!infile) return RESULT_NO_INSTALLER;
    // The check table ends where the payload starts: reading it leaves the
    // file at the first payload byte. Without the magic word, nothing is checked.
    if (dos_fseek(infile, CRC_TABLE_OFFSET) != 0 ||
        dos_fread(check, CRC_TABLE_LENGTH, infile) != CRC_TABLE_LENGTH) {
        dos_fclose(infile);
        return RESULT_UNPACK_ERROR;
    }

    // Another run in the same directory finishes first. The names in the
    // directory must fit with its backslash too.
    if (!set_game_dir(drive, path, 1) || !set_game_dir(drive, path, 0) ||
        dos_lock_dir(game_dir) != 0) {
        dos_fclose(infile);
        return RESULT_CREATE_ERROR;
    }
    set_game_dir(drive, path, 1);
    active = 1;
    result = transact(infile, memcmp(check, CRC_TABLE_MAGIC, CRC_MAGIC_LENGTH) == 0 ? check : 0);
    active = 0;
    dos_unlock_dir();
    dos_fclose(infile);
    // An earlier run's install that this run completed stands, whatever
    // became of this run's own copy once it was undone.
    if (INSTALL_COMPLETES(install_why.settled) && !install_why.journal) return RESULT_OK;
    return result;
}
