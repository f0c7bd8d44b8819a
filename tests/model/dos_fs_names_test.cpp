// How DOS names find host files: case, 8.3 aliases, refused components,
// symbolic links, relative names and unmapped drives.
#include <gtest/gtest.h>
#include <unistd.h>

#include "dos_fs.h"
#include "dos_names.h"
#include "files.h"
#include "install_fixture.h"

namespace {

// Builds a small host tree in the drive's folder C and asks for its entries by DOS name. The
// helper host() shows the bare lookup: a host path, or an empty string for a name that is refused.
// The dos_ calls then show the same lookup at work, with nonzero, null or -1 as the failure
// result. The current directory, the drive map and the log of attribute queries are kept behind
// the host:: functions rather than in the fixture, so a test that needs a certain state sets it
// before its lookups.
class DosNames : public DriveFixture {
protected:
    void SetUp() override {
        DriveFixture::SetUp();
        scratch.mkdirs("C/Games/Wreck/Data");
        scratch.write("C/Games/ReadMe.txt", "hello");
        scratch.mkdirs("C/Program Files/Quorvanta/Wreckovania");
        scratch.mkdirs("C/Program Data");
        scratch.write("C/Long name.text", "x");
        // Nine characters each, so none of the ten is a valid 8.3 name, and all share their first
        // six letters. The tenth is what forces an alias number of two digits.
        for (int i = 0; i <= 9; ++i) scratch.mkdirs("C/Many/Longname" + std::to_string(i));
    }
    std::string host(const char* dos) { return host::drives_host_path(dos); }
};

// The expected paths carry the spelling on the host, not the one typed: README.TXT comes back as
// ReadMe.txt.
TEST_F(DosNames, ResolvesCaseInsensitively) {
    EXPECT_EQ(host("C:\\GAMES\\WRECK\\DATA"), c("Games/Wreck/Data"));
    EXPECT_EQ(host("c:\\games\\wreck\\data"), c("Games/Wreck/Data"));
    EXPECT_EQ(host("C:\\Games\\README.TXT"), c("Games/ReadMe.txt"));
    EXPECT_EQ(host("C:/games/wreck"), c("Games/Wreck"));  // DOS takes either slash
}

// An alias is the first six letters without spaces, a tilde and a number, plus the extension cut
// to three letters: "Long name.text" gives LONGNA~1.TEX. Numbers follow the sorted order of the
// names that share a stem, so Longname0 is ~1 and Longname8 is ~9. For Longname9 the stem loses a
// letter, LONGN~10, to stay within eight characters.
TEST_F(DosNames, ShortAliasesFindLongNames) {
    struct Case {
        const char* dos;
        const char* host;
    } cases[] = {
        // "Program Data" sorts before "Program Files": it is ~1.
        {"C:\\PROGRA~1", "Program Data"},
        {"C:\\progra~2", "Program Files"},
        {"C:\\PROGRA~2\\QUORVA~1\\WRECKO~1", "Program Files/Quorvanta/Wreckovania"},
        {"C:\\LONGNA~1.TEX", "Long name.text"},
        {"C:\\MANY\\LONGNA~1", "Many/Longname0"},
        {"C:\\MANY\\LONGNA~9", "Many/Longname8"},
        {"C:\\MANY\\LONGN~10", "Many/Longname9"},
    };
    for (const Case& k : cases) EXPECT_EQ(host(k.dos), c(k.host)) << k.dos;
}

// The last name fails because LONGNA~10 has nine characters; the tenth alias is LONGN~10.
TEST_F(DosNames, UnknownOrNeedlessAliasesDoNotResolve) {
    const char* names[] = {
        "C:\\PROGRA~3",  // only two long names share PROGRA
        "C:\\GAMES~1",   // "Games" is a valid 8.3 name: it has no alias
        "C:\\LONGNA~1",  // the alias carries the extension: LONGNA~1.TEX
        "C:\\MANY\\LONGNA~10",
    };
    uint16_t attr;
    for (const char* n : names) {
        EXPECT_NE(dos_getattr(n, &attr), 0) << n;
        EXPECT_EQ(dos_fopen(n, "rb"), nullptr) << n;
    }
}

// The rule works on the string alone, so no drive is needed. It wants one to eight characters,
// then optionally a dot with one to three more; a dot with nothing before or after it fails, as do
// spaces and the plus sign.
TEST(DosNameRules, ValidShortNames) {
    using host::dosname::is_valid_83;
    EXPECT_TRUE(is_valid_83("games"));
    EXPECT_TRUE(is_valid_83("Wrec3Dfx.bat"));
    EXPECT_TRUE(is_valid_83("PROGRA~1"));
    EXPECT_TRUE(is_valid_83("$$$.{}"));
    EXPECT_FALSE(is_valid_83("Program Files"));
    EXPECT_FALSE(is_valid_83("wreckovania"));
    EXPECT_FALSE(is_valid_83("a.b.c"));
    EXPECT_FALSE(is_valid_83("name.text"));
    EXPECT_FALSE(is_valid_83("name."));
    EXPECT_FALSE(is_valid_83(".txt"));
    EXPECT_FALSE(is_valid_83("a+b"));
}

TEST_F(DosNames, RefusesDotComponents) {
    scratch.mkdirs("C/Games/.../Inner");
    // From here the relative names below would have real targets, for instance .\DATA the Data
    // folder, so their failure shows a refusal and not a missing file. The empty name is refused
    // too, and does not stand for the current directory.
    ASSERT_TRUE(host::drives_set_current('C', "\\GAMES\\WRECK", nullptr));
    const char* names[] = {
        "C:\\GAMES\\..\\GAMES",
        "C:\\GAMES\\...",  // a host folder of that name: no DOS name
        "C:\\GAMES\\...\\INNER", "C:\\GAMES\\.", "..", "..\\WRECK", ".\\DATA", "",
    };
    uint16_t attr;
    for (const char* n : names) {
        EXPECT_NE(dos_getattr(n, &attr), 0) << n;
        EXPECT_EQ(dos_fopen(n, "rb"), nullptr) << n;
        EXPECT_EQ(host(n), "") << n;
    }
}

// Empty components count for nothing: separators in a row are one, wherever
// they are, and one at the end is none.
TEST_F(DosNames, EmptyComponentsCountForNothing) {
    // Needed for WRECK\\DATA, the one relative name in the list. Two leading separators still mean
    // the root of the current drive, so \\GAMES\README.TXT does not start from \GAMES.
    ASSERT_TRUE(host::drives_set_current('C', "\\GAMES", nullptr));
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\\\GAMES", "Games"},
        {"C:\\GAMES\\\\WRECK", "Games/Wreck"},
        {"C:/\\GAMES//WRECK\\/\\DATA", "Games/Wreck/Data"},
        {"\\\\GAMES\\README.TXT", "Games/ReadMe.txt"},
        {"WRECK\\\\DATA", "Games/Wreck/Data"},
        {"C:\\\\", ""},
        {"C:\\GAMES\\", "Games"},
        {"C:\\GAMES\\WRECK\\\\", "Games/Wreck"},
        {"C:\\GAMES\\README.TXT\\", "Games/ReadMe.txt"},
    };
    for (const auto& [dos, rel] : cases) {
        // An empty rel stands for the drive's root, which is expected as the drive's folder
        // itself.
        EXPECT_EQ(host(dos), *rel ? c(rel) : (scratch / "C")) << dos;
        uint16_t attr;
        EXPECT_EQ(dos_getattr(dos, &attr), 0) << dos;
    }
    // Creation follows the same rule: a separator at the end still makes a plain file.
    for (const char* dos : {"C:\\GAMES\\\\WRECK\\\\NEW.TXT", "C:\\GAMES\\WRECK\\NEWER.TXT\\"}) {
        int16_t status;
        dos_file* f = dos_fcreate(dos, &status);
        ASSERT_NE(f, nullptr) << dos;
        EXPECT_EQ(dos_fclose(f), 0);
    }
    EXPECT_TRUE(scratch.exists("C/Games/Wreck/NEW.TXT"));
    EXPECT_TRUE(scratch.exists("C/Games/Wreck/NEWER.TXT"));
}

TEST_F(DosNames, SymbolicLinksMustStayInsideTheDrive) {
    ScratchDir outside;
    outside.write("secret.txt", "outside");
    ASSERT_EQ(symlink(outside.path().c_str(), c("Escape").c_str()), 0);
    ASSERT_EQ(symlink((outside / "secret.txt").c_str(), c("Leak.txt").c_str()), 0);
    // Relative to the link's own folder, C/Games, this leads to the scratch folder, one level
    // above the drive.
    ASSERT_EQ(symlink("../..", c("Games/Up").c_str()), 0);
    ASSERT_EQ(symlink(c("Games/Wreck").c_str(), c("Inside").c_str()), 0);
    // A sibling of the drive's folder whose name begins with the folder's name.
    scratch.write("C2/Wreck/sibling.txt", "beside the drive");
    // Comparing paths as bare strings would let this through, since the path of C2 starts with the
    // path of C. The match has to end at a whole component.
    ASSERT_EQ(symlink((scratch / "C2").c_str(), c("Sibling").c_str()), 0);
    ASSERT_EQ(symlink("../../C2/Wreck/sibling.txt", c("Games/Sib.txt").c_str()), 0);

    uint16_t attr;
    // The targets all exist on the host, so a failure comes from where the links lead. GAMES\UP\C
    // leaves the drive and comes back to its own folder, and is still refused.
    for (const char* n : {"C:\\ESCAPE", "C:\\ESCAPE\\SECRET.TXT", "C:\\LEAK.TXT", "C:\\GAMES\\UP",
                          "C:\\GAMES\\UP\\C", "C:\\SIBLING", "C:\\SIBLING\\WRECK\\SIBLING.TXT",
                          "C:\\GAMES\\SIB.TXT"}) {
        EXPECT_NE(dos_getattr(n, &attr), 0) << n;
        EXPECT_EQ(dos_fopen(n, "rb"), nullptr) << n;
    }
    // Creating through such a link must fail as well, and must leave nothing behind in the outside
    // folder.
    EXPECT_EQ(dos_fopen("C:\\ESCAPE\\NEW.TXT", "wb"), nullptr);
    EXPECT_FALSE(outside.exists("NEW.TXT"));
    // A link to a folder inside the drive is followed.
    ASSERT_EQ(dos_getattr("C:\\INSIDE\\DATA", &attr), 0);
    EXPECT_EQ(attr, DOS_ATTR_DIRECTORY);
}

TEST_F(DosNames, RelativeNamesUseTheCurrentDirectory) {
    std::string err;
    ASSERT_TRUE(host::drives_set_current('C', "\\games", &err)) << err;
    EXPECT_EQ(host("WRECK\\DATA"), c("Games/Wreck/Data"));
    // A drive letter without a separator after it is relative to that drive's current directory,
    // here \GAMES.
    EXPECT_EQ(host("C:WRECK"), c("Games/Wreck"));
    EXPECT_EQ(host("readme.txt"), c("Games/ReadMe.txt"));
    EXPECT_EQ(host("\\GAMES"), c("Games"));
    uint16_t attr;
    EXPECT_NE(dos_getattr("GAMES", &attr), 0);                         // there is no \GAMES\GAMES
    ASSERT_TRUE(host::drives_set_current('C', "WRECK", &err)) << err;  // relative to \GAMES
    EXPECT_EQ(host("DATA"), c("Games/Wreck/Data"));
    EXPECT_FALSE(host::drives_set_current('C', "\\NOWHERE", &err));
    EXPECT_NE(err.find("NOWHERE"), std::string::npos) << err;
}

TEST_F(DosNames, UnmappedDrivesDoNotExist) {
    uint16_t attr;
    EXPECT_NE(dos_getattr("D:\\", &attr), 0);
    EXPECT_NE(dos_getattr("D:\\GAMES", &attr), 0);
    EXPECT_EQ(dos_open("D:\\X"), -1);
    EXPECT_EQ(dos_fopen("D:\\X", "wb"), nullptr);
    // The source exists and its drive is mapped, so the missing target drive alone makes the
    // rename fail.
    EXPECT_NE(dos_rename("C:\\GAMES\\README.TXT", "D:\\README.TXT"), 0);
    std::string err;
    EXPECT_FALSE(host::drives_set_current('D', "\\", &err));
    EXPECT_FALSE(err.empty());
    EXPECT_FALSE(host::drives_map('C', scratch / "missing", &err));
    EXPECT_NE(err.find("missing"), std::string::npos) << err;
    // The folder is still on the host; without the mapping its DOS name finds nothing.
    host::drives_reset();
    EXPECT_NE(dos_getattr("C:\\GAMES", &attr), 0);
}

// A last component that matches nothing still yields a path, provided that it is a valid 8.3 name
// and its parent is a folder. A path from host() is therefore no proof that the file exists.
// WRECKOVANIA, with eleven letters, gets none.
TEST_F(DosNames, NewNamesAreCreatedAsTyped) {
    EXPECT_EQ(host("C:\\GAMES\\WRECK\\NewFile.TXT"), c("Games/Wreck/NewFile.TXT"));
    EXPECT_EQ(host("C:\\GAMES\\NOWHERE\\NEW.TXT"), "");     // the parent is missing
    EXPECT_EQ(host("C:\\GAMES\\README.TXT\\NEW.TXT"), "");  // the parent is a file
    EXPECT_EQ(host("C:\\GAMES\\A*B"), "");                  // DOS cannot create such a name
    EXPECT_EQ(host("C:\\GAMES\\WRECKOVANIA"), "");
}

TEST_F(DosNames, Attributes) {
    scratch.write("C/Games/Locked.dat", "x");
    scratch.set_readonly("C/Games/Locked.dat");
    uint16_t attr = 0;
    ASSERT_EQ(dos_getattr("C:\\GAMES", &attr), 0);
    EXPECT_EQ(attr, DOS_ATTR_DIRECTORY);
    ASSERT_EQ(dos_getattr("C:\\GAMES\\README.TXT", &attr), 0);
    // Masked, because other attribute bits of a file are not part of this check; for the folder
    // above, the whole value must match.
    EXPECT_EQ(attr & (DOS_ATTR_DIRECTORY | DOS_ATTR_READONLY), 0);
    ASSERT_EQ(dos_getattr("C:\\GAMES\\LOCKED.DAT", &attr), 0);
    EXPECT_EQ(attr & (DOS_ATTR_DIRECTORY | DOS_ATTR_READONLY), DOS_ATTR_READONLY);
    EXPECT_NE(dos_getattr("C:\\GAMES\\MISSING", &attr), 0);
    EXPECT_NE(dos_getattr("C:\\GAMES\\README.TXT\\X", &attr), 0);
}

// Names are logged as typed and in order, including one on an unmapped drive whose query fails.
// The exact comparison also needs the log to be empty when the test starts; drives_reset empties
// it.
TEST_F(DosNames, AttributeQueriesAreLogged) {
    uint16_t attr;
    dos_getattr("C:\\GAMES", &attr);
    dos_getattr("Q:\\X", &attr);
    EXPECT_EQ(host::files_attr_queries(), (std::vector<std::string>{"C:\\GAMES", "Q:\\X"}));
    host::drives_reset();
    EXPECT_TRUE(host::files_attr_queries().empty());
}

}  // namespace

namespace {

// A host name that DOS cannot hold, the DOS name typed for it, and the alias
// that reaches it instead.
struct Unholdable {
    const char* host;
    const char* dos;
    const char* alias;
};

void PrintTo(const Unholdable& u, std::ostream* os) { *os << u.host; }

const Unholdable UNHOLDABLE[] = {
    {"a=b", "A=B", "AB~1"},
    {"a;b", "A;B", "AB~1"},
    {"a:b", "A:B", "AB~1"},
    {"a<b", "A<B", "AB~1"},
    {"a>b", "A>B", "AB~1"},
    {"a|b", "A|B", "AB~1"},
    {"a+b", "A+B", "AB~1"},
    {"a,b", "A,B", "AB~1"},
    {"a[b]", "A[B]", "AB~1"},
    {"a\"b", "A\"B", "AB~1"},
    {"a b", "A B", "AB~1"},
    {"a*b", "A*B", "AB~1"},
    {"a?b", "A?B", "AB~1"},
    {"LongFolderName", "LONGFOLDERNAME", "LONGFO~1"},
    {"name.text", "NAME.TEXT", "NAME~1.TEX"},
    {"a.b.c", "A.B.C", "AB~1.C"},
};

// The host folder and a file in it, each reached from C:\GAMES.
class UnholdableNames : public DosNames, public ::testing::WithParamInterface<Unholdable> {
protected:
    void SetUp() override {
        DosNames::SetUp();
        scratch.write(std::string("C/Games/") + GetParam().host + "/INSIDE.TXT", "inside");
    }
    std::string dos(const char* rest = "") const {
        return std::string("C:\\GAMES\\") + GetParam().dos + rest;
    }
};

// The name as typed finds nothing: no attributes, no open, no directory to
// enter, lock or write in; nothing is made there.
TEST_P(UnholdableNames, TheHostNameAsTypedFindsNothing) {
    const std::vector<std::string> before = scratch.files_below("C");
    uint16_t attr;
    int16_t status;
    EXPECT_NE(dos_getattr(dos().c_str(), &attr), 0);
    EXPECT_NE(dos_getattr(dos("\\INSIDE.TXT").c_str(), &attr), 0);
    EXPECT_LT(dos_open(dos("\\INSIDE.TXT").c_str()), 0);
    EXPECT_EQ(dos_fopen(dos("\\INSIDE.TXT").c_str(), "wb"), nullptr);
    EXPECT_EQ(dos_fcreate(dos("\\NEW.TXT").c_str(), &status), nullptr);
    EXPECT_EQ(dos_rename("C:\\GAMES\\README.TXT", dos("\\README.TXT").c_str()), 1);
    EXPECT_NE(dos_lock_dir(dos().c_str()), 0);
    EXPECT_EQ(host(dos("\\INSIDE.TXT").c_str()), "");
    EXPECT_FALSE(host::drives_set_current('C', std::string("\\GAMES\\") + GetParam().dos, nullptr));
    dos_unlock_dir();
    EXPECT_EQ(scratch.files_below("C"), before);
}

// Its 8.3 alias reaches it.
TEST_P(UnholdableNames, ItsAliasReachesIt) {
    const std::string alias = std::string("C:\\GAMES\\") + GetParam().alias;
    uint16_t attr = 0;
    EXPECT_EQ(dos_getattr(alias.c_str(), &attr), 0);
    EXPECT_EQ(attr, DOS_ATTR_DIRECTORY);
    EXPECT_EQ(host((alias + "\\INSIDE.TXT").c_str()),
              c(std::string("Games/") + GetParam().host + "/INSIDE.TXT"));
}

INSTANTIATE_TEST_SUITE_P(Names, UnholdableNames, ::testing::ValuesIn(UNHOLDABLE),
                         [](const ::testing::TestParamInfo<Unholdable>& i) {
                             return "Row" + std::to_string(i.index);
                         });

}  // namespace
