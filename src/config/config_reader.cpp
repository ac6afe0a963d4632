#include "config/config_reader.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/ascii.h"
#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "base/plain_file.h"
#include "config/arg_messages.h"
#include "config/command_table.h"
#include "config/file_names.h"
#include "config/format_handlers.h"
#include "config/list_handlers.h"
#include "config/run_values.h"
#include "input/line_buffer.h"
#include "platform/platform.h"


namespace {

constexpr const char* kConfigKind = "configuration file";
// A joined command line of this length or more is refused, and this much of
// it is shown so the user can find it.
constexpr std::size_t kLongCommandLine = 255;
constexpr std::size_t kLongLineShown = 70;
// Also what stops a file that includes itself.
constexpr int kMaxConfigFiles = 50;

int files_opened = 0;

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

void upper_case_keyword(char* keyword) {
  for (char* c = keyword; *c != '\0' && *c != '\n' && *c != '\r'; ++c) {
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  }
}

// "SUBDOMAIN domain description" also names the sub-domain in the Domain
// Report, as an output alias from the domain to "domain (description)".
void add_subdomain_alias(Settings& s, char* domain, const char* description) {
  std::string described = std::string(domain) + " (" + description + ")";
  if (described.find_first_of("$*") != std::string::npos) {
    warning('C', kStyleNormal, "Can't have $ or * in argument to SUBDOMAIN");
    return;
  }
  // The alias is made from the user's own line, so a pattern that does not
  // compile is that line's bad argument, not a faulty compiled-in default.
  char keyword[] = "DOMOUTPUTALIAS";
  const int both_arguments = 2;
  handle_alias(s, &s.report_alias[generic_index(kDomainReport)], keyword, domain, described.data(), both_arguments);
}

void append_read_file(Settings& s, char* name) {
  auto* entry = static_cast<StringEntry*>(xalloc(sizeof(StringEntry)));
  *entry = StringEntry{name, nullptr};
  StringEntry** tail = &s.config_files_read;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = entry;
}

}  // namespace

void start_config_reading() {
  files_opened = 0;
  forget_stdin_use();
}

bool config_dispatch(Settings& s, char* keyword, char* arg1, char* arg2, int arg_count) {
  upper_case_keyword(keyword);
  if (std::strcmp(keyword, "SUBDOMAIN") == 0 && arg_count >= 2) {
    add_subdomain_alias(s, arg1, arg2);
    --arg_count;
    if (arg_count < 2) arg2 = nullptr;
  }
  const CommandEntry* entry = find_command(keyword);
  if (entry == nullptr) {
    unknown_command(keyword, arg1, arg2);
    return false;
  }
  void* target = entry->target != nullptr ? entry->target(s) : nullptr;
  entry->handler(s, target, keyword, arg1, arg2, arg_count);
  if (entry->handler == handle_configfile && arg_count != 0 && arg1 != nullptr && *arg1 != '\0') {
    // The nested file reads its lines into the same buffer as this one.
    std::string name(arg1);
    config_file_read(name.c_str(), s);
  }
  return true;
}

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
  for (;;) {
    if (aux_read_line(stream, line_buffer, kMaxLineText) < 0) return -1;
    std::size_t length = std::strlen(line_buffer);
    while (length > 0 && line_buffer[length - 1] == '\\') {
      line_buffer[--length] = '\0';
      // A file that ends inside a continued command drops that command.
      if (aux_read_line(stream, line_buffer + length, kMaxLineText - static_cast<int>(length)) < 0) return -1;
      length += std::strlen(line_buffer + length);
    }
    if (length >= kLongCommandLine) {
      line_buffer[kLongLineShown] = '\0';
      warning('C', kStyleNormal, "Ignoring long configuration line starting\n%s", line_buffer);
      continue;
    }
    int found = config_line_split(line_buffer, keyword, arg1, arg2);
    if (found >= 0) return found;
  }
}

int config_file_read(const char* name, Settings& s) {
  char* resolved = names_stdin(name) ? xstrdup(name) : name_in_progdir(nullptr, "", name);
  std::FILE* stream = open_plain(resolved, kConfigKind);
  if (stream == nullptr) {
    std::free(resolved);
    return -1;
  }
  if (files_opened >= kMaxConfigFiles)
    fatal_error("Attempted to read more than %d configuration files", kMaxConfigFiles);
  ++files_opened;
  append_read_file(s, resolved);

  char* keyword;
  char* arg1;
  char* arg2;
  int arg_count;
  while ((arg_count = config_line_read(stream, &keyword, &arg1, &arg2)) >= 0)
    config_dispatch(s, keyword, arg1, arg2, arg_count);
  close_plain(stream, resolved, kConfigKind);

  if (current_format_unused())
    warning('D', kStyleNormal, "LOGFORMAT in configuration file %s with no subsequent LOGFILE", name);
  reset_current_format(s);
  return 0;
}

