#include "base/plain_file.h"

#include <cerrno>
#include <cstring>

#include "base/ascii.h"
#include "base/diagnostics.h"
#include "platform/platform.h"

namespace {
bool stdin_used = false;  // standard input can be read once per run

void warn_open_failed(const char* name, const char* kind, int error) {
  warning('F', kStyleNormal, "Failed to open %s %s%s: ignoring it", kind, name, failure_reason(error));
}
}  // namespace

bool names_stdin(const char* name) { return is_dash(name) || same_word(name, "stdin"); }
bool names_stdout(const char* name) { return name != nullptr && (is_dash(name) || same_word(name, "stdout")); }

void forget_stdin_use() { stdin_used = false; }

char* aux_line_storage() {
  // One line at a time, whichever file it comes from.
  static char storage[kAuxLineSize];
  return storage;
}

int aux_read_line(std::FILE* stream, char* write_position, int room) {
  int c;
  do {
    c = std::getc(stream);
  } while (c == '\r' || c == '\n');
  if (c == EOF) return -1;

  if (room < 0) room = 0;
  char* limit = write_position + room;
  char* p = write_position;
  for (; c != EOF && c != '\r' && c != '\n'; c = std::getc(stream)) {
    if (p >= limit) {
      // The byte read at the limit is dropped, as files written for the
      // analyser expect; the rest of the line is the next call's text.
      *p = '\0';
      return 0;
    }
    *p++ = static_cast<char>(c);
  }
  *p = '\0';
  return 1;
}

std::FILE* open_plain(const char* name, const char* kind) {
  if (names_stdin(name)) {
    if (stdin_used) {
      warning('F', kStyleNormal, "stdin already used; cannot use it as %s", kind);
      return nullptr;
    }
    stdin_used = true;
    debug_message('F', "Opening stdin as %s", kind);
    return stdin;
  }
  std::FILE* stream = platform::open_for_reading(name);
  if (stream == nullptr) {
    warn_open_failed(name, kind, errno);
    return nullptr;
  }
  debug_message('F', "Opening %s as %s", name, kind);
  return stream;
}

bool check_plain(const char* name, const char* kind) {
  if (int error = platform::reading_refused(name)) {
    warn_open_failed(name, kind, error);
    return false;
  }
  debug_message('F', "Opening %s as %s", name, kind);
  return true;
}

void close_plain(std::FILE* stream, const char* name, const char* kind) {
  bool is_stdin = stream == stdin;
  debug_message('F', "Closing %s %s", kind, is_stdin ? "stdin" : name);
  // Standard input stays open: nothing can read it again in this run, and
  // keeping descriptor 0 taken stops a later file from landing on it.
  if (!is_stdin) std::fclose(stream);
}
