// INSTALL: the installer file's payload table, the search for the game
// directory and the copy of the payload into it.
#include "install.h"

#include <stdio.h>
#include <string.h>

#include "../platform/files.h"
#include "../platform/keyboard.h"
#include "ega.h"

const filedata files[PAYLOAD_FILES] = {
    {"voodo2c.exe", 1624002UL},
    {"DATA\\keyboard.cok", 856UL},
    {"DATA\\64X48X8\\FONTS\\newbiggr.pix", 3068UL},
    {"DATA\\64X48X8\\FONTS\\newbiggr.txt", 78UL},
    {"DATA\\PIXELMAP\\smoke.pix", 4165UL},
    {"DATA\\RACES\\voodoo.txt", 986UL},
    {"Wrec3Dfx.bat", 46UL},
    {"wrec_FAQ.txt", 16730UL},
    {"3Dfx_FAQ.txt", 5924UL},
    {"Wrec_FAQ.htm", 19763UL},
};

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

// Filled on first use rather than stored, which keeps the program file 1 KiB
// smaller.
static uint32_t crc_table[256];

uint32_t crc32_update(uint32_t crc, const void* data, uint32_t length) {
    const uint8_t* p = (const uint8_t*)data;
    if (crc_table[1] == 0) {
        for (uint16_t n = 0; n < 256; n++) {
            uint32_t c = n;
            for (uint8_t k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320UL ^ (c >> 1) : c >> 1;
            crc_table[n] = c;
        }
    }
    crc = ~crc;
    while (length--) crc = crc_table[(uint8_t)(crc ^ *p++)] ^ (crc >> 8);
    return ~crc;
}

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

// Each file is written under a temporary name in its own directory and takes
// its real name only when it is complete, so an abort or a failure never
// leaves a partial file behind. Both names are 8.3 names that no payload file
// has.
#define TEMP_NEW "PATCHNEW.$$$"
#define TEMP_OLD "PATCHOLD.$$$"

// `out` = the directory part of `target` (up to its last backslash) + `name`.
static void sibling_name(char* out, const char* target, const char* name) {
    size_t dir = 0;
    for (size_t i = 0; target[i]; i++)
        if (target[i] == '\\') dir = i + 1;
    memcpy(out, target, dir);
    strcpy(out + dir, name);
}

// Gives the complete temporary file `temp` the name `target`. A file already
// there is moved aside first (DOS rename refuses an existing destination),
// put back if the final rename fails, and removed once the new file is in
// place. Returns 0 on success.
static int16_t put_in_place(const char* temp, const char* target, const char* aside,
                            int16_t target_exists) {
    if (target_exists) {
        dos_remove(aside);  // a leftover of an earlier run, if any
        if (dos_rename(target, aside) != 0) return 1;
    }
    if (dos_rename(temp, target) != 0) {
        if (target_exists) dos_rename(aside, target);
        return 1;
    }
    // The new file is in place; an old copy that cannot be removed does no harm.
    if (target_exists) dos_remove(aside);
    return 0;
}

int16_t install_software(char drive, const char* path) {
    dos_file* infile;
    dos_file* outfile;
    char install_path[256];
    char temp_path[256];
    char aside_path[256];
    char buffer[8192];
    uint16_t bytes;
    uint32_t loop;
    uint32_t loop2;
    uint32_t total_done;
    uint16_t graph_inc;
    char dummy;
    uint16_t attrib;
    int16_t target_exists;

    setcolour(0);
    text(280, 308, "% Complete");
    squarefill(200, 300, 440, 304);

    graph_inc = 6981;
    total_done = 0;
    dummy = 0;

    infile = dos_fopen(INSTALLER_NAME, "rb");
    if (!infile) return RESULT_NO_INSTALLER;
    if (dos_fseek(infile, PAYLOAD_OFFSET) != 0) {
        dos_fclose(infile);
        return RESULT_UNPACK_ERROR;
    }

    while (kb_hit()) kb_read();

    for (loop = 0; loop < PAYLOAD_FILES; loop++) {
        int n = snprintf(install_path, sizeof install_path, "%c:\\%s\\%s", drive, path,
                         files[loop].name);
        if (n < 0 || n >= (int)sizeof install_path) {
            dos_fclose(infile);
            return RESULT_CREATE_ERROR;
        }
        sibling_name(temp_path, install_path, TEMP_NEW);
        sibling_name(aside_path, install_path, TEMP_OLD);

        // A read-only file or a directory of that name stays as it is.
        target_exists = dos_getattr(install_path, &attrib) == 0;
        if (target_exists && (attrib & (DOS_ATTR_READONLY | DOS_ATTR_DIRECTORY))) {
            dos_fclose(infile);
            return RESULT_CREATE_ERROR;
        }
        outfile = dos_fopen(temp_path, "wb");
        if (!outfile) {
            dos_fclose(infile);
            return RESULT_CREATE_ERROR;
        }

        loop2 = files[loop].size;
        bytes = sizeof buffer;
        while (loop2 != 0) {
            if (bytes > loop2) bytes = (uint16_t)loop2;
            loop2 -= bytes;
            if (dos_fread(buffer, bytes, infile) != bytes ||
                dos_fwrite(buffer, bytes, outfile) != bytes) {
                dos_fclose(outfile);
                dos_remove(temp_path);
                dos_fclose(infile);
                return RESULT_UNPACK_ERROR;
            }
            total_done += bytes;

            setcolour(12);
            squarefill(200, 300, (int16_t)(200 + total_done / graph_inc), 304);

            if (kb_hit()) dummy = (char)kb_read();
            if (dummy == 27) {
                dos_fclose(outfile);
                dos_remove(temp_path);
                dos_fclose(infile);
                return RESULT_USER_ABORT;
            }
        }
        if (dos_fclose(outfile) != 0) {
            dos_remove(temp_path);
            dos_fclose(infile);
            return RESULT_UNPACK_ERROR;
        }
        if (put_in_place(temp_path, install_path, aside_path, target_exists) != 0) {
            dos_remove(temp_path);
            dos_fclose(infile);
            return RESULT_CREATE_ERROR;
        }
    }
    dos_fclose(infile);
    return RESULT_OK;
}
