// The mount lines of a DOSBox configuration, as the launcher follows them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "config_file.h"

namespace {

// Mount lines are checked at two levels. parse_mount_line sorts a single line into a mount, a
// refusal with its reason, or something that is no mount command at all. dosbox_mounts walks a
// whole configuration text, keeps the drives that its autoexec section mounts, and adds a note for
// each mount line it does not follow.
TEST(MountLine, TableOfLines) {
    // The first row's ~ expands from HOME, so a fixed value makes the expected folder the same on
    // every machine.
    setenv("HOME", "/home/user", 1);
    using K = host::MountLine;
    const struct {
        const char* line;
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
        {"imgmount d game.iso -t iso", K::none, 0, "", false, ""},
        {"c:", K::none, 0, "", false, ""},
        {"mounted c /x", K::none, 0, "", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        host::MountLine m = host::parse_mount_line(c.line);
        EXPECT_EQ(m.kind, c.kind);
        // The 0 and "" in the other rows are fillers and are not compared.
        if (c.kind == K::mount) {
            EXPECT_EQ(m.letter, c.letter);
            EXPECT_EQ(m.dir, c.dir);
            EXPECT_EQ(m.cdrom, c.cdrom);
        }
        if (c.kind == K::refused) {
            // Only a part of the reason is matched, so the wording around it may change.
            EXPECT_NE(m.why.find(c.why), std::string::npos) << m.why;
        }
    }
}

TEST(MountLine, OnlyTheAutoexecSectionCountsAndTheFirstMountStays) {
    std::vector<std::string> notes;
    std::vector<host::MappedDrive> d = host::dosbox_mounts(
        "[dos]\nmount z /not/this\n[autoexec]\n# mine\nrem old\nmount c /one\nmount c /two\n"
        "mount -u d\nmount e /cd -t cdrom\n[other]\nmount f /nor/this\n",
        "x.conf", &notes);
    // Stops here on a wrong count, because the lines below index both drives.
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].letter, 'C');
    EXPECT_EQ(d[0].dir, "/one");
    EXPECT_FALSE(d[0].read_only);
    EXPECT_EQ(d[1].letter, 'E');
    // The cdrom type of the mount line turns into a read-only drive.
    EXPECT_TRUE(d[1].read_only);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].rfind("x.conf:7: drive C: is mounted already", 0), 0u) << notes[0];
    EXPECT_EQ(notes[1].rfind("x.conf:8: \"mount -u d\" is not followed: unmounting", 0), 0u)
        << notes[1];
}

}  // namespace
