/*
 * Turns one alias command into an entry at the head of an alias list. alias_add settles the
 * argument count, read_left_side compiles the pattern or counts its stars, template_fits checks
 * the template against the captures found, and build_template cuts it into linked segments. The
 * entry is allocated and linked after these checks, so a refused command leaves the list as it
 * was.
 */
#include "config/alias_commands.h"

#include <cstring>
#include <new>
#include <string>

#include "base/ascii.h"
#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "config/arg_messages.h"
#include "config/arg_pieces.h"
#include "process/regex.h"

namespace {

constexpr std::size_t kErrorTextSize = 256;

// The captures a pattern offers, and the character that names them in
// messages: a run of stars, or an opening parenthesis.
struct LeftSide {
  // Null for a wildcard. Otherwise alias_add either hands the expression to the new entry or frees
  // it.
  CompiledRegex* regex;
  int captures;
  char marker;
};

bool is_digit_1_to_9(char c) { return c >= '1' && c <= '9'; }

// Counts each run at its last star: "a**b*c" gives 2, because the first star of the pair is passed
// over when another follows it.
int star_runs(const char* text) {
  int runs = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '*' && c[1] != '*') ++runs;
  }
  return runs;
}

// reason_format must hold exactly one %c, which takes the marker. The reason is a continuation of
// bad_arg's warning, so bad_arg has to come first.
void refuse(const char* keyword, char* from, char* to, int arg_count, const char* reason_format, char marker) {
  bad_arg(keyword, kStyleNoHelp, from, to, arg_count);
  warning('C', kStyleContinuation, reason_format, marker);
}

// The highest capture the template asks for, or -1 when a '$' is followed by
// neither "$" nor a digit 1 to 9.
int highest_substitution(const char* to) {
  // A '*' stands for capture 1, so "x*" gives 1 and "x*$3" gives 3.
  int highest = std::strchr(to, '*') != nullptr ? 1 : 0;
  for (const char* c = to; *c != '\0'; ++c) {
    if (*c != '$') continue;
    if (c[1] == '$') {
      // Steps over the second '$', so that "$$1" is a literal dollar and a 1 rather than capture
      // 1.
      ++c;
    } else if (is_digit_1_to_9(c[1])) {
      int n = c[1] - '0';
      if (n > highest) highest = n;
      ++c;
    } else {
      return -1;
    }
  }
  return highest;
}

// Capture n (1 to 9) sits at slot 2n of an expression's vector, and at slot
// 2(n-1) of a wildcard's, whose pairs start with the first run of stars.
int8_t capture_slot(int n, bool is_regex) { return static_cast<int8_t>(is_regex ? 2 * n : 2 * (n - 1)); }

// A capture of -1 marks a segment whose text is followed by no capture.
SubstSegment* new_segment(const std::string& text, int8_t capture) {
  auto* segment = new (xalloc(sizeof(SubstSegment))) SubstSegment{};
  segment->text = xstrdup(text.c_str());
  segment->capture = capture;
  return segment;
}

// The template is already validated: every '$' begins "$$" or "$1".."$9".
SubstSegment* build_template(const char* to, bool is_regex) {
  SubstSegment* head = nullptr;
  SubstSegment** tail = &head;
  const char* c = to;
  // Each segment is literal text up to the next capture. For an expression, "a$2b" gives {"a", 4}
  // and {"b", -1}. The body runs before the test, so an empty template still gets one segment,
  // with empty text.
  do {
    std::string text;
    int8_t capture = -1;
    for (; *c != '\0'; ++c) {
      if (*c == '$' && c[1] == '$') {
        text += '$';
        ++c;
      } else if (*c == '$') {
        capture = capture_slot(c[1] - '0', is_regex);
        // The break skips the loop's own ++c, so both the '$' and its digit are passed here.
        c += 2;
        break;
      } else if (*c == '*') {
        capture = capture_slot(1, is_regex);
        ++c;
        break;
      } else {
        text += *c;
      }
    }
    *tail = new_segment(text, capture);
    tail = &(*tail)->next;
  } while (*c != '\0');
  return head;
}

// On failure the warning has been given, *left is untouched and there is no expression to free.
bool read_left_side(const char* keyword, char* from, char* to, int arg_count, LeftSide* left) {
  std::size_t prefix = regex_prefix_length(from);
  if (prefix == 0) {
    *left = LeftSide{nullptr, star_runs(from), '*'};
    return true;
  }
  char error[kErrorTextSize];
  CompiledRegex* regex = regex_compile(from + prefix, regex_prefix_is_caseless(prefix), error, sizeof error);
  if (regex == nullptr) {
    bad_arg(keyword, kStyleNoHelp, from, to, arg_count);
    warning('C', kStyleContinuation, "  (%s in regular expression)", error);
    return false;
  }
  *left = LeftSide{regex, regex_capture_count(regex), '('};
  return true;
}

bool template_fits(const char* keyword, char* from, char* to, int arg_count, const LeftSide& left) {
  // With several captures a '*' would not say which one it means. The test comes first because
  // highest_substitution counts the star as capture 1, which the later comparison would accept.
  if (left.captures >= 2 && std::strchr(to, '*') != nullptr) {
    refuse(keyword, from, to, arg_count, "  (Can't have * on RHS with two %c's on LHS: use $1, $2 etc.)",
           left.marker);
    return false;
  }
  int highest = highest_substitution(to);
  if (highest < 0) {
    bad_arg(keyword, kStyleNoHelp, from, to, arg_count);
    warning('C', kStyleContinuation, "  (Can't parse $ substitutions on RHS)");
    return false;
  }
  if (highest > left.captures) {
    refuse(keyword, from, to, arg_count, "  (More substitutions on RHS than %c's on LHS)", left.marker);
    return false;
  }
  return true;
}

}  // namespace

void alias_add(AliasEntry** list, const char* keyword, char* from, char* to, int arg_count) {
  int given = given_args(from, to, arg_count);
  if (given == 1 && same_word(from, "none")) {
    *list = nullptr;
    return;
  }
  if (given <= 1) {
    too_few_args(keyword, from, arg_count);
    return;
  }
  // Only a warning: the first two arguments still make the alias.
  if (given >= 3) too_many_args(keyword, from, to, arg_count);
  LeftSide left{};
  if (!read_left_side(keyword, from, to, arg_count, &left)) return;
  if (!template_fits(keyword, from, to, arg_count, left)) {
    regex_free(left.regex);
    return;
  }
  auto* entry = new (xalloc(sizeof(AliasEntry))) AliasEntry{};
  entry->from = xstrdup(from);
  entry->regex = left.regex;
  entry->is_regex = left.regex != nullptr ? 1 : 0;
  // is_regex must be set by now, as it picks the slot numbering: $1 is slot 2 for an expression
  // but slot 0 for a wildcard.
  entry->to = build_template(to, entry->is_regex != 0);
  entry->next = *list;
  *list = entry;
}
