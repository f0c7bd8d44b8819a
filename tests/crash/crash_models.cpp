#include "crash_models.h"

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <unordered_set>

namespace crash {

namespace {

// The folder whose commit makes pending change `p` durable, or "" when it is
// a change of a file's inode.
const std::string* folder_of(const HostOp& o, Part part) {
    switch (o.op) {
        case Op::create: return &o.dir;
        case Op::rename: return part == Part::new_name ? &o.dir2 : &o.dir;
        case Op::link: return &o.dir2;
        case Op::unlink: return &o.dir;
        default: return nullptr;
    }
}

// Makes the kept changes on a copy of `t`, writing each file's bytes once.
Tree with_changes(const Tree& t, const std::vector<HostOp>& ops, const std::vector<int>& ids,
                  const std::vector<Pending>& changes, const std::vector<bool>& keep) {
    Tree out = t;
    std::map<int, std::string> bytes;  // files whose data changes, as they become
    for (size_t k = 0; k < changes.size(); ++k) {
        if (!keep[k]) continue;
        const HostOp& o = ops[changes[k].op];
        const int id = ids[changes[k].op];
        if ((o.op == Op::write || o.op == Op::truncate) && out.inodes.count(id)) {
            auto b = bytes.find(id);
            if (b == bytes.end()) b = bytes.emplace(id, out.inodes[id].data->bytes).first;
            if (o.op == Op::truncate) {
                b->second.resize(o.length);
            } else {
                if (b->second.size() < o.offset + o.length) b->second.resize(o.offset + o.length);
                b->second.replace(o.offset, o.length, *o.bytes);
            }
        } else {
            apply(&out, o, id, changes[k].part);
        }
    }
    for (auto& [id, b] : bytes) out.inodes[id].data = make_blob(std::move(b));
    return out;
}

}  // namespace

CrashPlan make_plan(const Tree& start, const std::vector<HostOp>& ops, Model model) {
    CrashPlan p{model, ops, inode_ids(start, ops), {start}, {{}}};
    Tree now = start;
    std::vector<Pending> pending;
    for (size_t k = 0; k < ops.size(); ++k) {
        const HostOp& o = ops[k];
        const int id = p.ids[k];
        if (model == Model::ordered) {
            apply(&now, o, id);
            p.durable.push_back(now);
            p.pending.push_back({});
            continue;
        }
        if (o.op == Op::commit_file || o.op == Op::commit_data || o.op == Op::commit_dir) {
            // The commit makes durable every pending change of its file or folder, in order.
            std::vector<Pending> rest, done;
            for (const Pending& c : pending) {
                const HostOp& q = ops[c.op];
                const std::string* f = folder_of(q, c.part);
                const bool ours =
                    o.op == Op::commit_dir ? f && *f == o.dir : !f && p.ids[c.op] == id;
                (ours ? done : rest).push_back(c);
            }
            now = with_changes(now, ops, p.ids, done, std::vector<bool>(done.size(), true));
            pending = rest;
        } else if (o.op == Op::create) {
            apply(&now, o, id, Part::inode);  // unreachable until its entry is durable
            pending.push_back({k, Part::entry});
        } else if (o.op == Op::rename && o.dir != o.dir2) {
            pending.push_back({k, Part::old_name});
            pending.push_back({k, Part::new_name});
        } else {
            pending.push_back({k, Part::all});
        }
        p.durable.push_back(now);
        p.pending.push_back(pending);
    }
    return p;
}

Tree build(const CrashPlan& plan, const CrashState& s) {
    return with_changes(plan.durable[s.point], plan.ops, plan.ids, plan.pending[s.point], s.keep);
}

std::vector<CrashState> crash_states(const CrashPlan& plan, uint32_t seed, size_t exhaustive,
                                     size_t samples) {
    std::vector<CrashState> states;
    std::unordered_set<uint64_t> seen_sets, seen_trees;
    std::mt19937 rng(seed);
    std::vector<uint64_t> durable_digest;
    for (const Tree& t : plan.durable) durable_digest.push_back(digest(t));
    auto consider = [&](size_t point, std::vector<bool> keep) {
        // The state follows from which changes reached the disk: those
        // committed by then and those kept. Equal sets give equal trees.
        std::string set = std::to_string(durable_digest[point]) + "/";
        const std::vector<Pending>& pend = plan.pending[point];
        for (size_t k = 0; k < pend.size(); ++k)
            if (keep[k])
                set += std::to_string(pend[k].op) + "." + std::to_string(int(pend[k].part)) + ",";
        if (!seen_sets.insert(std::hash<std::string>()(set)).second) return;
        CrashState s{point, std::move(keep)};
        if (seen_trees.insert(digest(build(plan, s))).second) states.push_back(std::move(s));
    };
    for (size_t point = 0; point < plan.durable.size(); ++point) {
        const size_t m = plan.pending[point].size();
        if (m <= exhaustive) {
            for (uint32_t mask = 0; mask < (1u << m); ++mask) {
                std::vector<bool> keep(m);
                for (size_t k = 0; k < m; ++k) keep[k] = mask >> k & 1;
                consider(point, keep);
            }
            continue;
        }
        consider(point, std::vector<bool>(m, true));
        consider(point, std::vector<bool>(m, false));
        for (size_t k = 0; k < m; ++k) {
            // What an ordered disk would keep: the first k changes.
            std::vector<bool> first(m, false);
            std::fill(first.begin(), first.begin() + static_cast<long>(k), true);
            consider(point, first);
            std::vector<bool> one_lost(m, true), one_kept(m, false);
            one_lost[k] = false;
            one_kept[k] = true;
            consider(point, one_lost);
            consider(point, one_kept);
        }
        for (size_t n = 0; n < samples; ++n) {
            std::vector<bool> keep(m);
            for (size_t k = 0; k < m; ++k) keep[k] = rng() & 1;
            consider(point, keep);
        }
    }
    return states;
}

std::string describe(const CrashPlan& plan, const CrashState& s) {
    auto change = [&](size_t k) {
        return std::to_string(k + 1) + " (" + describe(plan.ops[k]) + ")";
    };
    std::string d = s.point == 0 ? "a cut before the first change"
                                 : "a cut after change " + change(s.point - 1);
    std::string lost;
    const std::vector<Pending>& pend = plan.pending[s.point];
    for (size_t k = 0; k < pend.size(); ++k) {
        if (s.keep[k]) continue;
        lost += lost.empty() ? "" : ", ";
        lost += change(pend[k].op);
        if (pend[k].part == Part::old_name) lost += " its old name's removal";
        if (pend[k].part == Part::new_name) lost += " its new name";
    }
    return lost.empty() ? d : d + ", losing " + lost;
}

}  // namespace crash
