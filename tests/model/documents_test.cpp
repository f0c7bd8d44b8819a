// The lists that the help text, the manual page, README, the bash completion
// and the script header each write out again: the options and their
// configuration keys, the exit codes and the script commands, against the
// tables that the code takes them from.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "exit_codes.h"
#include "install.h"
#include "option_table.h"
#include "run_launcher.h"
#include "scratch_dir.h"
#include "script.h"
#include "shell.h"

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

// Each option as the documents name it: "--drive X=DIR", "--version", "-V".
std::set<std::string> table_option_tags() {
    std::set<std::string> out;
    for (const host::OptionRow& r : host::option_rows()) {
        if (!*r.name) continue;
        out.insert(host::dashed(r) + (*r.arg ? std::string(" ") + r.arg : ""));
        if (r.short_name) out.insert(std::string("-") + r.short_name);
    }
    return out;
}

// The text of a roff line such as `.BI \-\-drive " X" = DIR`: .B joins its
// words with blanks, the alternating macros (.BI, .BR, .IR) without; quotes
// group, \- is a hyphen and \e a backslash.
std::string roff_text(const std::string& line) {
    size_t sp = line.find(' ');
    std::string macro = line.substr(0, sp),
                rest = sp == std::string::npos ? "" : line.substr(sp + 1);
    std::vector<std::string> words;
    std::string w;
    bool quoted = false, in_word = false;
    for (char c : rest) {
        if (c == '"') {
            quoted = !quoted;
            in_word = true;
        } else if (c == ' ' && !quoted) {
            if (in_word) words.push_back(w);
            w.clear();
            in_word = false;
        } else {
            w += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(w);
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) out += (i && macro == ".B" ? " " : "") + words[i];
    out = std::regex_replace(out, std::regex(R"(\\-)"), "-");
    out = std::regex_replace(out, std::regex(R"(\\e)"), "\\");
    return std::regex_replace(out, std::regex(R"(\\f[BIRP])"), "");
}

// "a, b" as the set {a, b}.
void insert_split(const std::string& tags, std::set<std::string>* out) {
    for (size_t at = 0;;) {
        size_t comma = tags.find(", ", at);
        out->insert(tags.substr(at, comma - at));
        if (comma == std::string::npos) return;
        at = comma + 2;
    }
}

TEST(Documents, DescribeTheOptionsOfTheTableAndNoOthers) {
    const std::set<std::string> want = table_option_tags();
    ASSERT_GE(want.size(), 18u);

    // The manual page: the tag line after each .TP of OPTIONS.
    std::string page = read_host_file(SOURCE + "/docs/3dfxwrec.6");
    std::string options = section(page, ".SH OPTIONS", "\n.SH ");
    std::set<std::string> items;
    std::regex tag("^\\.TP\n(\\.[BIR]+ [^\n]*)", std::regex::ECMAScript | std::regex::multiline);
    for (std::sregex_iterator m(options.begin(), options.end(), tag), end; m != end; ++m)
        insert_split(roff_text((*m)[1]), &items);
    EXPECT_EQ(items, want);

    // README's option table: the first cell of each row, `--opt ARG`, `-V`, `--version`.
    std::string readme = read_host_file(SOURCE + "/README.md");
    std::string table = section(readme, "## Options", "\n## ");
    std::set<std::string> rows;
    std::regex cell("^\\| ([^|]+) \\|", std::regex::ECMAScript | std::regex::multiline);
    for (std::sregex_iterator m(table.begin(), table.end(), cell), end; m != end; ++m) {
        std::string first = (*m)[1];
        if (first == "option" || first.find("---") != std::string::npos) continue;
        insert_split(std::regex_replace(first, std::regex("`"), ""), &rows);
    }
    EXPECT_EQ(rows, want);
}

// The places that the search tries and the folders that make a directory the
// game's, in the search's order, as README and the manual page list them,
// against the program's own tables.
TEST(Documents, ListWhereTheInstallerLooks) {
    std::vector<std::string> paths, folders;
    for (const auto& p : default_paths) paths.push_back("\\" + std::string(p));
    for (const auto& d : directories) folders.push_back(d);
    ASSERT_EQ(paths.size(), 8u);

    auto in_order = [](const std::string& text, const std::string& pattern) {
        std::vector<std::string> out;
        std::regex re(pattern);
        for (std::sregex_iterator m(text.begin(), text.end(), re), end; m != end; ++m)
            out.push_back((*m)[1]);
        return out;
    };
    std::string readme = read_host_file(SOURCE + "/README.md");
    std::string part = section(readme, "**Where it looks.**", "\n\n");
    ASSERT_FALSE(part.empty()) << "README has no **Where it looks.** paragraph";
    EXPECT_EQ(in_order(part, "`(\\\\[a-z~1\\\\]+)`"), paths);
    EXPECT_EQ(in_order(part, "`(DATA[A-Z0-9\\\\]*)`"), folders);

    // The manual page: the lines of its two lists, \e for each backslash.
    std::string page = read_host_file(SOURCE + "/docs/3dfxwrec.6");
    std::string where = section(page, ".SS Where the installer looks", "\n.S");
    std::vector<std::string> lists = in_order(where, "\\.nf\n([^.]*)\\.fi");
    ASSERT_EQ(lists.size(), 2u) << where;
    auto lines = [](std::string text) {
        text = std::regex_replace(text, std::regex("\\\\e"), "\\");
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    };
    EXPECT_EQ(lines(lists[0]), paths);
    EXPECT_EQ(lines(lists[1]), folders);
}

// The configuration keys that the manual page's and README's examples show.
TEST(Documents, ShowTheConfigurationKeysOfTheTable) {
    std::set<std::string> keys;
    for (const host::OptionRow& r : host::option_rows())
        if (*r.config_key) keys.insert(r.config_key);
    ASSERT_GE(keys.size(), 6u);
    const std::string key = "^(drive [A-Z]|[a-z]+) = ";
    auto shown = [&](const std::string& block) {
        std::set<std::string> out;
        for (std::string k : matches(block, key))
            out.insert(k.rfind("drive ", 0) == 0 ? "drive X" : k);
        return out;
    };
    std::string page = read_host_file(SOURCE + "/docs/3dfxwrec.6");
    EXPECT_EQ(shown(section(section(page, ".SH CONFIGURATION", "\n.SH "), ".nf", ".fi")), keys);
    std::string readme = read_host_file(SOURCE + "/README.md");
    EXPECT_EQ(shown(section(section(readme, "**Remembered drives.**", "\n\n**"), "```", "```\n\n")),
              keys);
}

// What the bash completion offers: after "-", every option of the table and
// no other; after an option, what its argument is (files, folders, scales or
// nothing), run in a folder that holds one file and one folder.
TEST(Documents, TheBashCompletionOffersWhatTheTableSays) {
    ScratchDir dir;
    dir.mkdirs("folder");
    dir.write("file.txt", "x");
    auto complete = [&](const std::string& words, int cword) {
        int status = -1;
        std::string out = shell("cd " + dir.path() + " && bash -c 'source " + SOURCE +
                                    "/packaging/3dfxwrec.bash-completion && COMP_WORDS=(3dfxwrec " +
                                    words + ") COMP_CWORD=" + std::to_string(cword) +
                                    " && _3dfxwrec && printf \"%s\\n\" \"${COMPREPLY[@]}\"' 2>&1",
                                &status);
        EXPECT_EQ(status, 0) << out;
        std::set<std::string> got;
        std::istringstream lines(out);
        for (std::string l; std::getline(lines, l);)
            if (!l.empty()) got.insert(l);
        return got;
    };
    std::set<std::string> names;
    for (const host::OptionRow& r : host::option_rows()) {
        if (!*r.name) continue;
        names.insert(host::dashed(r));
        if (r.short_name) names.insert(std::string("-") + r.short_name);
    }
    EXPECT_EQ(complete("-", 1), names);
    const std::set<std::string> files = {"file.txt", "folder"}, folders = {"folder"};
    std::set<std::string> scales;
    for (int n = 0; n <= 8; ++n) {
        int got = -1;
        std::string why;
        ASSERT_TRUE(host::parse_scale(std::to_string(n), &got, &why)) << n;
        scales.insert(std::to_string(n));
    }
    for (const host::OptionRow& r : host::option_rows()) {
        if (!*r.name || !*r.arg) continue;
        SCOPED_TRACE(host::dashed(r));
        std::set<std::string> want;
        switch (r.value) {
            case host::Value::file: want = files; break;
            case host::Value::folder: want = folders; break;
            case host::Value::scale: want = scales; break;
            default: break;
        }
        EXPECT_EQ(complete(host::dashed(r) + " \"\"", 2), want);
    }
}

}  // namespace
