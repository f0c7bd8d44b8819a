// Random sessions of the whole program: keys, bursts, mouse moves, clicks,
// held buttons and pauses, with and without a mouse driver, on layouts where
// the game is found or not. Every session must end by itself with exit code
// 0 and the video mode restored, leave no temporary or partial file, and
// write nothing but complete payload files into one directory.
//
//   STRESS_SESSIONS=N    how many sessions (default 2000)
//   STRESS_FIRST_SEED=S  the first seed (default 1); seeds run S, S+1, ...
//   STRESS_SEED=S        just this one session
//   STRESS_JOBS=J        sessions at a time (default: the number of processors)
//   STRESS_LIST=1        print each session's seed, chunks copied and files written
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "install_fixture.h"
#include "install_layout.h"
#include "session_run.h"
#include "session_tree.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t DEFAULT_SESSIONS = 2000;

uint64_t env_number(const char* name, uint64_t fallback) {
    const char* v = getenv(name);
    if (!v || !*v) return fallback;
    char* end = nullptr;
    unsigned long long n = strtoull(v, &end, 10);
    if (*end != '\0') {
        ADD_FAILURE() << name << "=" << v << " is not a whole number; using " << fallback;
        return fallback;
    }
    return n;
}

// The processors that this process may run on (as nproc counts them).
int processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n < 1 ? 1 : (int)n;
}

TEST(RandomSessions, EveryOneEndsByItselfAndWritesOnlyCompletePayloadFiles) {
    ASSERT_EQ(built_installer().size(), INSTALLER_LENGTH) << "build the installer file first";
    std::vector<uint64_t> seeds;
    if (getenv("STRESS_SEED")) {
        seeds.push_back(env_number("STRESS_SEED", 1));
    } else {
        uint64_t first = env_number("STRESS_FIRST_SEED", 1);
        uint64_t n = env_number("STRESS_SESSIONS", DEFAULT_SESSIONS);
        for (uint64_t i = 0; i < n; ++i) seeds.push_back(first + i);
    }
    ScratchDir work;
    support::RunOptions o;
    o.jobs = (int)env_number("STRESS_JOBS", (uint64_t)processors());
    o.work_dir = work.path();
    o.save_dir = std::string(TEST_BINARY_DIR) + "/stress-failures";

    std::vector<support::Outcome> outcomes = support::run_sessions(seeds, o);
    ASSERT_EQ(outcomes.size(), seeds.size());

    int failed = 0, copies = 0, complete = 0;
    std::map<int, int> by_written;
    const bool list = getenv("STRESS_LIST") != nullptr;
    for (const support::Outcome& oc : outcomes) {
        if (list)
            printf("session %llu: %d chunks, %d files\n", (unsigned long long)oc.seed, oc.chunks,
                   oc.written);
        by_written[oc.written]++;
        copies += oc.chunks > 0;
        complete += oc.chunks == 212;
        if (oc.problems.empty()) continue;
        ++failed;
        std::string what;
        for (const std::string& p : oc.problems) what += "\n  - " + p;
        ADD_FAILURE() << "session " << oc.seed << " failed:" << what << "\n  replay it with: sh "
                      << oc.replay << "\n  or rerun it here with STRESS_SEED=" << oc.seed;
    }
    int none = by_written[0], all = by_written[10];
    printf(
        "[ stress   ] %zu sessions (seeds %llu..%llu), %d failed; %d copied, %d of them all "
        "212 chunks; payload files written: none in %d, some in %d, all ten in %d\n",
        outcomes.size(), (unsigned long long)seeds.front(), (unsigned long long)seeds.back(),
        failed, copies, complete, none, (int)outcomes.size() - none - all, all);
}

// Files below `root` and what each holds, for comparing two end states.
std::map<std::string, std::string> contents(const std::string& root) {
    std::map<std::string, std::string> m;
    for (const auto& [rel, e] : support::snapshot(root))
        m[rel] = e.type == 'f' ? read_host_file(root + "/" + rel) : std::string(1, e.type) + e.link;
    return m;
}

// A saved session, replayed by the launcher, ends where the session ended.
TEST(RandomSessions, ASavedSessionReplaysToTheSameFiles) {
    ScratchDir work;
    support::RunOptions o;
    o.work_dir = work.path();
    o.keep = true;
    // Seeds whose sessions wrote files, so that the comparison shows something.
    int compared = 0;
    for (uint64_t seed = 1; seed <= 60 && compared < 3; ++seed) {
        support::Outcome oc = support::run_sessions({seed}, o).at(0);
        ASSERT_TRUE(oc.problems.empty()) << "session " << seed << ": " << oc.problems[0];
        if (oc.written == 0) continue;
        ++compared;
        std::string dir = work / ("replay-" + std::to_string(seed));
        std::string sh = support::save_replay(support::make_session(seed), dir);
        std::string cmd = "sh '" + sh + "' >'" + dir + "/out.txt' 2>&1";
        int status = system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << cmd;
        EXPECT_EQ(WEXITSTATUS(status), 0) << read_host_file(dir + "/out.txt");
        EXPECT_TRUE(contents(work / ("s" + std::to_string(seed) + "/layout")) ==
                    contents(dir + "/layout"))
            << "the replay of session " << seed << " ended with other files than the session";
    }
    EXPECT_EQ(compared, 3) << "too few of the first sessions wrote files to compare";
}

}  // namespace
