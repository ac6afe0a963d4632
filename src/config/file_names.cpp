/*
 * Builds paths for files named in the configuration: a name with a separator is kept, and others
 * get a directory from a base path, the program path or a search around the executable.
 * name_in_progdir and outfile_path return a fresh copy even for an unchanged name, so callers can
 * treat the results alike.
 */
#include "config/file_names.h"

#include <cstring>
#include <string>

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "base/plain_file.h"
#include "config/arg_messages.h"
#include "platform/platform.h"

namespace {

std::string directory_part(const char* path) {
  const char* last = nullptr;
  for (const char* c = path; *c != '\0'; ++c) {
    if (*c == ':' || *c == '\\' || *c == '/') last = c;
  }
  // Keeps the separator, so a name can be appended directly: "a/b" gives "a/".
  return last == nullptr ? std::string() : std::string(path, last + 1);
}

// The directory above `dir` (both with their trailing '/'); "../" added when
// it has no named parent, as for "/" or "".
std::string parent_of(const std::string& dir) {
  std::size_t end = dir.size();
  while (end > 0 && dir[end - 1] == '/') --end;
  // For "/usr/bin/" the search starts before the trailing slash and finds the one after "/usr",
  // giving "/usr/"; "bin/" has no earlier slash and becomes "bin/../".
  std::size_t slash = dir.rfind('/', end == 0 ? 0 : end - 1);
  if (end == 0 || slash == std::string::npos) return dir + "../";
  return dir.substr(0, slash + 1);
}

}  // namespace

std::string program_data_path(const std::string& executable_dir, const char* subdirectory, const char* name) {
  const std::string places[] = {
      executable_dir + subdirectory + '/',
      parent_of(executable_dir) + "share/vantrel/" + subdirectory + '/',
  };
  for (const std::string& place : places) {
    if (platform::is_regular_file((place + name).c_str())) return place + name;
  }
  for (const std::string& place : places) {
    if (platform::is_directory(place.c_str())) return place + name;
  }
  return places[0] + name;
}

char* name_in_progdir(const char* base, const char* subdirectory, const char* name) {
  if (std::strpbrk(name, ":\\/") != nullptr) return xstrdup(name);
  std::string path;
  // A base takes precedence, and the subdirectory is then not used.
  if (base != nullptr) {
    path = directory_part(base);
  } else if (subdirectory != nullptr && *subdirectory != '\0') {
    return xstrdup(program_data_path(platform::executable_dir(), subdirectory, name).c_str());
  } else {
    path = directory_part(g_diag.program_name);
  }
  path += name;
  return xstrdup(path.c_str());
}

char* outfile_path(const char* outfile) {
  // Without this test "-" would be given a directory and become an ordinary file name.
  if (names_stdout(outfile)) return xstrdup(outfile);
  return name_in_progdir(nullptr, "", outfile);
}

