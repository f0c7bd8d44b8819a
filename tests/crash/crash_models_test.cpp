// The two disk models on a small trace of their own: a file written beside
// an old one and renamed over it, the way a careless copy would. The
// independent model must offer the states that lose an old file and the one
// whose new file is empty, and none of them once the right commits come
// between; the ordered model only the states after each change.
#include <gtest/gtest.h>

#include <set>

#include "crash_models.h"

using namespace crash;

namespace {

// A folder "g" holding OLD (bytes "old"), and the keys the trace names it by.
Tree start() {
    Tree t;
    t.dirs = {".", "g"};
    t.inodes[0] = {make_blob("old"), 0644, 0, 0, {}};
    t.entries["g"]["OLD"] = 0;
    t.keys["k-old"] = 0;
    t.next_inode = 1;
    return t;
}

HostOp op(Op kind, const std::string& key, const std::string& name = "",
          const std::string& name2 = "") {
    HostOp o;
    o.op = kind;
    o.key = key;
    o.dir = o.dir2 = "g";
    o.name = name;
    o.name2 = name2;
    if (kind == Op::write) {
        o.bytes = std::make_shared<const std::string>("new");
        o.length = 3;
    }
    return o;
}

// create NEW, write it, [commit it], rename OLD -> ASIDE, [commit g],
// rename NEW -> OLD.
std::vector<HostOp> copy(bool careful) {
    std::vector<HostOp> ops = {op(Op::create, "k-new", "NEW"), op(Op::write, "k-new")};
    if (careful) ops.push_back(op(Op::commit_file, "k-new"));
    ops.push_back(op(Op::rename, "k-old", "OLD", "ASIDE"));
    if (careful) ops.push_back(op(Op::commit_dir, ""));
    ops.push_back(op(Op::rename, "k-new", "NEW", "OLD"));
    return ops;
}

// Each state as "name=bytes ..." of folder g.
std::set<std::string> shown(const std::vector<HostOp>& ops, Model m) {
    const CrashPlan plan = make_plan(start(), ops, m);
    std::set<std::string> seen;
    for (const CrashState& s : crash_states(plan, 1)) {
        const Tree t = build(plan, s);
        std::string line;
        for (const auto& [name, id] : t.entries.at("g"))
            line += name + "=" + t.inodes.at(id).data->bytes + " ";
        seen.insert(line);
    }
    return seen;
}

TEST(CrashModels, IndependentLosesAnUncommittedRenameOrFile) {
    const std::set<std::string> careless = shown(copy(false), Model::independent);
    EXPECT_TRUE(careless.count("OLD=new "));  // the aside's rename lost: the old file is gone
    EXPECT_TRUE(careless.count("OLD= "));     // the new file's data lost
    EXPECT_TRUE(careless.count("OLD=old "));  // nothing kept
    EXPECT_TRUE(careless.count("ASIDE=old OLD=new "));  // everything kept

    const std::set<std::string> careful = shown(copy(true), Model::independent);
    EXPECT_FALSE(careful.count("OLD=new "));
    EXPECT_FALSE(careful.count("OLD= "));
    EXPECT_TRUE(careful.count("ASIDE=old OLD=new "));
    EXPECT_TRUE(careful.count("ASIDE=old NEW=new "));
}

TEST(CrashModels, OrderedKeepsEachPrefix) {
    const std::set<std::string> ordered = shown(copy(false), Model::ordered);
    EXPECT_EQ(ordered, (std::set<std::string>{"OLD=old ", "NEW= OLD=old ", "NEW=new OLD=old ",
                                              "ASIDE=old NEW=new ", "ASIDE=old OLD=new "}));
}

}  // namespace
