#include "config/domains_file.h"

#include <cstring>

#include "base/ascii.h"
#include "base/diagnostics.h"
#include "base/plain_file.h"
#include "config/config_reader.h"

namespace {

// Domains lines are short; anything this long is not one.
constexpr std::size_t kLongDomainsLine = 250;
constexpr int kLongLineShown = 70;
constexpr int kFromConfigLine = 2;


char* skip_blanks(char* p) {
  while (is_blank(*p)) ++p;
  return p;
}

char* skip_word(char* p) {
  while (*p != '\0' && !is_blank(*p)) ++p;
  return p;
}

// Room for a copy of any piece of a line, and for the alias text made from
// the code and the description, which together are shorter than the line.
constexpr std::size_t kPieceRoom = kLongDomainsLine + 8;

// Appends the bytes from `from` to `to` at `end`; returns the new end.
char* copy_text(char* end, const char* from, const char* to) {
  std::memcpy(end, from, static_cast<std::size_t>(to - from));
  return end + (to - from);
}

char* copy_text(char* end, const char* text) { return copy_text(end, text, text + std::strlen(text)); }

void dispatch(Settings& s, const char* keyword, char* arg1, char* arg2) {
  char command[sizeof "DOMOUTPUTALIAS"];
  std::strcpy(command, keyword);
  config_dispatch(s, command, arg1, arg2, kFromConfigLine);
}

// The line is kept whole for the messages; its pieces are copied out, as
// handlers may cut their arguments and each command gets its own copies.
void read_domains_line(Settings& s, char* line) {
  char* code_start = skip_blanks(line);
  char* code_end = skip_word(code_start);
  if (*code_end == '\0') {
    warning('C', kStyleNormal, "Ignoring incomplete line in domains file\n%s", line);
    return;
  }
  char* level = skip_blanks(code_end);
  if (*level < '1' || *level > '9' || !is_blank(level[1])) {
    warning('C', kStyleNormal, "Ignoring corrupt line in domains file\n%s", line);
    return;
  }
  const char* description = skip_blanks(level + 1);
  const char* description_end = description + std::strlen(description);
  while (description_end > description && is_blank(description_end[-1])) --description_end;

  char level_code[kPieceRoom];
  char code[kPieceRoom];
  char digit[] = {*level, '\0'};
  char alias[kPieceRoom];
  *copy_text(level_code, code_start, code_end) = '\0';
  *copy_text(code, code_start, code_end) = '\0';
  char* end = copy_text(copy_text(alias, "."), code_start, code_end);
  end = copy_text(copy_text(end, " ("), description, description_end);
  *copy_text(end, ")") = '\0';
  dispatch(s, "DOMLEVEL", level_code, digit);
  dispatch(s, "DOMOUTPUTALIAS", code, alias);
}

}  // namespace

void read_domains_file(std::FILE* stream, Settings& s) {
  char* const line = aux_line_storage();
  while (aux_read_line(stream, line, kMaxLineText) >= 0) {
    if (line[0] == '#') continue;
    if (std::strlen(line) >= kLongDomainsLine) {
      line[kLongLineShown] = '\0';
      warning('C', kStyleNormal, "Ignoring long line in domains file starting\n%s", line);
      continue;
    }
    read_domains_line(s, line);
  }
}
