/*
 * Turns include and exclude commands into a linked list of patterns and checks the verdicts that
 * list gives on names. A test feeds commands through include_add, which puts new entries at the
 * head, then reads the patterns back or asks is_included or is_page. The order of commands
 * therefore matters: the newest matching entry decides, and the oldest sets what happens to a name
 * that matches nothing. Warnings are captured from SetUp on, so refusals can be compared as whole
 * text.
 */
#include "process/include_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "config/include_commands.h"
#include "process/regex.h"
#include "test_support.h"

namespace {

char kAllClasses[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

class IncludeListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_owned_string(&g_diag.warning_classes, kAllClasses);
    errors_ = std::make_unique<UnwrappedErrors>();
  }

  // One command, as a configuration line gives it.
  void command(const char* keyword, const char* argument, bool include, bool dot = false, bool slash = false) {
    // include_add takes writable text, hence the copy. It dies when this helper returns, so
    // entries need text of their own for patterns() to read later.
    std::string copy = argument;
    include_add(&list_, keyword, copy.data(), nullptr, 1, include, dot, slash);
  }

  // Walks from the head, so expected lists are written in the reverse order of the commands.
  std::vector<std::string> patterns() const {
    std::vector<std::string> out;
    for (const IncludeEntry* e = list_; e != nullptr; e = e->next) out.push_back(e->pattern);
    return out;
  }

  bool included(const char* name, bool page = false) const { return is_included(name, page, list_, match_); }

  std::unique_ptr<UnwrappedErrors> errors_;
  IncludeEntry* list_ = nullptr;
  mutable RegexMatch match_;
};

TEST_F(IncludeListTest, LaterCommandWinsAndTheFirstSetsTheDefault) {
  command("FILEINCLUDE", "*.html", true);
  command("FILEEXCLUDE", "/private/*", false);
  EXPECT_FALSE(included("/private/a.html"));
  EXPECT_TRUE(included("/a.html"));
  EXPECT_FALSE(included("/x.gif"));
  EXPECT_EQ(errors_->text(), "");
}

TEST_F(IncludeListTest, SingleExcludeLetsEverythingElseIn) {
  EXPECT_TRUE(included("/anything"));
  // An empty list lets names in, and so does a list begun by an exclude: /x.png passes without
  // matching.
  command("FILEEXCLUDE", "*.gif", false);
  EXPECT_FALSE(included("/x.gif"));
  EXPECT_TRUE(included("/x.png"));
  EXPECT_EQ(list_->type, kExcludeWildcard);
}

TEST_F(IncludeListTest, TheWordPagesStandsForEveryPage) {
  // The word is recognised in any case and stored in lower case. It then goes by the page flag the
  // caller passes, not by the name.
  command("FILEEXCLUDE", "PaGeS", false);
  EXPECT_EQ(patterns(), std::vector<std::string>{"pages"});
  EXPECT_FALSE(included("/index.html", true));
  EXPECT_TRUE(included("/x.gif", false));
  // As text it is never matched, even by a name that reads "pages".
  EXPECT_TRUE(included("pages", false));
}

TEST_F(IncludeListTest, CommaListsSplitStripAndStackNewestFirst) {
  // The dot flag takes the leading dot off both pieces.
  command("TYPEINCLUDE", ".html,.htm", true, true);
  EXPECT_EQ(patterns(), (std::vector<std::string>{"htm", "html"}));
  IncludeEntry* types = list_;
  list_ = nullptr;
  // The slash flag takes one trailing slash off a piece, and the empty piece between the two
  // commas adds no entry.
  command("DIRINCLUDE", "/images/,,/icons/", true, false, true);
  EXPECT_EQ(patterns(), (std::vector<std::string>{"/icons", "/images"}));
  list_ = nullptr;
  // Only one character goes; an empty argument stays empty.
  command("DOMEXCLUDE", "..uk", false, true);
  command("REFSITEEXCLUDE", "", false, false, true);
  command("REFSITEEXCLUDE", "//", false, false, true);
  EXPECT_EQ(patterns(), (std::vector<std::string>{"/", "", ".uk"}));
  EXPECT_EQ(types->type, kIncludeWildcard);
  EXPECT_EQ(errors_->text(), "");
}

TEST_F(IncludeListTest, ExpressionsKeepTheirCommasAndPrefix) {
  // An argument that begins with an expression prefix is not split, or the comma in {1,2} would
  // cut it in two.
  command("FILEINCLUDE", "regexpi:\\.(gif|jpe?g){1,2}$", true);
  command("HOSTEXCLUDE", "REGEXP:^10\\.", false);
  ASSERT_EQ(patterns(), (std::vector<std::string>{"REGEXP:^10\\.", "regexpi:\\.(gif|jpe?g){1,2}$"}));
  EXPECT_EQ(list_->type, kExcludeRegex);
  EXPECT_EQ(list_->next->type, kIncludeRegex);
  EXPECT_FALSE(included("10.0.0.1"));
  EXPECT_TRUE(included("/A.JPG"));
  EXPECT_FALSE(included("/a.png"));
}

TEST_F(IncludeListTest, RefusalsAreReportedAndAddNothing) {
  command("FILEINCLUDE", "REGEXP:(", true);
  command("FILEINCLUDE", ",,,", true);
  std::string arg = "*.gif";
  std::string extra = "more";
  // A surplus argument is reported, but the first one is still used, so *.gif is the one entry
  // left at the end.
  include_add(&list_, "FILEEXCLUDE", arg.data(), extra.data(), 2, false, false, false);
  include_add(&list_, "FILEEXCLUDE", nullptr, nullptr, 0, false, false, false);
  EXPECT_EQ(patterns(), std::vector<std::string>{"*.gif"});
  EXPECT_EQ(errors_->text(),
            kBanner +
                "quorix: Warning C: Bad argument in configuration command: ignoring it:\n  FILEINCLUDE REGEXP:(\n"
                "quorix: ...cont..:   (missing closing parenthesis in regular expression)\n" +
                kHelp +
                "quorix: Warning C: Bad argument in configuration command: ignoring it:\n  FILEINCLUDE ,,,\n"
                "quorix: Warning C: Too many arguments for configuration command: ignoring end of line "
                "starting:\n  FILEEXCLUDE *.gif more\n"
                "quorix: Warning C: Not enough arguments for configuration command: ignoring it:\n"
                "  FILEEXCLUDE\n");
}

TEST_F(IncludeListTest, BadPieceOfAListIsNamedAlone) {
  // This argument does not begin with the prefix, so it is split first; the good piece stays and
  // the warning quotes the bad one.
  command("FILEINCLUDE", "*.html,REGEXP:[a", true);
  EXPECT_EQ(patterns(), std::vector<std::string>{"*.html"});
  EXPECT_EQ(errors_->text(),
            kBanner +
                "quorix: Warning C: Bad argument in configuration command: ignoring it:\n  FILEINCLUDE REGEXP:[a\n"
                "quorix: ...cont..:   (missing terminating ] for character class in regular expression)\n" +
                kHelp);
}

TEST_F(IncludeListTest, DefaultPagesAreDirectoriesAndHtml) {
  command("PAGEINCLUDE", "*/", true);
  command("PAGEINCLUDE", "REGEXPI:\\.html?$", true);
  EXPECT_TRUE(is_page("/docs/", list_, kFileItem, match_));
  EXPECT_TRUE(is_page("/a.HTM?x=1", list_, kFileItem, match_));
  EXPECT_TRUE(is_page("/a.html?b.gif", list_, kFileItem, match_));
  EXPECT_FALSE(is_page("/a.gif?b.html", list_, kFileItem, match_));
  EXPECT_FALSE(is_page("/a.gif", list_, kFileItem, match_));
  EXPECT_TRUE(is_page("/a.gif", list_, kReferrerItem, match_));
  EXPECT_FALSE(is_page("/a.html", list_, kHostItem, match_));
  EXPECT_FALSE(is_page("/a.html", list_, kBrowserItem, match_));
}

TEST_F(IncludeListTest, PagesInThePageListNeverMatches) {
  command("PAGEINCLUDE", "*.gif", true);
  // This entry is the newest, yet the older *.gif still decides /a.gif.
  command("PAGEINCLUDE", "pages", true);
  EXPECT_TRUE(is_page("/a.gif", list_, kFileItem, match_));
  EXPECT_FALSE(is_page("/a.html", list_, kFileItem, match_));
}

TEST_F(IncludeListTest, FoldingLowersWildcardsAndMakesRegexpCaseless) {
  command("FILEINCLUDE", "/Docs/*.HTML?Q=X", true);
  command("FILEEXCLUDE", "REGEXP:^/PRIVATE", false);
  command("FILEEXCLUDE", "REGEXPI:^/Secret", false);
  // Kept to show that an expression already caseless is not compiled again.
  const CompiledRegex* caseless_before = list_->regex;
  fold_list_case(list_);
  // Wildcards are lowered up to the question mark, so Q=X keeps its case. Expressions keep their
  // text, although ^/PRIVATE now matches /private/a.
  EXPECT_EQ(patterns(), (std::vector<std::string>{"REGEXPI:^/Secret", "REGEXP:^/PRIVATE", "/docs/*.html?Q=X"}));
  EXPECT_EQ(list_->regex, caseless_before);
  EXPECT_FALSE(included("/private/a"));
  EXPECT_FALSE(included("/secret/a"));
  EXPECT_TRUE(included("/docs/a.html?Q=X"));
}

}  // namespace
