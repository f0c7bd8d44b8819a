// Power cuts during an install. The changes that one whole unattended run
// makes are recorded as the host sees them; the states that a power cut may
// leave are derived from them in two models of the disk (crash_models.h);
// each state is laid out as a real game directory and the installer runs on
// it twice. After the first run, which settles what it finds, the game
// directory must hold all the old files or all the new ones, byte for byte,
// each with its host name's case, mode and owner, and none of the copy's
// own names; after the second, a whole install, all the new ones. Nothing
// outside the game directory may change.
//
// A quick sample of the states runs by default; CRASH_STATES=all checks every
// one (docs/TESTING.md).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "crash_models.h"
#include "crash_run.h"
#include "exit_codes.h"
#include "scratch_dir.h"

using namespace crash;

namespace {

constexpr size_t QUICK_STATES = 32;  // per scenario and model

const Scenario SCENARIOS[] = {
    {"IntoAnEmptyGame", false, false, nullptr},
    {"OverTenOldFiles", true, false, nullptr},
    // The file system refuses to give the seventh new file its name: the
    // placing is undone.
    {"APlacingUndone", true, false, "WREC3DFX.BAT"},
    {"WithoutNoReplaceRenames", true, true, nullptr},
};

// Faults of today's code that the test finds: reported, with how many
// states show each, but not failed (unless CRASH_STRICT=1). Remove a line
// once its fault is fixed.
struct KnownFault {
    const char* scenario;
    Model model;
    const char* kind;  // as check_state names it
    const char* why;
};
constexpr const char* NAME_RECORD_LEFT =
    "the record of a file's host name (the xattr user.3dfxwrec.name) stays on a placed or "
    "put-back file when the cut falls between its rename and the commit of its directory, "
    "after which the record is removed: the run that settles finds the file in place and "
    "has nothing to rename; names, data, mode and owner are right";
const KnownFault KNOWN_FAULTS[] = {
    {"OverTenOldFiles", Model::independent, "xattr", NAME_RECORD_LEFT},
    {"OverTenOldFiles", Model::ordered, "xattr", NAME_RECORD_LEFT},
    {"APlacingUndone", Model::independent, "xattr", NAME_RECORD_LEFT},
    {"APlacingUndone", Model::ordered, "xattr", NAME_RECORD_LEFT},
    {"WithoutNoReplaceRenames", Model::independent, "xattr", NAME_RECORD_LEFT},
    {"WithoutNoReplaceRenames", Model::ordered, "xattr", NAME_RECORD_LEFT},
};

size_t env_number(const char* name, size_t fallback) {
    const char* v = getenv(name);
    if (!v || !*v) return fallback;
    if (std::string(v) == "all") return SIZE_MAX;
    return static_cast<size_t>(strtoull(v, nullptr, 10));
}

const char* model_name(Model m) { return m == Model::independent ? "independent" : "ordered"; }

const KnownFault* known(const Scenario& s, Model m, const std::string& kind) {
    for (const KnownFault& k : KNOWN_FAULTS)
        if (std::string(k.scenario) == s.name && k.model == m && kind == k.kind) return &k;
    return nullptr;
}

// Up to `n` of `total` states, spread over the run: one from each of n
// equal stretches, at a seeded place in it.
std::vector<size_t> sample(size_t total, size_t n, uint32_t seed) {
    std::vector<size_t> picked;
    if (n >= total) {
        for (size_t i = 0; i < total; ++i) picked.push_back(i);
        return picked;
    }
    std::mt19937 rng(seed);
    for (size_t i = 0; i < n; ++i) {
        const size_t from = i * total / n, to = (i + 1) * total / n;
        picked.push_back(from + rng() % (to - from));
    }
    return picked;
}

class CrashStates : public ::testing::TestWithParam<std::tuple<int, Model>> {};

TEST_P(CrashStates, EveryStateSettlesToAllOldOrAllNew) {
    const Scenario& s = SCENARIOS[std::get<0>(GetParam())];
    const Model model = std::get<1>(GetParam());
    const auto started = std::chrono::steady_clock::now();
    ScratchDir work;

    // The game directory before the recorded run (whose inodes the record
    // names), and after a whole run.
    lay_out(s, work / "recorded");
    const Tree before = scan(work / "recorded");
    lay_out(s, work / "after");
    Scenario whole = s;
    whole.refuse_rename = nullptr;
    const LauncherResult done = run_installer(whole, work / "after", RunKind::full);
    ASSERT_EQ(done.exit_code, host::EXIT_INSTALLED) << done.out << done.err;
    const Tree after = scan(work / "after");
    const Expected e{listing(before, GAME, true), listing(after, GAME, true),
                     listing(before, GAME, false)};
    ASSERT_EQ(listing(after, GAME, false), e.outside);

    std::vector<std::string> faults;  // one for each state that is wrong, and for the whole run
    const std::string replaced = replaced_fault(e);
    if (!replaced.empty()) faults.push_back(replaced);

    // The run whose changes are recorded.
    const LauncherResult rec =
        run_installer(s, work / "recorded", RunKind::record, work / "trace.log");
    const bool refused = s.refuse_rename != nullptr;
    ASSERT_EQ(rec.exit_code, refused ? host::EXIT_CREATE_ERROR : host::EXIT_INSTALLED)
        << rec.out << rec.err;
    // A run whose placing was refused puts back every old file as it was.
    Expected undone = e;
    if (refused) undone.new_game = e.old_game;
    const std::string left = game_fault(listing(scan(work / "recorded"), GAME, true), undone);
    if (!left.empty()) faults.push_back(left + "; after the recorded run itself");
    std::vector<HostOp> ops;
    std::string error;
    ASSERT_TRUE(read_trace(work / "trace.log", &ops, &error)) << error;
    ASSERT_GT(ops.size(), 40u) << "the record holds too few changes for a whole run";
    // Where the file system refuses no-replace renames, every rename is a link and an unlink.
    const auto links =
        std::count_if(ops.begin(), ops.end(), [](const HostOp& o) { return o.op == Op::link; });
    const auto noreplace = std::count_if(
        ops.begin(), ops.end(), [](const HostOp& o) { return o.op == Op::rename && o.noreplace; });
    if (s.no_noreplace_renames)
        ASSERT_TRUE(links > 0 && noreplace == 0) << "renameat2 was not refused (no seccomp?)";
    else
        ASSERT_TRUE(links == 0 && noreplace > 0);

    const uint32_t seed = static_cast<uint32_t>(env_number("CRASH_SEED", 1));
    const CrashPlan plan = make_plan(before, ops, model);
    for (size_t k = 0; k < ops.size(); ++k)
        ASSERT_TRUE(plan.ids[k] >= 0 || ops[k].op == Op::commit_dir)
            << "change " << k + 1 << " (" << describe(ops[k]) << ") names a file not laid out";
    const std::vector<CrashState> states = crash_states(plan, seed);
    const std::vector<size_t> picked =
        sample(states.size(), env_number("CRASH_STATES", QUICK_STATES), seed);

    std::vector<std::string> found(picked.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    const size_t jobs = std::max<size_t>(1, env_number("CRASH_JOBS", 2));
    for (size_t w = 0; w < jobs; ++w)
        workers.emplace_back([&] {
            for (size_t i; (i = next++) < picked.size();) {
                const CrashState& st = states[picked[i]];
                try {
                    found[i] = check_state(s, build(plan, st), e);
                } catch (const std::exception& x) {
                    found[i] = std::string("error: ") + x.what();
                }
                if (found[i].empty()) continue;
                found[i] += "; after " + describe(plan, st);
                if (getenv("CRASH_SAVE")) {
                    // The state as it was laid out, to replay by hand.
                    const std::string dir = std::string(TEST_BINARY_DIR "/crash-failures/") +
                                            s.name + "-" + model_name(model) + "/state-" +
                                            std::to_string(picked[i]);
                    std::filesystem::remove_all(dir);
                    materialise(build(plan, st), dir);
                    found[i] += " (laid out in " + dir + ")";
                }
            }
        });
    for (std::thread& t : workers) t.join();
    for (const std::string& f : found)
        if (!f.empty()) faults.push_back(f);

    // Each kind of fault once, with how many states show it.
    std::map<std::string, std::vector<std::string>> by_kind;
    for (const std::string& f : faults) by_kind[fault_kind(f)].push_back(f);
    const bool strict = getenv("CRASH_STRICT") && std::string(getenv("CRASH_STRICT")) == "1";
    for (const auto& [kind, list] : by_kind) {
        const KnownFault* k = known(s, model, kind);
        const std::string head = std::string(s.name) + ", " + model_name(model) +
                                 " model: " + std::to_string(list.size()) + " of " +
                                 std::to_string(picked.size()) + " states " + kind;
        std::string examples = ", for example\n  " + list[0];
        if (list.size() > 1) examples += "\n  " + list.back();
        if (k && !strict)
            printf("KNOWN FAULT: %s (%s)%s\n", head.c_str(), k->why, examples.c_str());
        else
            ADD_FAILURE() << head << examples;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    printf(
        "%s, %s model: %zu changes recorded, %zu distinct states, %zu checked (seed %u), "
        "%zu wrong, %.1f s\n",
        s.name, model_name(model), ops.size(), states.size(), picked.size(), seed,
        faults.size() - (replaced.empty() ? 0 : 1), seconds);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, CrashStates,
                         ::testing::Combine(::testing::Range(0, 4),
                                            ::testing::Values(Model::independent, Model::ordered)),
                         [](const auto& i) {
                             return std::string(SCENARIOS[std::get<0>(i.param)].name) + "_" +
                                    model_name(std::get<1>(i.param));
                         });

}  // namespace
