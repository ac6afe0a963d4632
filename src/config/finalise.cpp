#include "config/finalise.h"

#include <cstdlib>
#include <cstring>

#include "config/arg_messages.h"
#include "config/file_names.h"
#include "config/format_handlers.h"
#include "driver/mem_pool.h"

namespace {

// Bare file names are placed beside the program, unless the value is one of
// the words that name no file or a standard stream.
void place_beside_program(char*& name) {
  if (name == nullptr) return;
  char* placed = name_in_progdir(nullptr, "", name);
  std::free(name);
  name = placed;
}

bool is_dash(const char* name) { return std::strcmp(name, "-") == 0; }

void place_file_names(Settings& s) {
  for (char** page_part : {&s.rep.headerfile, &s.rep.footerfile}) {
    if (*page_part != nullptr && !same_word(*page_part, "none") && !names_stdin(*page_part))
      place_beside_program(*page_part);
  }
  char*& cache = s.rep.cacheoutfile;
  if (cache != nullptr && std::strcmp(cache, "none") != 0 && !is_dash(cache) && !same_word(cache, "stdout"))
    place_beside_program(cache);
  if (s.rep.outfile != nullptr) {
    char* placed = outfile_path(s.rep.outfile);
    std::free(s.rep.outfile);
    s.rep.outfile = placed;
  }
}

// "none" is how a configuration says there is no base address.
void drop_unset_baseurl(Settings& s) {
  if (s.baseurl != nullptr && std::strcmp(s.baseurl, "none") == 0) set_owned_string(&s.baseurl, nullptr);
}

}  // namespace

// The consistency checks and the reading of the language, domains and
// descriptions files are not built yet; the settings are used as configured.
void check_settings(Settings& s) { use_default_formats(s); }

void prepare_run(Settings& s) {
  place_file_names(s);
  drop_unset_baseurl(s);
}
