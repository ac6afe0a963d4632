#include "config/domains_file.h"

#include <cstring>
#include <string>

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

void dispatch(Settings& s, const char* keyword, char* arg1, char* arg2) {
  std::string command(keyword);
  config_dispatch(s, command.data(), arg1, arg2, kFromConfigLine);
}

// The line is kept whole for the messages; its pieces are copied out.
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
  std::string code(code_start, code_end);
  std::string digit(level, 1);
  std::string description(skip_blanks(level + 1));
  description.erase(description.find_last_not_of(" \t") + 1);
  std::string alias = "." + code + " (" + description + ")";
  // Handlers may cut their arguments, so each command gets its own copies.
  std::string level_code = code;
  dispatch(s, "DOMLEVEL", level_code.data(), digit.data());
  dispatch(s, "DOMOUTPUTALIAS", code.data(), alias.data());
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
