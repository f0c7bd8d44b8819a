// The directory listings that name resolution keeps between calls: a change
// made through the file services is seen by the next lookup, and a change
// made by another process makes the lookup read the disk again, so that it
// never writes to a place that has gone, or out of the drive.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "dos_fs.h"
#include "files.h"
#include "install_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* OLD = "C:\\GAMES\\WRECK\\DATA\\OLD.TXT";

// Every file and link below `root`, with its bytes or its target; links are
// not followed.
std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
        const std::string rel = fs::relative(it->path(), root).string();
        if (it->is_symlink())
            out[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file())
            out[rel] = read_host_file(it->path().string());
    }
    return out;
}

// Runs `change` in a child process: the file services hear nothing of it.
void in_another_process(const std::function<void()>& change) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        change();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Each case gets a folder of its own: C (the drive) holds Games/Wreck/Data
// with Old.txt; "outside", beside it, has the same layout, so that a lookup
// that left the drive would find something to write.
class NameCache : public ::testing::Test {
protected:
    void TearDown() override { host::drives_reset(); }

    std::string lay_out(int n) {
        const std::string rel = "case" + std::to_string(n);
        scratch.write(rel + "/C/Games/Wreck/Data/Old.txt", "old");
        scratch.write(rel + "/outside/Wreck/Data/Old.txt", "outside");
        host::drives_reset();
        std::string err;
        EXPECT_TRUE(host::drives_map('C', scratch / (rel + "/C"), &err)) << err;
        return scratch / rel;
    }

    // Looks `names` up until the listings of the directories on their path
    // are kept (where the file system's times are coarse, only directories
    // that have not changed for a moment qualify).
    void warm_up(const std::vector<std::string>& names) {
        for (int tries = 0; tries < 300; ++tries) {
            uint16_t attr;
            for (const std::string& n : names) dos_getattr(n.c_str(), &attr);
            if (host::files_kept_listings() >= 4) return;  // C, Games, Wreck, Data
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FAIL() << "the listings were never kept";
    }

    ScratchDir scratch;
};

bool resolves(const char* dos) {
    uint16_t attr;
    return dos_getattr(dos, &attr) == 0;
}

TEST_F(NameCache, ChangesThroughTheFileServicesAreSeenAtOnce) {
    struct Case {
        const char* what;
        std::function<bool()> change;  // through the file services; true on success
        std::vector<std::pair<const char*, const char*>> found;  // DOS name, host path below C
        std::vector<const char*> gone;
    } cases[] = {
        {"rename",
         [] { return dos_rename(OLD, "C:\\GAMES\\WRECK\\DATA\\NEW.TXT") == 0; },
         {{"C:\\GAMES\\WRECK\\DATA\\new.txt", "Games/Wreck/Data/NEW.TXT"}},
         {OLD, "C:\\GAMES\\WRECK\\DATA\\old.txt"}},
        {"remove",
         [] { return dos_remove(OLD) == 0; },
         {},
         {OLD, "c:\\games\\wreck\\data\\Old.Txt"}},
        {"create",
         [] {
             dos_file* f = dos_fopen("C:\\GAMES\\WRECK\\DATA\\Made.Txt", "wb");
             return f && dos_fclose(f) == 0;
         },
         {{"C:\\GAMES\\WRECK\\DATA\\MADE.TXT", "Games/Wreck/Data/Made.Txt"},
          {OLD, "Games/Wreck/Data/Old.txt"}},
         {}},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string dir = lay_out(n++);
        std::vector<std::string> names;
        for (const auto& f : k.found) names.push_back(f.first);
        for (const char* g : k.gone) names.push_back(g);
        warm_up(names);
        ASSERT_TRUE(k.change());
        for (const auto& [dos, host] : k.found) {
            EXPECT_TRUE(resolves(dos)) << dos;
            EXPECT_EQ(host::drives_host_path(dos), dir + "/C/" + host) << dos;
        }
        for (const char* dos : k.gone) {
            EXPECT_FALSE(resolves(dos)) << dos;
            EXPECT_EQ(dos_open(dos), -1) << dos;
            EXPECT_EQ(dos_fopen(dos, "rb"), nullptr) << dos;
        }
    }
}

// The layer's own changes keep the listings they change: a directory is read
// once a run, however many names it holds and however often the run changes
// it, and what the listing says stays true.
TEST_F(NameCache, OwnChangesKeepTheListingsOfLargeDirectoriesToo) {
    const std::string dir = lay_out(0);
    for (int i = 0; i < 5000; ++i)
        std::ofstream(dir + "/C/Games/Wreck/Data/Oth" + std::to_string(i) + ".dat");
    warm_up({OLD});
    const size_t kept = host::files_kept_listings(), read = host::files_listings_read();
    int16_t status;
    dos_file* f = dos_fcreate("C:\\GAMES\\WRECK\\DATA\\MINE.TXT", &status);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dos_fwrite("mine", 4, f), 4);
    EXPECT_EQ(dos_fcommit(f), 0);
    EXPECT_EQ(dos_fclose(f), 0);
    ASSERT_EQ(dos_rename(OLD, "C:\\GAMES\\WRECK\\DATA\\ASIDE.$$$"), 0);
    ASSERT_EQ(dos_rename("C:\\GAMES\\WRECK\\DATA\\MINE.TXT", OLD), 0);
    ASSERT_EQ(dos_remove("C:\\GAMES\\WRECK\\DATA\\ASIDE.$$$"), 0);
    ASSERT_EQ(dos_commit_dir(OLD), 0);
    EXPECT_TRUE(resolves("C:\\GAMES\\WRECK\\DATA\\old.txt"));
    EXPECT_TRUE(resolves("C:\\GAMES\\WRECK\\DATA\\OTH4999.DAT"));
    EXPECT_FALSE(resolves("C:\\GAMES\\WRECK\\DATA\\ASIDE.$$$"));
    EXPECT_FALSE(resolves("C:\\GAMES\\WRECK\\DATA\\MINE.TXT"));
    // The new file took the old one's host name.
    EXPECT_EQ(host::drives_host_path(OLD), dir + "/C/Games/Wreck/Data/Old.txt");
    EXPECT_EQ(read_host_file(dir + "/C/Games/Wreck/Data/Old.txt"), "mine");
    EXPECT_EQ(host::files_kept_listings(), kept);
    EXPECT_EQ(host::files_listings_read(), read);
}

// The file services' own changes (a new file, a rename, a removal) are written
// into the kept listing, and the events that they raise are taken as theirs.
// A change by another process just before or just after one of them, before
// the next lookup, still makes the lookup read the disk again: a name made in
// another case is found, one removed is not.
TEST_F(NameCache, ChangesOfAnotherProcessAroundTheServicesOwnAreSeen) {
    struct Own {
        const char* what;
        std::function<bool()> change;
        const char* found;  // a DOS name that resolves afterwards
        const char* gone;   // one that does not
    } own[] = {
        {"create",
         [] {
             int16_t status;
             dos_file* f = dos_fcreate("C:\\GAMES\\WRECK\\DATA\\MINE.TXT", &status);
             return f && dos_fclose(f) == 0;
         },
         "C:\\GAMES\\WRECK\\DATA\\mine.txt", nullptr},
        {"rename", [] { return dos_rename(OLD, "C:\\GAMES\\WRECK\\DATA\\NEW.TXT") == 0; },
         "C:\\GAMES\\WRECK\\DATA\\new.txt", OLD},
        {"remove", [] { return dos_remove(OLD) == 0; }, nullptr, OLD},
    };
    struct Theirs {
        const char* what;
        std::function<void(const std::string& data)> change;  // in another process
        const char* found;
        const char* gone;
    } theirs[] = {
        {"a file made in another case",
         [](const std::string& d) { std::ofstream(d + "/Theirs.txt") << "x"; },
         "C:\\GAMES\\WRECK\\DATA\\THEIRS.TXT", nullptr},
        {"a file removed", [](const std::string& d) { fs::remove(d + "/Keep.txt"); }, nullptr,
         "C:\\GAMES\\WRECK\\DATA\\KEEP.TXT"},
        {"a file renamed to another case",
         [](const std::string& d) { fs::rename(d + "/Keep.txt", d + "/kEEP.tXT"); },
         "C:\\GAMES\\WRECK\\DATA\\KEEP.TXT", nullptr},
    };
    int n = 0;
    for (const Own& o : own)
        for (const Theirs& t : theirs)
            for (bool theirs_first : {true, false}) {
                SCOPED_TRACE(std::string(o.what) + ", " + t.what +
                             (theirs_first ? ", theirs first" : ""));
                const int k = n++;
                const std::string data = lay_out(k) + "/C/Games/Wreck/Data";
                scratch.write("case" + std::to_string(k) + "/C/Games/Wreck/Data/Keep.txt", "keep");
                warm_up({OLD, "C:\\GAMES\\WRECK\\DATA\\KEEP.TXT",
                         "C:\\GAMES\\WRECK\\DATA\\THEIRS.TXT"});
                if (theirs_first) in_another_process([&] { t.change(data); });
                ASSERT_TRUE(o.change());
                if (!theirs_first) in_another_process([&] { t.change(data); });
                for (const char* dos : {o.found, t.found})
                    if (dos) {
                        EXPECT_TRUE(resolves(dos)) << dos;
                    }
                for (const char* dos : {o.gone, t.gone})
                    if (dos) {
                        EXPECT_FALSE(resolves(dos)) << dos;
                    }
                if (t.found) {
                    const std::string host = host::drives_host_path(t.found);
                    EXPECT_TRUE(fs::exists(host)) << host;
                }
            }
}

// A child process after fork starts with the parent's listings: what it
// changes through its own file services, the parent still sees.
TEST_F(NameCache, AChildThatUsesTheFileServicesLeavesTheParentsViewTrue) {
    const std::string dir = lay_out(0);
    warm_up({OLD, "C:\\GAMES\\WRECK\\DATA\\new.txt"});
    in_another_process([] {
        if (dos_rename(OLD, "C:\\GAMES\\WRECK\\DATA\\NEW.TXT") != 0) _exit(1);
        if (!resolves("C:\\GAMES\\WRECK\\DATA\\new.txt")) _exit(1);
    });
    EXPECT_TRUE(resolves("C:\\GAMES\\WRECK\\DATA\\new.txt"));
    EXPECT_EQ(host::drives_host_path("C:\\GAMES\\WRECK\\DATA\\new.txt"),
              dir + "/C/Games/Wreck/Data/NEW.TXT");
    EXPECT_FALSE(resolves(OLD));
}

TEST_F(NameCache, ChangesBehindItsBackFallBackToAFreshLookup) {
    struct Case {
        const char* what;
        std::function<void(const std::string& dir)> change;  // in another process
        const char* dos;                                     // written afterwards
        const char* lands;  // where the bytes must land, below C; nullptr: refused
    };
    auto mv = [](const std::string& from, const std::string& to) { fs::rename(from, to); };
    auto ln = [](const std::string& target, const std::string& at) {
        fs::create_symlink(target, at);
    };
    const Case cases[] = {
        {"a file made in another case, where the listing had no such name",
         [](const std::string& d) { std::ofstream(d + "/C/Games/Wreck/Data/Newer.txt") << "x"; },
         "C:\\GAMES\\WRECK\\DATA\\NEWER.TXT", "Games/Wreck/Data/Newer.txt"},
        {"the file renamed to another case",
         [&](const std::string& d) {
             mv(d + "/C/Games/Wreck/Data/Old.txt", d + "/C/Games/Wreck/Data/old.TXT");
         },
         OLD, "Games/Wreck/Data/old.TXT"},
        {"a file renamed in from another directory, in another case",
         [&](const std::string& d) {
             std::ofstream(d + "/C/Games/Came.txt") << "came";
             mv(d + "/C/Games/Came.txt", d + "/C/Games/Wreck/Data/Came.txt");
         },
         "C:\\GAMES\\WRECK\\DATA\\CAME.TXT", "Games/Wreck/Data/Came.txt"},
        {"the file removed",
         [](const std::string& d) { fs::remove(d + "/C/Games/Wreck/Data/Old.txt"); }, OLD,
         "Games/Wreck/Data/OLD.TXT"},
        {"the game directory moved away and another made in another case",
         [&](const std::string& d) {
             mv(d + "/C/Games/Wreck", d + "/C/Games/Moved");
             fs::create_directories(d + "/C/Games/wreck/Data");
         },
         OLD, "Games/wreck/Data/OLD.TXT"},
        {"the data directory replaced by an empty one",
         [&](const std::string& d) {
             mv(d + "/C/Games/Wreck/Data", d + "/C/Games/Wreck/Gone");
             fs::create_directories(d + "/C/Games/Wreck/Data");
         },
         OLD, "Games/Wreck/Data/OLD.TXT"},
        {"the game directory replaced by a link to another folder of the drive",
         [&](const std::string& d) {
             mv(d + "/C/Games/Wreck", d + "/C/Games/Moved");
             fs::create_directories(d + "/C/Other/Data");
             ln(d + "/C/Other", d + "/C/Games/Wreck");
         },
         OLD, "Other/Data/OLD.TXT"},
        {"the game directory moved away, nothing in its place",
         [&](const std::string& d) { mv(d + "/C/Games/Wreck", d + "/C/Games/Moved"); }, OLD,
         nullptr},
        {"the game directory replaced by a link out of the drive",
         [&](const std::string& d) {
             mv(d + "/C/Games/Wreck", d + "/C/Games/Moved");
             ln(d + "/outside/Wreck", d + "/C/Games/Wreck");
         },
         OLD, nullptr},
        {"the game directory replaced by a link out of the drive, in another case",
         [&](const std::string& d) {
             mv(d + "/C/Games/Wreck", d + "/C/Games/Moved");
             ln(d + "/outside/Wreck", d + "/C/Games/wreck");
         },
         OLD, nullptr},
        {"the data directory replaced by a relative link out of the drive",
         [&](const std::string& d) {
             mv(d + "/C/Games/Wreck/Data", d + "/C/Games/Wreck/Gone");
             ln("../../../outside/Wreck/Data", d + "/C/Games/Wreck/Data");
         },
         OLD, nullptr},
        {"the top directory replaced by a link out of the drive",
         [&](const std::string& d) {
             mv(d + "/C/Games", d + "/C/Moved");
             ln(d + "/outside/Games", d + "/C/Games");
             fs::create_directories(d + "/outside/Games/Wreck/Data");
             std::ofstream(d + "/outside/Games/Wreck/Data/Old.txt") << "outside";
         },
         OLD, nullptr},
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string dir = lay_out(n++);
        warm_up({OLD, k.dos});
        in_another_process([&] { k.change(dir); });
        const auto before = snapshot(dir);

        dos_file* f = dos_fopen(k.dos, "wb");
        auto expected = before;
        if (k.lands) {
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(dos_fwrite("new", 3, f), 3);
            EXPECT_EQ(dos_fclose(f), 0);
            EXPECT_TRUE(resolves(k.dos));
            EXPECT_EQ(host::drives_host_path(k.dos), dir + "/C/" + k.lands);
            expected[std::string("C/") + k.lands] = "new";
        } else {
            EXPECT_EQ(f, nullptr);
            if (f) dos_fclose(f);
            EXPECT_FALSE(resolves(k.dos));
            EXPECT_NE(dos_rename(k.dos, "C:\\GAMES\\WRECK\\DATA\\NEW.TXT"), 0);
            EXPECT_NE(dos_remove(k.dos), 0);
        }
        // Nothing else changed: not the old place, not outside the drive.
        EXPECT_EQ(snapshot(dir), expected);
    }
}

}  // namespace
