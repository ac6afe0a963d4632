#include "config/config_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "base/plain_file.h"
#include "config/arg_messages.h"
#include "config/command_table.h"
#include "config/config_line.h"
#include "config/file_names.h"
#include "config/format_handlers.h"
#include "config/list_handlers.h"


namespace {

constexpr const char* kConfigKind = "configuration file";
// Also what stops a file that includes itself.
constexpr int kMaxConfigFiles = 50;

int files_opened = 0;

// A read that failed looks like the end of the file, or of a line: the run
// would go on with part of its configuration, or with a command cut short,
// and rewrite the report as the whole configuration never would.
void read_to_here(std::FILE* stream, const char* name) {
  if (std::ferror(stream)) {
    int error = errno != 0 ? errno : EIO;
    fatal_error("Failed to read %s %s%s", kConfigKind, name, failure_reason(error));
  }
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
  const CommandEntry* entry = find_command(keyword);
  if (entry == nullptr) {
    unknown_command(keyword, arg1, arg2);
    return false;
  }
  if (entry->extra == kDescribedSubdomain && arg_count >= 2) {
    add_subdomain_alias(s, arg1, arg2);
    --arg_count;
    if (arg_count < 2) arg2 = nullptr;
  }
  void* target = entry->target != nullptr ? entry->target(s) : nullptr;
  entry->handler(s, target, keyword, arg1, arg2, arg_count);
  if (entry->extra == kReadsFile && arg_count != 0 && arg1 != nullptr && *arg1 != '\0') {
    // The nested file reads its lines into the same buffer as this one.
    std::string name(arg1);
    config_file_read(name.c_str(), s);
  }
  return true;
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
  while ((arg_count = config_line_read(stream, &keyword, &arg1, &arg2)) >= 0) {
    read_to_here(stream, resolved);
    config_dispatch(s, keyword, arg1, arg2, arg_count);
  }
  read_to_here(stream, resolved);
  close_plain(stream, resolved, kConfigKind);

  if (current_format_unused())
    warning('D', kStyleNormal, "LOGFORMAT in configuration file %s with no subsequent LOGFILE", name);
  reset_current_format(s);
  return 0;
}

