#include "config/format_handlers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "config/config_reader.h"
#include "input/apache_format.h"
#include "input/format_listing.h"
#include "records/run_values.h"
#include "test_support.h"

namespace {

std::string listing(const FormatList* list) {
  char* text = nullptr;
  std::size_t size = 0;
  // open_memstream sets the pointer and size reliably only after a flush or close, so the string
  // is built after fclose. The buffer comes from malloc and has to be freed here.
  std::FILE* out = open_memstream(&text, &size);
  print_format_list(out, list);
  std::fclose(out);
  std::string result(text, size);
  std::free(text);
  return result;
}

// One builtin name installs three formats. The first wants HTTP at the end of the quoted request,
// the last takes the request as a single item. The \\n in each line is printed as two characters
// to show the end of the format, and a real newline follows.
const std::string kCombinedListing =
    "      %S %j %u [%d/%M/%Y:%h:%n:%j] \"%j%w%r%wHTTP%j\" %c %b \"%f\" \"%B\"\\n\n"
    "      %S %j %u [%d/%M/%Y:%h:%n:%j] \"%j%w%r\" %c %b \"%f\" \"%B\"\\n\n"
    "      %S %j %u [%d/%M/%Y:%h:%n:%j] \"%r\" %c %b \"%f\" \"%B\"\\n\n";

class FormatHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    s = &fresh_settings();
    set_owned_string(&g_diag.warning_classes, "CDEFLMR");
    set_owned_string(&g_diag.debug_classes, "");
    plain_messages();
  }
  void command(const char* keyword, const char* arg, int count = 1) {
    std::string word = keyword;
    std::string text = arg != nullptr ? arg : "";
    config_dispatch(*s, word.data(), arg != nullptr ? text.data() : nullptr, nullptr, count);
  }
  // The declared logfile whose name ends in `name`.
  LogfileEntry* logfile(const std::string& name) {
    for (LogfileEntry* entry = s->logfiles; entry != nullptr; entry = entry->next) {
      std::string path = entry->name;
      if (path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0) return entry;
    }
    ADD_FAILURE() << "no logfile " << name;
    static LogfileEntry none;
    return &none;
  }
  CapturedErrors errors;
  Settings* s = nullptr;
};

TEST_F(FormatHandlers, ABuiltinNameInAnyCaseInstallsItsFormatsInOrder) {
  command("LOGFORMAT", "combined");
  EXPECT_EQ(listing(g_run.current_formats), kCombinedListing);
  EXPECT_EQ(errors.text(), "");
}

TEST_F(FormatHandlers, DefaultAndAutoAreReplacedByTheNextFormat) {
  EXPECT_EQ(listing(g_run.current_formats), "      <Automatic detection>\\n\n");
  EXPECT_EQ(listing(g_run.default_formats), "      <Automatic detection>\\n\n");
  EXPECT_TRUE(g_run.current_formats->replace_on_next);
  command("LOGFORMAT", "COMMON");
  EXPECT_EQ(listing(g_run.current_formats).find("<Automatic"), std::string::npos);
  // COMMON also brings exactly three formats, so the automatic entry was replaced and not merely
  // pushed down the list.
  EXPECT_EQ(g_run.current_formats->next->next->next, nullptr);
  command("LOGFORMAT", "%S %r");
  // AUTO clears the formats gathered so far instead of joining them, and is itself replaced by the
  // next format.
  command("LOGFORMAT", "AUTO");
  EXPECT_EQ(listing(g_run.current_formats), "      <Automatic detection>\\n\n");
  command("LOGFORMAT", "(%S) %r");
  EXPECT_EQ(listing(g_run.current_formats), "      (%S) %r\\n\n");
}

// Formats given in a row add up until a LOGFILE takes them. The next LOGFORMAT then starts a new
// list, because adding to the old one would change the formats of first.log afterwards.
TEST_F(FormatHandlers, ALogfileKeepsTheFormatsBeforeItAndTheNextFormatStartsAfresh) {
  command("LOGFORMAT", "%S %r");
  command("LOGFORMAT", "%r %b");
  command("LOGFILE", "first.log");
  command("LOGFORMAT", "%v %r");
  command("LOGFILE", "second.log");
  EXPECT_EQ(listing(logfile("first.log")->formats), "      %S %r\\n\n      %r %b\\n\n");
  EXPECT_EQ(listing(logfile("second.log")->formats), "      %v %r\\n\n");
}

TEST_F(FormatHandlers, LogfilesLeftOnDefaultTakeTheDefaultList) {
  command("DEFAULTLOGFORMAT", "COMBINED");
  command("LOGFILE", "plain.log");
  command("LOGFORMAT", "COMMON");
  command("LOGFILE", "common.log");
  // Called directly here; until this step plain.log still has the list that was current when it
  // was declared.
  use_default_formats(*s);
  EXPECT_EQ(logfile("plain.log")->formats, g_run.default_formats);
  EXPECT_EQ(listing(g_run.default_formats), kCombinedListing);
  EXPECT_NE(logfile("common.log")->formats, g_run.default_formats);
}

TEST_F(FormatHandlers, ABadFormatIsReportedWithItsReasonAndAddsNothing) {
  struct Case {
    const char* format;
    int count;
    const char* expected;
  };
  const Case cases[] = {
      {"%Z", 1,
       "quorix: Warning C: Bad argument in configuration command: ignoring it:\n  LOGFORMAT %Z\n"
       "quorix: ...cont..:   (reason: an unknown item code is present)\n"},
      {"%S %S", 1,
       "quorix: Warning C: Bad argument in configuration command: ignoring it:\n  LOGFORMAT \"%S %S\"\n"
       "quorix: ...cont..:   (reason: one item occurs twice in format)\n"},
      {"%q", kFromCommandLine,
       "quorix: Warning C: Bad argument in command line argument LOGFORMAT: ignoring it\n"
       "quorix: ...cont..:   (reason: query string without filename)\n"},
  };
  for (const Case& c : cases) {
    CapturedErrors one;
    plain_messages();
    FormatList* before = g_run.current_formats;
    command("LOGFORMAT", c.format, c.count);
    EXPECT_EQ(one.text(), c.expected);
    EXPECT_EQ(g_run.current_formats, before);
    EXPECT_EQ(listing(g_run.current_formats), "      <Automatic detection>\\n\n");
  }
}

TEST_F(FormatHandlers, ArgumentCountsAreChecked) {
  command("LOGFORMAT", nullptr, 0);
  std::string word = "LOGFORMAT";
  std::string first = "%S %r";
  std::string second = "extra";
  // Called without the helper, which passes no second argument. The surplus word is ignored with a
  // warning but the first argument still counts, whereas a command with none is dropped entirely.
  config_dispatch(*s, word.data(), first.data(), second.data(), 2);
  EXPECT_EQ(errors.text(),
            "quorix: Warning C: Not enough arguments for configuration command: ignoring it:\n  LOGFORMAT\n"
            "quorix: Warning C: Too many arguments for configuration command: ignoring end of line starting:\n"
            "  LOGFORMAT \"%S %r\" extra\n");
  EXPECT_EQ(listing(g_run.current_formats), "      %S %r\\n\n");
}

TEST(ApacheTranslate, DirectivesBecomeItems) {
  // Directives with no native counterpart, such as %l and %P, become %j so that their place in the
  // line is still accounted for. Conditions like the 200,304 in %!200,304s are dropped, and
  // escaped quotes lose their backslash. A lone % at the end stays, while an unclosed brace
  // swallows the rest of the text.
  const std::pair<const char*, const char*> cases[] = {
      {"%h %l %u %t \\\"%r\\\" %>s %b", "%S %j %u [%d/%M/%Y:%h:%n:%j] \"%j%w%r%wHTTP%j\" %c %b"},
      {"%h %l %u %t \"%r\" %s %b \"%{Referer}i\" \"%{User-agent}i\"",
       "%S %j %u [%d/%M/%Y:%h:%n:%j] \"%j%w%r%wHTTP%j\" %c %b \"%f\" \"%B\""},
      {"%a %V %{HOST}i %U %q %T %!200,304s %400,501b", "%S %v %v %r %q %t %c %b"},
      {"%{cookie}n %{X}o%X %P", "%j %j%j %j"},
      {"%{Referer}o", "%j"},
      {"text 100% sure %", "text 100%jsure %"},
      {"a %{unclosed", "a "},
      {"\\a\\\\b", "a\\b"},
  };
  for (const auto& [apache, ours] : cases) {
    const char* translated = apache_translate(apache);
    ASSERT_NE(translated, nullptr) << apache;
    EXPECT_STREQ(translated, ours) << apache;
  }
  // A time with its own layout cannot be translated, and null is the answer for the whole string,
  // not just for that directive.
  EXPECT_EQ(apache_translate("%h %{%d/%b/%Y}t %r"), nullptr);
}

TEST_F(FormatHandlers, ApacheFormatsCompileUnderTheirTranslatedName) {
  command("APACHELOGFORMAT", "%h %l %u %t \\\"%r\\\" %>s %b \\\"%{Referer}i\\\" \\\"%{User-Agent}i\\\"");
  EXPECT_EQ(listing(g_run.current_formats), "      %S %j %u [%d/%M/%Y:%h:%n:%j] \"%j%w%r%wHTTP%j\" %c %b \"%f\" \"%B\"\\n\n");
  // The translation succeeds and the compiler then refuses the result, so the warning quotes the
  // translated %S%j. The next command fails in the translation itself and gets a different warning
  // with no reason line.
  command("APACHEDEFAULTLOGFORMAT", "%h%l");
  command("APACHELOGFORMAT", "%h %{%H:%M}t");
  EXPECT_EQ(errors.text(),
            "quorix: Warning C: Bad argument in configuration command: ignoring it:\n"
            "  APACHEDAFAULTLOGFORMAT -> DEFAULTLOGFORMAT %S%j\n"
            "quorix: ...cont..:   (reason: an unterminated string is present)\n"
            "quorix: Warning C: Sorry, can't parse \"%...{format}t\" in APACHELOGFORMAT: ignoring whole line\n");
}

}  // namespace
