// The lists that the help text, the manual page, README and the script
// header each write out again: the exit codes and the script commands, against
// the tables that the code takes them from.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "exit_codes.h"
#include "run_launcher.h"
#include "scratch_dir.h"
#include "script.h"

namespace {

// TEST_SOURCE_DIR must expand to a string literal, since it is joined to "/.." at compile time.
const std::string SOURCE = TEST_SOURCE_DIR "/..";

// The text from the first line that starts with `from` up to the next that starts with `to`.
std::string section(const std::string& text, const std::string& from, const std::string& to) {
    // A missing `from` gives an empty string. A missing `to` lets the section run to the end of
    // the text, and a `to` that is found is left out.
    size_t a = text.find(from);
    if (a == std::string::npos) return "";
    size_t b = text.find(to, a + from.size());
    return text.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

// Collects the first capture group of each match, so a pattern needs one. The set drops order and
// repeats, and `multiline` lets ^ match at each line's start.
std::set<std::string> matches(const std::string& text, const std::string& pattern) {
    std::set<std::string> out;
    std::regex re(pattern, std::regex::ECMAScript | std::regex::multiline);
    for (std::sregex_iterator m(text.begin(), text.end(), re), end; m != end; ++m)
        out.insert((*m)[1]);
    return out;
}

std::set<std::string> table_codes() {
    std::set<std::string> out;
    for (const host::ExitCodeText& e : host::EXIT_CODE_TEXTS) out.insert(std::to_string(e.code));
    return out;
}

// The sets must be equal, so a code missing from a document fails as much as one that the table
// lacks.
TEST(Documents, ListTheExitCodesOfTheTable) {
    const std::set<std::string> codes = table_codes();
    LauncherResult help = run_launcher({"--help"});
    ASSERT_EQ(help.exit_code, 0);
    EXPECT_EQ(matches(section(help.out, "Exit code:", "\n\n"), "^ +([0-9]+) "), codes);

    std::string page = read_host_file(SOURCE + "/docs/3dfxwrec.6");
    EXPECT_EQ(matches(section(page, ".SH EXIT STATUS", "\n.SH "), "^\\.BR? ([0-9]+)\\b"), codes);

    std::string readme = read_host_file(SOURCE + "/README.md");
    // Ends at the next bold paragraph, not at the first blank line, so a table set off by a blank
    // line stays inside.
    std::string part = section(readme, "**Exit codes.**", "\n\n**");
    ASSERT_FALSE(part.empty()) << "README has no **Exit codes.** paragraph";
    EXPECT_EQ(matches(part, "^\\| ([0-9]+)"), codes);
}

TEST(Documents, ListTheScriptCommandsOfTheTable) {
    std::set<std::string> names;
    for (size_t i = 0; i < host::SCRIPT_COMMAND_COUNT; ++i)
        names.insert(host::SCRIPT_COMMANDS[i].name);
    // Keeps an emptied table from agreeing with documents in which nothing matches.
    ASSERT_GE(names.size(), 7u);

    std::string header = read_host_file(SOURCE + "/platform/host/frontends/script.h");
    EXPECT_EQ(matches(header, "^//   ([a-z]+) "), names);

    host::Script s;
    std::string error;
    ASSERT_FALSE(host::parse_script("click left\n", "t", &s, &error));
    // A name counts only before a comma, " and" or a line's end: "a, b and c" gives a, b and c,
    // while "the commands are" gives nothing.
    EXPECT_EQ(matches(error.substr(error.find("the commands are")), "([a-z]+)(?:,| and|$)"), names)
        << error;

    std::string readme = read_host_file(SOURCE + "/README.md");
    std::string table = section(readme, "### Scripts", "\n## ");
    std::set<std::string> rows = matches(table, "^\\| `([a-z]+)");
    std::set<std::string> second = matches(table, "^\\| `[^`]*`, `([a-z]+)");  // two on one row
    rows.insert(second.begin(), second.end());
    EXPECT_EQ(rows, names);

    std::string page = read_host_file(SOURCE + "/docs/3dfxwrec.6");
    std::string scripts = section(page, ".SH SCRIPTS", "\n.SH ");
    // Takes .B and .BI lines only. For a line `.BR a " | " b`, `first` yields a and `paired`
    // yields b.
    std::set<std::string> tags = matches(scripts, "^\\.BI? ([a-z]+)");
    std::set<std::string> paired = matches(scripts, "^\\.BR? [a-z]+ \" \\| \" ([a-z]+)");
    std::set<std::string> first = matches(scripts, "^\\.BR ([a-z]+) ");
    tags.insert(paired.begin(), paired.end());
    tags.insert(first.begin(), first.end());
    EXPECT_EQ(tags, names);
}

}  // namespace
