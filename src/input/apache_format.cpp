/*
 * Walks a LogFormat string once and appends the translation to one static buffer. Letters are
 * looked up in kDirectives and braced names in kHeaderDirectives; whatever neither table knows
 * becomes kUnknownItem, so the field keeps its place in the line. Other text is copied as it
 * stands.
 */
#include "input/apache_format.h"

#include <cstring>

#include "base/ascii.h"
#include "input/text_buffer.h"

namespace {

struct Directive {
  char letter;
  const char* items;
};

constexpr Directive kDirectives[] = {
    {'b', "%b"}, {'u', "%u"}, {'h', "%S"}, {'a', "%S"}, {'s', "%c"}, {'U', "%r"},
    {'r', "%j%w%r%wHTTP%j"}, {'t', "[%d/%M/%Y:%h:%n:%j]"}, {'T', "%t"}, {'q', "%q"},
    {'v', "%v"}, {'V', "%v"},
};

// Request headers, written %{Name}i.
struct HeaderDirective {
  const char* braced;
  const char* items;
};

constexpr HeaderDirective kHeaderDirectives[] = {
    {"{host}", "%v"},
    {"{user-agent}", "%B"},
    {"{referer}", "%f"},
};

constexpr const char* kUnknownItem = "%j";

// Modifiers between the percent sign and the letter are dropped: %>s and %!200,304s both give %c.
bool is_modifier(char c) { return (c >= '0' && c <= '9') || c == ',' || c == '!' || c == '<' || c == '>'; }

TextBuffer output;

const char* plain_directive(char letter) {
  for (const Directive& row : kDirectives) {
    if (row.letter == letter) return row.items;
  }
  return kUnknownItem;
}

// `p` stands on the opening brace. Returns where reading goes on, or null
// when the translation ends (no closing brace) or fails (`failed` set).
const char* brace_directive(const char* p, bool& failed) {
  for (const HeaderDirective& row : kHeaderDirectives) {
    std::size_t length = std::strlen(row.braced);
    if (starts_with_word(p, row.braced) && p[length] == 'i') {
      output.add(row.items);
      return p + length + 1;
    }
  }
  const char* close = std::strchr(p, '}');
  if (close == nullptr) return nullptr;
  if (close[1] == 't') {
    failed = true;
    return nullptr;
  }
  output.add(kUnknownItem);
  // The letter after the closing brace belongs to the directive and is skipped, unless the text
  // ends at the brace.
  return close[1] == '\0' ? close + 1 : close + 2;
}

}  // namespace

const char* apache_translate(const char* text) {
  output.clear();
  const char* p = text;
  while (*p != '\0') {
    // The backslash of an escape is dropped, so \" gives a plain quote; one at the very end of the
    // text is copied.
    if (*p == '\\' && p[1] != '\0') ++p;
    if (*p != '%' || p[1] == '\0') {
      output.add(*p++);
      continue;
    }
    ++p;
    while (is_modifier(*p)) ++p;
    if (*p == '{') {
      bool failed = false;
      p = brace_directive(p, failed);
      if (failed) return nullptr;
      if (p == nullptr) break;
      continue;
    }
    if (*p == '\0') {
      output.add(kUnknownItem);
      break;
    }
    output.add(plain_directive(*p++));
  }
  return output.text();
}
