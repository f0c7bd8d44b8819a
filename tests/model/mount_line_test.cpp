// The mount lines of a DOSBox configuration, as the launcher follows them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "config_file.h"
#include "scratch_dir.h"

namespace {

TEST(MountLine, TableOfLines) {
    setenv("HOME", "/home/user", 1);
    using K = host::MountLine;
    const struct {
        std::string line;
        K::Kind kind;
        char letter;
        const char* dir;
        bool cdrom;
        const char* why;
    } cases[] = {
        {"mount c ~/dos/c", K::mount, 'C', "/home/user/dos/c", false, ""},
        {"MOUNT D /srv/games", K::mount, 'D', "/srv/games", false, ""},
        {"@mount e \"/my games/e\"", K::mount, 'E', "/my games/e", false, ""},
        {"mount c \"dos dir\" -freesize 1000", K::mount, 'C', "dos dir", false, ""},
        {"mount d /media/cd -t cdrom -label WRECK", K::mount, 'D', "/media/cd", true, ""},
        {"mount a floppy -t floppy", K::mount, 'A', "floppy", false, ""},
        {"mount  c\t/x ", K::mount, 'C', "/x", false, ""},
        {"mount -u c", K::refused, 0, "", false, "unmounting"},
        {"mount c /x -t overlay", K::refused, 0, "", false, "type overlay"},
        {"mount c \"/x", K::refused, 0, "", false, "quote is not closed"},
        {"mount c", K::refused, 0, "", false, "one drive letter and one folder"},
        {"mount cd /x", K::refused, 0, "", false, "one drive letter and one folder"},
        {"mount c /x -weird", K::refused, 0, "", false, "the option -weird"},
        {"mount C: /x", K::mount, 'C', "/x", false, ""},
        {"mount d: \"/media/cd\" -t cdrom", K::mount, 'D', "/media/cd", true, ""},
        {"mount c:: /x", K::refused, 0, "", false, "one drive letter and one folder"},
        {"imgmount d game.iso -t iso", K::refused, 0, "", false, "a disk image"},
        {std::string("mount c /x\0/y", 14), K::refused, 0, "", false, "NUL byte"},
        {"c:", K::none, 0, "", false, ""},
        {"mounted c /x", K::none, 0, "", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        host::MountLine m = host::parse_mount_line(c.line);
        EXPECT_EQ(m.kind, c.kind);
        if (c.kind == K::mount) {
            EXPECT_EQ(m.letter, c.letter);
            EXPECT_EQ(m.dir, c.dir);
            EXPECT_EQ(m.cdrom, c.cdrom);
        }
        if (c.kind == K::refused) {
            EXPECT_NE(m.why.find(c.why), std::string::npos) << m.why;
        }
    }
}

TEST(MountLine, OnlyTheAutoexecSectionCountsAndTheFirstMountStays) {
    ScratchDir dir;
    for (const char* sub : {"one", "two", "cd", "z", "f"}) dir.mkdirs(sub);
    std::vector<std::string> notes;
    std::vector<host::MappedDrive> d = host::dosbox_mounts(
        "[dos]\nmount z " + (dir / "z") + "\n[autoexec]\n# mine\nrem old\nmount c " +
            (dir / "one") + "\nmount c " + (dir / "two") + "\nmount -u d\nmount e " + (dir / "cd") +
            " -t cdrom\n[other]\nmount f " + (dir / "f") + "\n",
        "x.conf", &notes);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].letter, 'C');
    EXPECT_EQ(d[0].dir, dir / "one");
    EXPECT_EQ(d[0].where, "x.conf:6: ");
    EXPECT_FALSE(d[0].read_only);
    EXPECT_EQ(d[1].letter, 'E');
    EXPECT_TRUE(d[1].read_only);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].rfind("x.conf:7: drive C: is mounted already", 0), 0u) << notes[0];
    EXPECT_EQ(notes[1].rfind("x.conf:8: \"mount -u d\" is not followed: unmounting", 0), 0u)
        << notes[1];
}

// What a new user's DOSBox configuration holds besides its mounts: the lines
// that map no drive pass without a note; a missing folder is left out with
// one, as DOSBox leaves it; a configuration that maps nothing says so.
TEST(MountLine, LinesThatMapNoDriveAreNotNotedAndMissingFoldersAreLeftOut) {
    ScratchDir dir;
    dir.mkdirs("c");
    dir.write("file", "x");
    std::vector<std::string> notes;
    std::vector<host::MappedDrive> d =
        host::dosbox_mounts("[autoexec]\n@echo off\nmount c: " + (dir / "c") + "\nmount d " +
                                (dir / "no-cd") + " -t cdrom\nmount e " + (dir / "file") +
                                "\nc:\ncd \\games\n:: comment\necho hello\ncls\n",
                            "d.conf", &notes);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].letter, 'C');
    ASSERT_EQ(notes.size(), 2u) << notes[0];
    EXPECT_EQ(notes[0], "d.conf:4: drive D: is left out, as DOSBox leaves it: there is no folder " +
                            (dir / "no-cd") + ".");
    EXPECT_EQ(notes[1], "d.conf:5: drive E: is left out, as DOSBox leaves it: " + (dir / "file") +
                            " is a file, not a folder.");

    notes.clear();
    EXPECT_TRUE(
        host::dosbox_mounts("[sdl]\nfullscreen=true\n[autoexec]\nc:\n", "e.conf", &notes).empty());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].rfind("e.conf maps no drive", 0), 0u) << notes[0];
    EXPECT_NE(notes[0].find("--drive"), std::string::npos) << notes[0];
}

}  // namespace
