#include "config/config_line.h"

#include <cstring>

#include "base/ascii.h"
#include "base/diagnostics.h"
#include "base/plain_file.h"

namespace {

// A joined command line of this length or more is refused, and this much of
// it is shown so the user can find it.
constexpr std::size_t kLongCommandLine = 255;
constexpr std::size_t kLongLineShown = 70;

bool ends_command(char c) { return c == '\0' || c == '#'; }

char* skip_blanks(char* p) {
  while (is_blank(*p)) ++p;
  return p;
}

char* bare_word_end(char* p) {
  while (!ends_command(*p) && !is_blank(*p)) ++p;
  return p;
}

// Finds one argument starting at `p` and returns the character that stopped
// it: the closing delimiter of a quoted argument (there is no escape, and
// blanks and '#' are ordinary inside), or the blank, '#' or end after a bare
// one. A quoted argument that is never closed runs to the end of the line.
char* argument_end(char* p, char** start) {
  char closing = '\0';
  if (*p == '\'' || *p == '"') closing = *p;
  if (*p == '(') closing = ')';
  if (closing == '\0') {
    *start = p;
    return bare_word_end(p);
  }
  *start = ++p;
  while (*p != '\0' && *p != closing) ++p;
  return p;
}

}  // namespace

int config_line_split(char* line, char** keyword, char** arg1, char** arg2) {
  *keyword = *arg1 = *arg2 = nullptr;
  char* p = skip_blanks(line);
  if (ends_command(*p)) return -1;
  *keyword = p;
  p = bare_word_end(p);
  if (ends_command(*p)) {
    *p = '\0';
    return 0;
  }
  *p = '\0';
  p = skip_blanks(p + 1);
  if (ends_command(*p)) return 0;

  p = argument_end(p, arg1);
  if (ends_command(*p)) {
    *p = '\0';
    return 1;
  }
  *p = '\0';
  p = skip_blanks(p + 1);
  if (ends_command(*p)) return 1;

  p = argument_end(p, arg2);
  if (ends_command(*p)) {
    *p = '\0';
    return 2;
  }
  *p = '\0';
  p = skip_blanks(p + 1);
  return ends_command(*p) ? 2 : 3;
}

int config_line_read(std::FILE* stream, char** keyword, char** arg1, char** arg2) {
  char* const line = aux_line_storage();
  for (;;) {
    if (aux_read_line(stream, line, kMaxLineText) < 0) return -1;
    std::size_t length = std::strlen(line);
    while (length > 0 && line[length - 1] == '\\') {
      line[--length] = '\0';
      // A file that ends inside a continued command drops that command.
      if (aux_read_line(stream, line + length, kMaxLineText - static_cast<int>(length)) < 0) return -1;
      length += std::strlen(line + length);
    }
    if (length >= kLongCommandLine) {
      line[kLongLineShown] = '\0';
      warning('C', kStyleNormal, "Ignoring long configuration line starting\n%s", line);
      continue;
    }
    int found = config_line_split(line, keyword, arg1, arg2);
    if (found >= 0) return found;
  }
}
