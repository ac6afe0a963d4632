#include "config/file_names.h"

#include <cstring>
#include <string>

#include "config/arg_messages.h"
#include "driver/diagnostics.h"
#include "driver/mem_pool.h"
#include "platform/platform.h"

namespace {

std::string directory_part(const char* path) {
  const char* last = nullptr;
  for (const char* c = path; *c != '\0'; ++c) {
    if (*c == ':' || *c == '\\' || *c == '/') last = c;
  }
  return last == nullptr ? std::string() : std::string(path, last + 1);
}

}  // namespace

char* name_in_progdir(const char* base, const char* subdirectory, const char* name) {
  if (std::strpbrk(name, ":\\/") != nullptr) return xstrdup(name);
  std::string path;
  if (base != nullptr) {
    path = directory_part(base);
  } else if (subdirectory != nullptr && *subdirectory != '\0') {
    path = platform::executable_dir();
    path += subdirectory;
    path += '/';
  } else {
    path = directory_part(g_diag.program_name);
  }
  path += name;
  return xstrdup(path.c_str());
}

char* outfile_path(const char* outfile) {
  if (std::strcmp(outfile, "-") == 0 || same_word(outfile, "stdout")) return xstrdup(outfile);
  return name_in_progdir(nullptr, "", outfile);
}

bool names_stdin(const char* name) { return std::strcmp(name, "-") == 0 || same_word(name, "stdin"); }
