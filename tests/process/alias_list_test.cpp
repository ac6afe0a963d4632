/*
 * Checks how alias commands become a list of rewrites and how a name is then rewritten by that
 * list. The fixture's alias() hands a command to alias_add, which puts a new entry at the head of
 * list_ or refuses it with a warning, and apply() runs alias_apply over a name in a fixed-size
 * buffer. Warnings go to the live capture, so tests that compare their text read it after the
 * commands. Setting list_ to null starts again with no rewrites.
 */
#include "process/alias_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "config/alias_commands.h"
#include "test_support.h"
#include "process/regex.h"

namespace {

char kAllClasses[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

constexpr std::size_t kNameBuffer = 32768;

class AliasListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_owned_string(&g_diag.warning_classes, kAllClasses);
    fresh_errors();
  }

  // Only one capture may be live: starting one closes the stream of another.
  void fresh_errors() {
    // Assignment alone would build the new capture while the old one still lives, and the old
    // one's end would then come second.
    errors_.reset();
    errors_ = std::make_unique<UnwrappedErrors>();
  }

  void alias(const char* keyword, const char* from, const char* to) {
    std::string f = from;
    std::string t = to;
    alias_add(&list_, keyword, f.data(), t.data(), 2);
  }

  // The rewrite of `name`, or the name itself when no alias applies.
  std::string apply(const std::string& name) {
    // Filling with NULs also terminates the name, so it must stay below 32768 characters; the
    // longest used here has 32767.
    buffer_.assign(kNameBuffer, '\0');
    std::memcpy(buffer_.data(), name.data(), name.size());
    alias_apply(buffer_.data(), list_, match_);
    return buffer_.data();
  }

  std::string refusal(const char* keyword, const char* from, const char* to, const std::string& reason) {
    return kBanner + "quorix: Warning C: Bad argument in configuration command: ignoring it:\n  " + keyword + " " +
           from + " " + to + "\nquorix: ...cont..:   " + reason + "\n" + kHelp;
  }

  std::unique_ptr<UnwrappedErrors> errors_;
  AliasEntry* list_ = nullptr;
  RegexMatch match_;
  std::vector<char> buffer_;
};

struct Rewrite {
  const char* from;
  const char* to;
  const char* name;
  const char* result;
};

const Rewrite kRewrites[] = {
    {"/old/*", "/new/$1", "/old/a/b.html", "/new/a/b.html"},
    {"/old/*", "/new/*", "/old/a/b.html", "/new/a/b.html"},
    {"/old/*", "/new/", "/old/a/b.html", "/new/"},
    {"x", "y$$z", "x", "y$z"},
    {"x", "$$$$", "x", "$$"},
    {"*.*.*", "$3-$2-$1", "www.example.com", "com-example-www"},
    {"/a/**/b", "[$1]", "/a/x/y/b", "[x/y]"},
    {"*", "", "anything", ""},
    {"nomatch", "z", "/a", "/a"},
    {"REGEXP:^([^.]+)\\.(.*)$", "$2 ($1)", "www.example.com", "example.com (www)"},
    {"REGEXPI:^WWW\\.(.*)", "*", "www.Example.com", "Example.com"},
    {"REGEXP:^(a)|(b)$", "<$1|$2>", "b", "<|b>"},
    {"REGEXP:^/(x)?y", "[$1]", "/y", "[]"},
};

TEST_F(AliasListTest, RewritesWithCaptures) {
  for (const Rewrite& r : kRewrites) {
    SCOPED_TRACE(std::string(r.from) + " -> " + r.to);
    // Otherwise an earlier row's pattern, such as *, would stay in the list and answer for the row
    // that must match nothing.
    list_ = nullptr;
    alias("FILEALIAS", r.from, r.to);
    ASSERT_NE(list_, nullptr);
    EXPECT_EQ(apply(r.name), r.result);
  }
  EXPECT_EQ(errors_->text(), "");
}

// The template x$$$2y$1 splits into x$ followed by $2, then y followed by $1. For a regular
// expression the stored capture is twice the number ($2 is 4, $1 is 2); for a wildcard pattern it
// is the number itself. A capture of -1 marks closing text with nothing after it.
TEST_F(AliasListTest, TemplateSegments) {
  alias("HOSTALIAS", "REGEXP:(a)(b)", "x$$$2y$1");
  ASSERT_NE(list_, nullptr);
  const SubstSegment* s = list_->to;
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->text, "x$");
  EXPECT_EQ(s->capture, 4);
  ASSERT_NE(s->next, nullptr);
  EXPECT_STREQ(s->next->text, "y");
  EXPECT_EQ(s->next->capture, 2);
  EXPECT_EQ(s->next->next, nullptr);
  EXPECT_EQ(list_->is_regex, 1);
  alias("FILEALIAS", "/*/*", "$2z");
  EXPECT_EQ(list_->to->capture, 2);
  EXPECT_STREQ(list_->to->next->text, "z");
  EXPECT_EQ(list_->to->next->capture, -1);
}

TEST_F(AliasListTest, FirstMatchingAliasDecidesInListOrder) {
  alias("FILEALIAS", "/a*", "/first");
  alias("FILEALIAS", "/a/*", "/second");
  // The later command is at the head until finalisation reverses the list.
  EXPECT_STREQ(list_->from, "/a/*");
  // Both patterns match /a/x, so the head of the list wins; /ab lacks the second slash and falls
  // through to the older entry.
  EXPECT_EQ(apply("/a/x"), "/second");
  EXPECT_EQ(apply("/ab"), "/first");
}

// A single argument is accepted when it is none, in mixed case too, and empties the list. A count
// of 3 warns but still adds the alias made of the first two arguments.
TEST_F(AliasListTest, NoneEmptiesAndOneOtherArgumentIsTooFew) {
  alias("FILEALIAS", "/a", "/b");
  std::string none = "NoNe";
  alias_add(&list_, "FILEALIAS", none.data(), nullptr, 1);
  EXPECT_EQ(list_, nullptr);
  std::string lone = "/a";
  alias_add(&list_, "FILEALIAS", lone.data(), nullptr, 1);
  alias_add(&list_, "FILEALIAS", nullptr, nullptr, 0);
  std::string from = "/a";
  std::string to = "/b";
  alias_add(&list_, "FILEALIAS", from.data(), to.data(), 3);
  ASSERT_NE(list_, nullptr);
  EXPECT_EQ(apply("/a"), "/b");
  EXPECT_EQ(errors_->text(),
            kBanner +
                "quorix: Warning C: Not enough arguments for configuration command: ignoring it:\n  FILEALIAS /a\n" +
                kHelp +
                "quorix: Warning C: Not enough arguments for configuration command: ignoring it:\n  FILEALIAS\n"
                "quorix: Warning C: Too many arguments for configuration command: ignoring end of line "
                "starting:\n  FILEALIAS /a /b\n");
}

struct Refusal {
  const char* from;
  const char* to;
  const char* reason;
};

const Refusal kRefusals[] = {
    {"/a/*/*.html", "/b/*", "(Can't have * on RHS with two *'s on LHS: use $1, $2 etc.)"},
    {"/a/*", "/b/$2", "(More substitutions on RHS than *'s on LHS)"},
    {"/a", "/b*", "(More substitutions on RHS than *'s on LHS)"},
    {"REGEXP:^(a)(b)", "*", "(Can't have * on RHS with two ('s on LHS: use $1, $2 etc.)"},
    {"REGEXP:^(a)", "$1$2", "(More substitutions on RHS than ('s on LHS)"},
    {"REGEXP:^(a)(b)", "$1$0", "(Can't parse $ substitutions on RHS)"},
    {"/a*", "x$", "(Can't parse $ substitutions on RHS)"},
    {"/a*", "$x", "(Can't parse $ substitutions on RHS)"},
    {"REGEXPI:(", "x", "(missing closing parenthesis in regular expression)"},
};

TEST_F(AliasListTest, RefusalsNameTheirReason) {
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(std::string(r.from) + " -> " + r.to);
    fresh_errors();
    alias("FILEALIAS", r.from, r.to);
    // A refused command adds no entry, so the list stays null from row to row without being reset.
    EXPECT_EQ(list_, nullptr);
    EXPECT_EQ(errors_->text(), refusal("FILEALIAS", r.from, r.to, r.reason));
  }
}

TEST_F(AliasListTest, TwoGroupsMayUseBothDollars) {
  alias("HOSTALIAS", "REGEXP:^([a-z]+)\\.([a-z]+)$", "$2.$1");
  EXPECT_EQ(apply("example.com"), "com.example");
  EXPECT_EQ(errors_->text(), "");
}

TEST_F(AliasListTest, ResultPastTheLimitLeavesTheNameAlone) {
  // The name before the rewrite and its result together may hold 32766 characters.
  alias("FILEALIAS", "a*", "$1b");
  // Here the result is as long as the name: 16383 + 16383 = 32766 fits, 16384 + 16384 = 32768 does
  // not.
  std::string name(16383, 'a');
  EXPECT_EQ(apply(name), std::string(16382, 'a') + "b");
  name += 'a';
  EXPECT_EQ(apply(name), name);
  list_ = nullptr;
  alias("FILEALIAS", "c*", "");
  // An empty result leaves the whole 32766 to the name.
  std::string whole(32766, 'c');
  EXPECT_EQ(apply(whole), "");
  whole += 'c';
  EXPECT_EQ(apply(whole), whole);
  list_ = nullptr;
  alias("FILEALIAS", "*", "$1$1");
  // Doubling takes three times the name's length: 3 * 10922 = 32766 fits, 3 * 10923 = 32769 does
  // not.
  std::string doubled(10922, 'd');
  EXPECT_EQ(apply(doubled), doubled + doubled);
  doubled += 'd';
  EXPECT_EQ(apply(doubled), doubled);
}

TEST_F(AliasListTest, FoldingLowersPatternsAndOptionallyTemplates) {
  alias("FILEALIAS", "/Old/*", "/New/$1?Q");
  alias("FILEALIAS", "REGEXP:^/PRIV(.*)", "/Hidden$1");
  // With false only the patterns are folded, so /priv/x matches while /Hidden keeps its capital.
  // With true the templates are folded too, but not from a ? onwards, which is why Q survives
  // below.
  fold_alias_case(list_, false);
  EXPECT_STREQ(list_->next->from, "/old/*");
  EXPECT_EQ(apply("/priv/x"), "/Hidden/x");
  fold_alias_case(list_, true);
  EXPECT_EQ(apply("/priv/x"), "/hidden/x");
  EXPECT_EQ(apply("/old/a"), "/new/a?Q");
}

}  // namespace
