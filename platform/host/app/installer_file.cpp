#include "installer_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <vector>

#include "crc32.h"
#include "file_identity.h"
#include "launcher_folder.h"

namespace host {

bool read_installer_file(const std::string& path, InstallerFile* out, std::string* error) {
    const std::string advice =
        " Give the installer's path as the last argument, as in 3dfxwrec ~/downloads/" INSTALLER_NAME
        ", or start from the folder that holds " INSTALLER_NAME ".";
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        *error = "cannot open the installer file " + path + ": " + strerror(errno) + "." + advice;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = "the installer file " + path + " is not a regular file." + advice;
        return false;
    }
    // Windows takes 3DfxWrec.exe and 3dfxwrec.exe for one name, so in the
    // launcher's own folder the installer's name finds the launcher. (A file
    // of the installer's length goes on: the program checks it itself.)
    FileIdentity self, given;
    if ((uint64_t)st.st_size != INSTALLER_LENGTH && file_identity(launcher_file(), &self) &&
        file_identity(path, &given) && self == given) {
        *error =
            "the installer file " + path +
            " is this launcher itself (3dfxwrec.exe and " INSTALLER_NAME
            " are one name where case does not count). Give the path of your copy of " INSTALLER_NAME
            " as the last argument, or run 3dfxwrec --demo.";
        return false;
    }
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) {
        *error = "cannot read the installer file " + path + ": " + strerror(errno) +
                 ". Make it readable (chmod u+r), or name another copy.";
        return false;
    }
    std::vector<unsigned char> front(PAYLOAD_OFFSET);
    size_t n = fread(front.data(), 1, front.size(), f);
    bool failed = ferror(f);
    fclose(f);
    if (failed) {
        *error = "cannot read the installer file " + path + ": the read failed.";
        return false;
    }
    InstallerFile r;
    r.path = path;
    // At the installer's length the program would run the file: what is in
    // front of the payload must be a DOS program that ends before it, as DOS
    // would load nothing else. At any other length the program's own
    // self-check refuses the file, in its own words.
    if ((uint64_t)st.st_size == INSTALLER_LENGTH) {
        const uint32_t program = dos_program_length(front.data());
        if (program == 0 || program > PAYLOAD_OFFSET) {
            *error = "the installer file " + path + " is not an installer: " +
                     (program == 0
                          ? std::string("it does not start with a DOS program (an MZ "
                                        "header)")
                          : "its DOS program runs to byte " + std::to_string(program) +
                                ", past the payload at byte " + std::to_string(PAYLOAD_OFFSET)) +
                     ". Nothing was written. Name your copy of " INSTALLER_NAME
                     ", or download it again.";
            return false;
        }
    }
    if (n == front.size()) {
        r.demo = memcmp(&front[DEMO_MARK_OFFSET], DEMO_MARK, DEMO_MARK_LENGTH) == 0;
        const unsigned char* t = &front[CRC_TABLE_OFFSET];
        r.has_table = memcmp(t, CRC_TABLE_MAGIC, CRC_MAGIC_LENGTH) == 0;
        if (r.has_table)
            for (int i = 0; i < PAYLOAD_FILES; ++i) {
                const unsigned char* c = t + CRC_MAGIC_LENGTH + 4 * i;
                r.crc[i] = uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 |
                           uint32_t(c[3]) << 24;
            }
    }
    *out = r;
    return true;
}

bool payload_matches_table(const InstallerFile& installer, int i) {
    if (!installer.has_table) return false;
    FILE* f = fopen(installer.path.c_str(), "rb");
    if (!f) return false;
    // Payload files lie back to back: for i = 2 the start is PAYLOAD_OFFSET + files[0].size +
    // files[1].size.
    long at = PAYLOAD_OFFSET;
    for (int k = 0; k < i; ++k) at += files[k].size;
    std::vector<char> bytes(files[i].size);
    bool ok =
        fseek(f, at, SEEK_SET) == 0 && fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    fclose(f);
    return ok && crc32_update(0, bytes.data(), (uint32_t)bytes.size()) == installer.crc[i];
}

}  // namespace host
