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

// Each file is written under a temporary name and takes its real name only
// when it is complete and committed to the disk, so an abort or a failure
// never leaves a partial file under a real name. A file already there is
// moved aside under a second name, put back if the new file cannot take its
// place, and removed once it has. Both names are the installer's own: fresh
// 8.3 names in the target's directory, created exclusively, the next number
// tried while one is taken. Whatever exists under a name (a user's file, a
// file of another run at the same time, an older file that could not be put
// back) is never opened, emptied, renamed or removed.
#define NEW_PREFIX "WRNEW"
#define OLD_PREFIX "WROLD"
#define OWN_NAMES 1000  // three digits: WRNEW000.$$$ to WRNEW999.$$$
// Rounds of put_in_place: each round that does not place the file is lost to
// another run at the same time, which placed its copy or moved it aside.
#define PLACE_ROUNDS 64

// The length of the directory part of `name`, up to its last backslash.
static size_t directory_length(const char* name) {
    size_t dir = 0;
    for (size_t i = 0; name[i]; i++)
        if (name[i] == '\\') dir = i + 1;
    return dir;
}

// `out` = the directory part of `target` (up to its last backslash), then
// `prefix`, the three digits of `n` and ".$$$".
static void own_name(char* out, const char* target, const char* prefix, uint16_t n) {
    size_t dir = directory_length(target);
    memcpy(out, target, dir);
    out += dir;
    while (*prefix) *out++ = *prefix++;
    *out++ = (char)('0' + n / 100);
    *out++ = (char)('0' + n / 10 % 10);
    *out++ = (char)('0' + n % 10);
    strcpy(out, ".$$$");
}

// Creates the first free temporary name beside `target` into `temp` and
// opens it for writing; 0 when none can be created.
static dos_file* create_temp(char* temp, const char* target) {
    int16_t status = DOS_NAME_TAKEN;
    for (uint16_t n = 0; n < OWN_NAMES && status == DOS_NAME_TAKEN; n++) {
        own_name(temp, target, NEW_PREFIX, n);
        dos_file* f = dos_fcreate(temp, &status);
        if (f) return f;
    }
    return 0;
}

// Renames whatever holds `target` to the first free aside name from number
// *n on, into `aside`, *n becoming its number. 0 on success; 1 when it did
// not move (another run may have moved it away and put another copy there
// meanwhile: the caller tries again); 2 when every aside name is taken.
static int16_t move_aside(const char* target, char* aside, uint16_t* n) {
    for (; *n < OWN_NAMES; ++*n) {
        own_name(aside, target, OLD_PREFIX, *n);
        int16_t r = dos_rename(target, aside);
        if (r == 0) return 0;
        if (r != DOS_NAME_TAKEN) return 1;
    }
    return 2;
}

// Gives the complete temporary file `temp` the name `target`. What holds the
// name is moved aside first (a rename never replaces a file); when another
// run places its copy there between the two renames, that copy is moved aside
// too and the rename tried again. A file moved aside that a later one
// replaced at the name is removed. So is the last one once the new file has
// its name; otherwise that one is put back, and when even that fails it stays
// under its aside name, where no later run touches it. Returns 0 on success.
static int16_t put_in_place(const char* temp, const char* target, char* aside) {
    uint16_t moved[PLACE_ROUNDS];  // the numbers of the aside names, in order
    uint16_t count = 0;
    uint16_t next = 0;
    int16_t placed = 0;
    for (uint16_t round = 0; round < PLACE_ROUNDS && !placed; round++) {
        int16_t r = dos_rename(temp, target);
        if (r == 0) {
            placed = 1;
        } else if (r != DOS_NAME_TAKEN) {
            break;
        } else {
            r = move_aside(target, aside, &next);
            if (r == 2) break;
            if (r == 0) moved[count++] = next++;
        }
    }
    for (uint16_t i = 0; i < count; i++) {
        own_name(aside, target, OLD_PREFIX, moved[i]);
        // An old copy that cannot be removed does no harm.
        if (placed || i + 1 < count) dos_remove(aside);
        else dos_rename(aside, target);
    }
    return placed ? 0 : 1;
}

// The length of the closed file `name` as the file system reports it, or -1.
static int32_t length_on_disk(const char* name) {
    int16_t h = dos_open(name);
    if (h < 0) return -1;
    int32_t length = dos_filelength(h);
    dos_close(h);
    return length;
}

// Whether payload file `i` is the last that the copy puts into its directory.
static int16_t last_in_directory(uint32_t i) {
    if (i + 1 == PAYLOAD_FILES) return 1;
    size_t dir = directory_length(files[i].name);
    return dir != directory_length(files[i + 1].name) || memcmp(files[i].name, files[i + 1].name, dir) != 0;
}

// Ends the copy of a file that does not take its name: closes it when still
// open, removes it and closes the installer file. Returns `result`.
static int16_t give_up(dos_file* outfile, const char* temp, dos_file* infile, int16_t result) {
    if (outfile) dos_fclose(outfile);
    dos_remove(temp);
    dos_fclose(infile);
    return result;
}

// A 32-bit value stored least significant byte first.
static uint32_t get32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

int16_t install_software(char drive, const char* path) {
    dos_file* infile;
    dos_file* outfile;
    char install_path[256];
    // An own name is at most three characters longer than the last component
    // of a table name ("smoke.pix").
    char temp_path[256 + 3];
    char aside_path[256 + 3];
    char buffer[8192];
    uint16_t bytes;
    uint32_t loop;
    uint32_t loop2;
    uint32_t total_done;
    uint16_t graph_inc;
    char dummy;
    uint16_t attrib;
    uint8_t check[CRC_TABLE_LENGTH];
    int16_t checked;
    uint32_t crc;

    setcolour(0);
    text(280, 308, "% Complete");
    squarefill(200, 300, 440, 304);

    graph_inc = 6981;
    total_done = 0;
    dummy = 0;

    infile = dos_fopen(INSTALLER_NAME, "rb");
    if (!infile) return RESULT_NO_INSTALLER;
    // The check table ends where the payload starts: reading it leaves the
    // file at the first payload byte. Without the magic word, nothing is checked.
    if (dos_fseek(infile, CRC_TABLE_OFFSET) != 0 ||
        dos_fread(check, CRC_TABLE_LENGTH, infile) != CRC_TABLE_LENGTH) {
        dos_fclose(infile);
        return RESULT_UNPACK_ERROR;
    }
    checked = memcmp(check, CRC_TABLE_MAGIC, CRC_MAGIC_LENGTH) == 0;

    while (kb_hit()) kb_read();

    for (loop = 0; loop < PAYLOAD_FILES; loop++) {
        int n = snprintf(install_path, sizeof install_path, "%c:\\%s\\%s", drive, path,
                         files[loop].name);
        if (n < 0 || n >= (int)sizeof install_path) {
            dos_fclose(infile);
            return RESULT_CREATE_ERROR;
        }

        // A read-only file or a directory of that name stays as it is.
        if (dos_getattr(install_path, &attrib) == 0 &&
            (attrib & (DOS_ATTR_READONLY | DOS_ATTR_DIRECTORY))) {
            dos_fclose(infile);
            return RESULT_CREATE_ERROR;
        }
        outfile = create_temp(temp_path, install_path);
        if (!outfile) {
            dos_fclose(infile);
            return RESULT_CREATE_ERROR;
        }

        loop2 = files[loop].size;
        bytes = sizeof buffer;
        crc = 0;
        while (loop2 != 0) {
            if (bytes > loop2) bytes = (uint16_t)loop2;
            loop2 -= bytes;
            if (dos_fread(buffer, bytes, infile) != bytes ||
                dos_fwrite(buffer, bytes, outfile) != bytes)
                return give_up(outfile, temp_path, infile, RESULT_UNPACK_ERROR);
            crc = crc32_update(crc, buffer, bytes);
            total_done += bytes;

            setcolour(12);
            squarefill(200, 300, (int16_t)(200 + total_done / graph_inc), 304);

            if (kb_hit()) dummy = (char)kb_read();
            if (dummy == 27) return give_up(outfile, temp_path, infile, RESULT_USER_ABORT);
        }
        // Bytes that differ from those packed are not installed.
        if (checked && crc != get32(check + CRC_MAGIC_LENGTH + 4 * loop))
            return give_up(outfile, temp_path, infile, RESULT_UNPACK_ERROR);
        // Committed, closed, and as long as the file system now says it is,
        // before it takes its name.
        if (dos_fcommit(outfile) != 0)
            return give_up(outfile, temp_path, infile, RESULT_UNPACK_ERROR);
        if (dos_fclose(outfile) != 0 || length_on_disk(temp_path) != (int32_t)files[loop].size)
            return give_up(0, temp_path, infile, RESULT_UNPACK_ERROR);
        if (put_in_place(temp_path, install_path, aside_path) != 0)
            return give_up(0, temp_path, infile, RESULT_CREATE_ERROR);
        // The directory's renames are committed once the copy leaves it.
        if (last_in_directory(loop) && dos_commit_dir(install_path) != 0) {
            dos_fclose(infile);
            return RESULT_UNPACK_ERROR;
        }
    }
    dos_fclose(infile);
    return RESULT_OK;
}
