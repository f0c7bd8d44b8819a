// A file replaced by a rename pair (the old one moved aside, the new one
// given its name) keeps the old host name's case and permission bits, and a
// file put back comes home as it was. Of two host files whose names differ
// only in case, the one that the name resolves to is replaced; the other is
// never touched.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "dos_fs.h"
#include "files.h"
#include "install.h"
#include "install_fixture.h"
#include "main.h"

namespace {

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

mode_t mode_of(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

struct Old {
    const char* host;
    mode_t mode;
};

class Replace : public DriveFixture {
protected:
    void SetUp() override {
        DriveFixture::SetUp();
        scratch.mkdirs("C/Games");
    }
    // A new file under the temporary name, as the copy writes it.
    void write_new(const char* bytes) {
        int16_t status;
        dos_file* f = dos_fcreate("C:\\GAMES\\WRNEW000.$$$", &status);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(dos_fwrite(bytes, static_cast<uint16_t>(strlen(bytes)), f), strlen(bytes));
        ASSERT_EQ(dos_fclose(f), 0);
    }
    void replace(const Old& o);
    // Games holds `o` with `bytes` and its mode, and `other`; then neither.
    void expect_only(const Old& o, const char* bytes, const char* other) {
        EXPECT_EQ(scratch.files_below("C/Games"), sorted({o.host, other}));
        EXPECT_EQ(scratch.read(std::string("C/Games/") + o.host), bytes);
        EXPECT_EQ(mode_of(c(std::string("Games/") + o.host)), o.mode);
        ASSERT_EQ(dos_remove((std::string("C:\\GAMES\\") + other).c_str()), 0);
        ASSERT_EQ(dos_remove("C:\\GAMES\\KEYBOARD.COK"), 0);
    }
};

const Old OLDS[] = {{"keyboard.cok", 0640},
                    {"KEYBOARD.COK", 0755},
                    {"KeyBoard.Cok", 0600},
                    {"keyboard.cok", 04711}};

// The old file `o` and a new one, then the new one in the old one's place,
// the old one moved aside.
void Replace::replace(const Old& o) {
    scratch.write(std::string("C/Games/") + o.host, "old");
    ASSERT_EQ(chmod(c(std::string("Games/") + o.host).c_str(), o.mode), 0);
    write_new("new");
    ASSERT_EQ(dos_rename("C:\\GAMES\\KEYBOARD.COK", "C:\\GAMES\\WROLD000.$$$"), 0);
    ASSERT_EQ(dos_rename("C:\\GAMES\\WRNEW000.$$$", "C:\\GAMES\\KEYBOARD.COK"), 0);
}

TEST_F(Replace, TheNewFileTakesTheOldOnesHostNameAndPermissions) {
    for (const Old& o : OLDS) {
        SCOPED_TRACE(o.host);
        replace(o);
        expect_only(o, "new", "WROLD000.$$$");
    }
}

// Undone: the new file moved away again and the old one put back.
TEST_F(Replace, AFilePutBackComesHomeUnderItsOwnName) {
    for (const Old& o : OLDS) {
        SCOPED_TRACE(o.host);
        replace(o);
        ASSERT_EQ(dos_rename("C:\\GAMES\\KEYBOARD.COK", "C:\\GAMES\\WRNEW000.$$$"), 0);
        ASSERT_EQ(dos_rename("C:\\GAMES\\WROLD000.$$$", "C:\\GAMES\\KEYBOARD.COK"), 0);
        expect_only(o, "old", "WRNEW000.$$$");
    }
}

// Only a name that a rename moved away, from that very directory, passes on
// its host name: a new name elsewhere is made as typed.
TEST_F(Replace, ANameMovedAwayElsewhereChangesNothing) {
    scratch.mkdirs("C/Other");
    scratch.write("C/Other/keyboard.cok", "other");
    ASSERT_EQ(dos_rename("C:\\OTHER\\KEYBOARD.COK", "C:\\OTHER\\WROLD000.$$$"), 0);
    write_new("new");
    ASSERT_EQ(dos_rename("C:\\GAMES\\WRNEW000.$$$", "C:\\GAMES\\KEYBOARD.COK"), 0);
    EXPECT_EQ(scratch.files_below("C/Games"), (std::vector<std::string>{"KEYBOARD.COK"}));
}

// Of WREC_FAQ.TXT and Wrec_faq.txt, the file that the DOS name resolves to is
// replaced, and the other keeps its bytes, its name and its permissions.
TEST_F(Replace, OfTwoNamesThatDifferInCaseOnlyTheResolvedOneIsReplaced) {
    for (auto twins : {std::pair<const char*, const char*>{"WREC_FAQ.TXT", "Wrec_faq.txt"},
                       {"Wrec_faq.txt", "wrec_FAQ.TXT"}}) {
        SCOPED_TRACE(twins.first);
        scratch.write(std::string("C/Games/") + twins.first, "first");
        scratch.write(std::string("C/Games/") + twins.second, "second");
        chmod(c(std::string("Games/") + twins.second).c_str(), 0604);
        const std::string resolved = host::drives_host_path("C:\\GAMES\\WREC_FAQ.TXT");
        ASSERT_EQ(resolved, c(std::string("Games/") + twins.first));
        write_new("new");
        ASSERT_EQ(dos_rename("C:\\GAMES\\WREC_FAQ.TXT", "C:\\GAMES\\WROLD000.$$$"), 0);
        ASSERT_EQ(dos_rename("C:\\GAMES\\WRNEW000.$$$", "C:\\GAMES\\WREC_FAQ.TXT"), 0);
        ASSERT_EQ(dos_remove("C:\\GAMES\\WROLD000.$$$"), 0);
        EXPECT_EQ(scratch.read(std::string("C/Games/") + twins.first), "new");
        EXPECT_EQ(scratch.read(std::string("C/Games/") + twins.second), "second");
        EXPECT_EQ(mode_of(c(std::string("Games/") + twins.second)), 0604u);
        EXPECT_EQ(scratch.files_below("C/Games").size(), 2u);
        std::filesystem::remove_all(scratch / "C/Games");
        scratch.mkdirs("C/Games");
    }
}

// The same through a whole copy: the game directory's files in the cases and
// with the permissions they had, a twin left alone.
class ReplaceByCopy : public InstallFixture {
protected:
    std::string g(const std::string& rel) const {
        return scratch / (std::string(GAME) + "/" + rel);
    }
};

TEST_F(ReplaceByCopy, TheCopyKeepsHostNamesPermissionsAndTwins) {
    graphics_setup();
    scratch.write(std::string(GAME) + "/Data/KEYBOARD.COK", "old");
    chmod((g("Data/KEYBOARD.COK")).c_str(), 0600);
    scratch.write(std::string(GAME) + "/VOODO2C.EXE", "old");
    chmod((g("VOODO2C.EXE")).c_str(), 0755);
    scratch.write(std::string(GAME) + "/WREC_FAQ.TXT", "old");
    scratch.write(std::string(GAME) + "/Wrec_faq.txt", "twin");
    const std::string resolved = host::drives_host_path("C:\\games\\wreck\\wrec_FAQ.txt");
    const std::string twin = resolved == g("WREC_FAQ.TXT") ? "Wrec_faq.txt" : "WREC_FAQ.TXT";
    ASSERT_EQ(install_software('C', "games\\wreck"), RESULT_OK);
    EXPECT_EQ(scratch.read(std::string(GAME) + "/Data/KEYBOARD.COK"), payload_slice(installer, 1));
    EXPECT_EQ(mode_of(g("Data/KEYBOARD.COK")), 0600u);
    EXPECT_EQ(scratch.read(std::string(GAME) + "/VOODO2C.EXE"), payload_slice(installer, 0));
    EXPECT_EQ(mode_of(g("VOODO2C.EXE")), 0755u);
    EXPECT_EQ(read_host_file(resolved), payload_slice(installer, 7));
    EXPECT_EQ(scratch.read(std::string(GAME) + "/" + twin), "twin");
    for (const std::string& f : game_files()) EXPECT_EQ(f.find(".$$$"), std::string::npos) << f;
    EXPECT_EQ(game_files().size(), 11u);  // the ten files and the twin
}

}  // namespace
