/*
 * Compiles format strings and compares the chain of items and the presence levels with a table.
 * chain_text and presence_text turn both results into short strings, so that a case fits on one
 * line and a failure can be read directly. Further tests cover the rewriting of a lone %s, the
 * reason given for an error, and the built-in formats, which must compile and be found by name.
 * The compiler is given writable copies throughout, because it may change the text it reads.
 */
#include "input/format_compile.h"

#include <gtest/gtest.h>

#include <string>

#include "input/builtin_formats.h"
#include "input/format_items.h"
#include "test_support.h"

namespace {

// A chain written out item by item: the code (L for a literal, $ for the
// end of line), then the argument in brackets where there is one; w for
// "blanks follow", \n for "ends the line".
std::string chain_text(const FormatItem* item) {
  std::string out;
  // The chain ends either at a null pointer or at an item without a descriptor.
  for (; item != nullptr && item->descriptor != nullptr; item = item->next) {
    if (!out.empty()) out += ' ';
    int row = descriptor_row(*item);
    char code = item->descriptor->code;
    // Literals and the end of line are told by their table row, not by their code, and get letters
    // of their own here.
    if (row == kRowEndOfLine) out += '$';
    else if (row == kRowLiteral) out += 'L';
    else out += code;
    // Only these items have an argument worth showing: the separator that ends a string, the
    // character of a literal, or the number of a header format, as in x[3].
    bool has_arg = item->descriptor->takes_separator || row == kRowLiteral || row == kRowHeader;
    if (!has_arg) continue;
    out += '[';
    // The special values are tested first, because 255, a newline or a tab put in as it stands
    // would make the text unreadable.
    if (item->arg == 255) out += 'w';
    else if (item->arg == '\n') out += "\\n";
    else if (item->arg == '\t') out += "\\t";
    else out += static_cast<char>(item->arg);
    out += ']';
  }
  return out;
}

std::string presence_text(const PresenceVector& presence) {
  std::string out;
  // One digit per slot, so a digit's position is its slot number. This holds for levels 0 to 9.
  for (int8_t level : presence) out += static_cast<char>('0' + level);
  return out;
}

// One row of the table. In the rows below a plain %r gives the file level 2 and %*r gives it 1,
// and the status and bytes beside a file follow it: "%r %b" has bytes at 2, while "%*r %c %b" has
// status and bytes at 1.
struct CompileCase {
  const char* text;
  FormatError error;
  // Null in the error rows, which the test leaves before it compares the chain; a row that
  // compiles needs both strings.
  const char* chain;     // on success
  const char* presence;  // levels of slots 0-11, on success
};

// Presence slots: vhost file user referrer browser host | status bytes
// time | unix am/pm date.
const CompileCase kCompileCases[] = {
    // Strings end at their separator; one ending the text ends the line.
    {"%S %r", kFormatCompiled, "S[ ] r[\\n]", "020002000000"},
    {"%S%w%j", kFormatCompiled, "S[w] w j[\\n]", "000002000000"},
    {"%b", kFormatCompiled, "b $", "000000010000"},
    {"%r %b", kFormatCompiled, "r[ ] b $", "020000020000"},
    {"%*r %c %b", kFormatCompiled, "r[ ] c L[ ] b $", "010000110000"},
    {"%*S %r %T", kFormatCompiled, "S[ ] r[ ] T $", "020001002000"},
    {"%*S %*r %T", kFormatCompiled, "S[ ] r[ ] T $", "010001000000"},
    // A lone %s is the host; beside a %S it is the secondary host.
    {"%s %r", kFormatCompiled, "S[ ] r[\\n]", "020002000000"},
    {"%*s %r", kFormatCompiled, "S[ ] r[\\n]", "020001000000"},
    {"%S %s %r", kFormatCompiled, "S[ ] s[ ] r[\\n]", "020002000000"},
    // Escapes and separators.
    {"%%%r", kFormatCompiled, "L[%] r[\\n]", "020000000000"},
    {"\\t%r\\\\", kFormatCompiled, "L[\\t] r[\\] $", "020000000000"},
    {"%r\\t%b", kFormatCompiled, "r[\\t] b $", "020000020000"},
    {"%r\\n", kFormatCompiled, "r[\\n]", "020000000000"},
    {"%r%%%b", kFormatCompiled, "r[%] b $", "020000020000"},
    {"%b\\r", kFormatCompiled, "b $", "000000010000"},
    {"%v %B", kFormatCompiled, "v[ ] B[\\n]", "200020000000"},
    {"#Fields:%x3", kFormatCompiled, "L[#] L[F] L[i] L[e] L[l] L[d] L[s] L[:] x[3] $", "000000000000"},
    {"%F -> %*r", kFormatCompiled, "F[ ] L[-] L[>] L[ ] r[\\n]", "010200000000"},
    // Dates: the date level follows the file's; am/pm and Unix time are marked.
    {"[%d/%M/%Y:%h:%n:%j] %r", kFormatCompiled, "L[[] d L[/] M L[/] Y L[:] h L[:] n L[:] j[]] L[ ] r[\\n]",
     "020000000002"},
    {"%d/%m/%y %h:%n%a %*r", kFormatCompiled, "d L[/] m L[/] y L[ ] h L[:] n a L[ ] r[\\n]", "010000000011"},
    {"%U %r", kFormatCompiled, "U L[ ] r[\\n]", "020000000102"},
    {"%U %q %*r", kFormatCompiled, "U L[ ] q[ ] r[\\n]", "010000000101"},
    // Every error.
    {"no items here", kNoItemCodes, nullptr, nullptr},
    {"%f %F", kItemTwice, nullptr, nullptr},
    {"%B %A", kItemTwice, nullptr, nullptr},
    {"%y %Y", kItemTwice, nullptr, nullptr},
    {"%m %M", kItemTwice, nullptr, nullptr},
    {"%T %t", kItemTwice, nullptr, nullptr},
    {"%c %C", kItemTwice, nullptr, nullptr},
    {"%r %r", kItemTwice, nullptr, nullptr},
    {"%U %d/%m/%y %h:%n", kItemTwice, nullptr, nullptr},
    {"%U %h", kItemTwice, nullptr, nullptr},
    {"%r\\q", kUnknownEscape, nullptr, nullptr},
    {"\\q%r", kUnknownEscape, nullptr, nullptr},
    {"%r\\", kUnknownEscape, nullptr, nullptr},
    {"%S%j", kUnterminatedString, nullptr, nullptr},
    {"%F%w%r", kUnterminatedString, nullptr, nullptr},
    {"%r%*w", kUnterminatedString, nullptr, nullptr},
    {"%x7", kNoSuchBuiltin, nullptr, nullptr},
    {"%x", kNoSuchBuiltin, nullptr, nullptr},
    {"%Z", kUnknownItemCode, nullptr, nullptr},
    {"%r %", kUnknownItemCode, nullptr, nullptr},
    {"%d/%M/%Y:%h", kTimeWithoutDate, nullptr, nullptr},
    {"%a %r", kTimeWithoutDate, nullptr, nullptr},
    {"%q", kQueryWithoutFile, nullptr, nullptr},
    {"%q %S", kQueryWithoutFile, nullptr, nullptr},
    // The first error met wins.
    {"%Z\\q", kUnknownItemCode, nullptr, nullptr},
    {"\\q%Z", kUnknownEscape, nullptr, nullptr},
};

TEST(FormatCompile, EveryCaseGivesItsChainOrItsError) {
  fresh_settings();
  for (const CompileCase& c : kCompileCases) {
    std::string text = c.text;
    FormatItem* items = nullptr;
    PresenceVector presence = {};
    FormatError error = format_compile(text.data(), items, presence);
    // A wrong result stops the test here, since the checks below depend on which kind of row this
    // is.
    ASSERT_EQ(error, c.error) << c.text;
    if (c.error != kFormatCompiled) {
      // A failed compilation must leave the list null, with no partly built chain in it.
      EXPECT_EQ(items, nullptr) << c.text;
      continue;
    }
    EXPECT_EQ(chain_text(items), c.chain) << c.text;
    EXPECT_EQ(presence_text(presence), c.presence) << c.text;
  }
}

TEST(FormatCompile, TheTextSaysWhichHostALoneSecondaryHostIs) {
  std::string lone = "%s %*s";
  FormatItem* items = nullptr;
  PresenceVector presence = {};
  // The result is ignored because only the changed text matters here. With no %S in the text both
  // items become hosts, the starred one keeping its star.
  format_compile(lone.data(), items, presence);
  EXPECT_EQ(lone, "%S %*S");  // and then fails: the host twice
  // The first %% is an escaped percent sign, so the s after it is plain text and no item. With a
  // %S present, the last %s stays as it is too.
  std::string beside = "%%s %S %s";
  ASSERT_EQ(format_compile(beside.data(), items, presence), kFormatCompiled);
  EXPECT_EQ(beside, "%%s %S %s");
}

TEST(FormatCompile, EveryErrorHasItsReasonLine) {
  // The two leading spaces belong to the text, which is written as the continuation of a warning.
  const std::pair<FormatError, const char*> reasons[] = {
      {kNoItemCodes, "  (reason: no item codes are present)"},
      {kItemTwice, "  (reason: one item occurs twice in format)"},
      {kUnknownEscape, "  (reason: an unknown escape sequence is present)"},
      {kUnterminatedString, "  (reason: an unterminated string is present)"},
      {kNoSuchBuiltin, "  (reason: non-existent built-in format)"},
      {kUnknownItemCode, "  (reason: an unknown item code is present)"},
      {kTimeWithoutDate, "  (reason: time without date or vice versa)"},
      {kQueryWithoutFile, "  (reason: query string without filename)"},
  };
  for (const auto& [error, reason] : reasons) EXPECT_STREQ(format_error_reason(error), reason);
}

TEST(BuiltinFormats, EveryStringCompiles) {
  fresh_settings();
  for (int i = 0; i < kBuiltinFormatCount; ++i) {
    for (const char* text : kBuiltinFormats[i].strings) {
      // A format may have fewer strings than the array has room for; a null marks the end.
      if (text == nullptr) break;
      std::string copy = text;
      FormatItem* items = nullptr;
      PresenceVector presence = {};
      // The check does not stop the test, so one run names each string that fails.
      EXPECT_EQ(format_compile(copy.data(), items, presence), kFormatCompiled) << kBuiltinFormats[i].name << ": " << text;
    }
  }
}

TEST(BuiltinFormats, NamesAreFoundIgnoringCaseInTableOrder) {
  EXPECT_STREQ(find_builtin_format("combined")->name, "COMBINED");
  EXPECT_STREQ(find_builtin_format("Ms-Extended")->name, "MS-EXTENDED");
  // The index picks the second string of that format, so this line depends on the order of strings
  // in the built-in table.
  EXPECT_STREQ(find_builtin_format("referer")->strings[1], "%F -> %*r");
  // The whole name must match; the start of COMBINED is not enough.
  EXPECT_EQ(find_builtin_format("COMBINE"), nullptr);
  EXPECT_EQ(find_builtin_format("%S %r"), nullptr);
}

}  // namespace
