// The states that a power cut during a traced run may leave, in two models
// of what reaches the disk:
//
// - independent: a file's data, length and metadata persist only through a
//   commit of that file (fdatasync: not its metadata), a directory entry only
//   through a commit of its folder; until then each change may be lost or kept on its own. A rename
//   within one folder is one change of it; a rename between two folders is
//   a change of each, and a link and the unlink after it are two changes.
// - ordered: changes persist in the order they were made, so a cut keeps
//   every change up to some point and none after it.
//
// States are deduplicated by what the files hold; where the changes pending
// at a point are few, every subset of them is taken, else a seeded sample.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "host_trace.h"

namespace crash {

enum class Model { independent, ordered };

// A change, or a part of one, not yet on the disk.
struct Pending {
    size_t op;
    Part part;
};

// The run's changes with what is on the disk after each of them.
struct CrashPlan {
    Model model;
    std::vector<HostOp> ops;
    std::vector<int> ids;                       // the inode of each change
    std::vector<Tree> durable;                  // after 0, 1, ... changes
    std::vector<std::vector<Pending>> pending;  // ... and what may still be lost then
};

CrashPlan make_plan(const Tree& start, const std::vector<HostOp>& ops, Model model);

// One state: the cut after `point` changes, the pending changes there kept
// where `keep` says.
struct CrashState {
    size_t point;
    std::vector<bool> keep;
};

// Every distinct state of the plan. `exhaustive` is the most pending changes
// whose subsets are all taken; above it, `samples` random subsets (from
// `seed`) are taken beside the extremes, those that lose or keep a single
// change and those that keep the first few.
std::vector<CrashState> crash_states(const CrashPlan& plan, uint32_t seed, size_t exhaustive = 8,
                                     size_t samples = 48);

Tree build(const CrashPlan& plan, const CrashState& s);

// "cut after change 57 (rename ... ), losing 55 (...), 56 (...)", for messages.
std::string describe(const CrashPlan& plan, const CrashState& s);

}  // namespace crash
