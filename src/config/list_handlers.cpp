/*
 * Carries out the configuration commands that build lists and tables: files to read, pairs, status
 * codes, includes, aliases and the error file. A handler typically checks its argument count,
 * casts `target` to the list it fills, and splits comma lists so that each piece becomes an entry
 * of its own. Surplus arguments are reported but do not stop a command. LOGFILE and CACHEFILE
 * share declare_files and add_file, which choose their list by g_run.cache_mode and stamp each
 * entry with the formats and time offset current at that moment, so the order of commands matters.
 * ERRFILE is compared with the files those commands have named.
 */
#include "config/list_handlers.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "base/plain_file.h"
#include "config/alias_commands.h"
#include "config/arg_messages.h"
#include "config/arg_pieces.h"
#include "config/file_names.h"
#include "config/format_handlers.h"
#include "config/include_commands.h"
#include "platform/platform.h"
#include "platform/safe_replace.h"
#include "process/alias_list.h"
#include "process/include_list.h"
#include "process/item_trees.h"
#include "records/run_values.h"

namespace {

// Checks a command that takes one argument; false when it has none (or,
// with `non_empty`, only an empty one).
bool one_argument(const char* keyword, char* arg1, char* arg2, int arg_count, bool non_empty = false) {
  int given = given_args(arg1, arg2, arg_count);
  if (given == 0 || (non_empty && arg1[0] == '\0')) {
    too_few_args(keyword, arg1, arg_count);
    return false;
  }
  // Too many arguments are only reported: the result is still true and the command goes ahead with
  // the first.
  if (given >= 2) too_many_args(keyword, arg1, arg2, arg_count);
  return true;
}

template <typename Record>
Record* new_record() {
  // The empty braces zero the members that have no initialiser of their own, so `next` starts null
  // and the entry can end a list.
  return new (xalloc(sizeof(Record))) Record{};
}

void append_string(StringEntry** list, const char* text) {
  auto* entry = new_record<StringEntry>();
  entry->text = xstrdup(text);
  while (*list != nullptr) list = &(*list)->next;
  *list = entry;
}

// The arguments of a command as its messages show them.
struct ShownArgs {
  const char* arg1;
  const char* arg2;
};

// Applies `use` to each piece of a comma list, or to the whole argument when
// it holds no comma; an argument of commas only is refused.
template <typename Use>
void each_piece(const char* keyword, char* arg, ShownArgs shown, int arg_count, Use&& use) {
  // An argument without a comma goes to `use` as it stands, even when it is empty.
  if (std::strchr(arg, ',') == nullptr) {
    use(arg);
    return;
  }
  if (for_each_comma_piece(arg, use) == 0) bad_arg(keyword, kStyleNormal, shown.arg1, shown.arg2, arg_count);
}

// ---- Pair lists ----

int star_count(const char* text) {
  int stars = 0;
  for (const char* c = text; *c != '\0'; ++c) stars += (*c == '*');
  return stars;
}

// With one argument only "none" means something: it empties the list.
void add_pair(PairEntry** list, const char* keyword, char* first, char* second, int arg_count) {
  if (second == nullptr) {
    if (same_word(first, "none"))
      *list = nullptr;
    else
      too_few_args(keyword, first, arg_count);
    return;
  }
  // With two stars in the first pattern, a star in the second is refused: "*a*" with "x*" fails,
  // while "*a*" with "x" and "a*" with "x*" are accepted.
  if (star_count(first) > 1 && std::strchr(second, '*') != nullptr) {
    bad_arg(keyword, kStyleNormal, first, second, arg_count);
    return;
  }
  auto* pair = new_record<PairEntry>();
  pair->first = xstrdup(first);
  pair->second = xstrdup(second);
  while (*list != nullptr) list = &(*list)->next;
  *list = pair;
}

// The pair commands take two arguments; returns how many were given, after
// reporting too few or too many.
int pair_arguments(const char* keyword, char* arg1, char* arg2, int arg_count) {
  int given = given_args(arg1, arg2, arg_count);
  if (given == 0) too_few_args(keyword, arg1, arg_count);
  // Three or more arguments are reported, yet the count is returned unchanged, so callers test for
  // two or more and use the first two.
  if (given >= 3) too_many_args(keyword, arg1, arg2, arg_count);
  return given;
}

// ---- Status codes ----

constexpr int kLowestStatus = 100;
constexpr int kHighestStatus = 599;

struct CodeRange {
  int from;
  int to;
};

// Reads a run of digits; a value past any status code stays past it.
bool read_number(const char*& c, int* value) {
  if (*c < '0' || *c > '9') return false;
  int n = 0;
  for (; *c >= '0' && *c <= '9'; ++c) {
    // Digits stop counting once n passes 599, so n cannot overflow: "99999" gives 9, 99, 999 and
    // stays at 999, which the range check then refuses. The remaining digits are still skipped.
    if (n <= kHighestStatus) n = n * 10 + (*c - '0');
  }
  *value = n;
  return true;
}

// "*", "N", "N-", "N-M" or "-M", every code from 100 to 599.
bool parse_code_range(const char* piece, CodeRange* range) {
  if (std::strcmp(piece, "*") == 0) {
    *range = CodeRange{kLowestStatus, kHighestStatus};
    return true;
  }
  const char* c = piece;
  // These defaults fill in an end left open: "-299" becomes 100 to 299 and "500-" becomes 500 to
  // 599.
  int from = kLowestStatus;
  int to = kHighestStatus;
  if (*c == '-') {
    ++c;
    // A lone "-" fails here, since a number must follow a leading dash.
    if (!read_number(c, &to)) return false;
  } else {
    if (!read_number(c, &from) || from < kLowestStatus || from > kHighestStatus) return false;
    if (*c == '\0') {
      // A single code is a range of one: "404" becomes 404 to 404.
      to = from;
    } else if (*c++ != '-') {
      // The test also steps over the dash, so the next branch starts at the upper bound, or at the
      // end of the text for "N-".
      return false;
    } else if (*c != '\0' && !read_number(c, &to)) {
      return false;
    }
  }
  // Refuses trailing text, reversed ranges such as "300-200", and upper bounds past 599. "-50"
  // falls here too, because its lower end is 100.
  if (*c != '\0' || to < from || to > kHighestStatus) return false;
  *range = CodeRange{from, to};
  return true;
}

// The table is indexed by the status code itself, so it needs at least 600 entries. Where ranges
// overlap, the later command or piece wins.
void status_command(void* target, const char* keyword, char* arg1, char* arg2, int arg_count, uint8_t value) {
  if (!one_argument(keyword, arg1, arg2, arg_count)) return;
  auto* table = static_cast<uint8_t*>(target);
  each_piece(keyword, arg1, ShownArgs{arg1, nullptr}, arg_count, [&](char* piece) {
    CodeRange range{};
    if (!parse_code_range(piece, &range)) {
      // Only this piece is dropped; the others in the list still take effect.
      bad_arg(keyword, kStyleNormal, piece, nullptr, arg_count);
      return;
    }
    // Entry 0 is no status code: it remembers which command came first.
    if (table[0] == kStatusUnset) table[0] = value;
    for (int code = range.from; code <= range.to; ++code) table[code] = value;
  });
}

// ---- Logfiles and cache files ----

LogfileEntry** current_file_list(Settings& s) { return g_run.cache_mode ? &s.cachefiles : &s.logfiles; }

// Takes over `name`, which must be an allocated string, and copies `prefix`, which several entries
// may share.
void add_file(Settings& s, char* name, const char* prefix) {
  // The first file added while the flag is set empties both lists, whichever kind it is, so it and
  // its successors replace the earlier files instead of joining them.
  if (g_run.lists_reset_pending) {
    s.logfiles = nullptr;
    s.cachefiles = nullptr;
    g_run.lists_reset_pending = false;
  }
  auto* entry = new_record<LogfileEntry>();
  entry->name = name;
  entry->formats = g_run.current_formats;
  entry->time_offset = g_run.logtimeoffset;
  if (prefix != nullptr) {
    entry->prefix = xstrdup(prefix);
    entry->prefix_len = static_cast<uint32_t>(std::strlen(prefix));
    // Remembers where the first "%v" stands, or -1 when the prefix has none: "/%v/x" gives
    // position 1 and length 5.
    const char* vhost = std::strstr(prefix, "%v");
    entry->vhost_pos = vhost != nullptr ? static_cast<int32_t>(vhost - prefix) : -1;
  }
  LogfileEntry** tail = current_file_list(s);
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = entry;
  // Standard input has no path, so there is nothing to note for it.
  if (!names_stdin(name)) note_run_file(name);
  // A later LOGFORMAT then starts a list of its own; this file keeps this one.
  if (!g_run.cache_mode && g_run.current_formats != nullptr) g_run.current_formats->replace_on_next = 1;
}

// Passed through the void pointer of the wildcard callback; `added` tells afterwards whether
// anything matched.
struct WildcardMatches {
  Settings* s;
  const char* prefix;
  int added;
};

void add_found_file(const char* path, void* context) {
  auto* matches = static_cast<WildcardMatches*>(context);
  // A file found in the current directory under the name "-" or "stdin" is
  // still that file, not standard input.
  std::string name = names_stdin(path) ? std::string("./") + path : std::string(path);
  // The entry keeps the name, so it gets a copy that outlives both the local string and the
  // callback's path.
  add_file(*matches->s, xstrdup(name.c_str()), matches->prefix);
  ++matches->added;
}

void declare_wildcard(Settings& s, char* name, const char* prefix) {
  char* pattern = name_in_progdir(nullptr, "", name);
  WildcardMatches matches{&s, prefix, 0};
  int error = platform::expand_wildcard(pattern, add_found_file, &matches);
  std::free(pattern);
  // Judged by the files added, not by the error code, which only supplies the reason shown in the
  // warning.
  if (matches.added == 0)
    warning('F', kStyleNormal, "Cannot find %sfile %s%s: ignoring it", g_run.cache_mode ? "cache " : "log", name,
            failure_reason(error));
}

void declare_files(Settings& s, const char* keyword, char* name, const char* prefix, int arg_count) {
  if (std::strchr(name, ',') != nullptr) {
    // Each piece is declared as if given alone, with the same prefix, so wildcards and "none" work
    // inside a list: "a.log,none,b.log" leaves only b.log in the current list. Pieces hold no
    // comma, so the recursion goes one level deep.
    int pieces = for_each_comma_piece(name, [&](char* piece) { declare_files(s, keyword, piece, prefix, arg_count); });
    if (pieces == 0) bad_arg(keyword, kStyleNormal, name, prefix, arg_count);
  } else if (std::strpbrk(name, "*?") != nullptr) {
    declare_wildcard(s, name, prefix);
  } else if (same_word(name, "none")) {
    *current_file_list(s) = nullptr;
    reset_current_format(s);
  } else {
    // A standard input name must not be given a directory, or it would turn into a file name. Both
    // branches yield an allocated string for add_file to keep.
    add_file(s, names_stdin(name) ? xstrdup(name) : name_in_progdir(nullptr, "", name), prefix);
  }
}

// Equal text is enough by itself; the platform is asked only when the spellings differ.
bool names_same_file(const char* a, const char* b) { return std::strcmp(a, b) == 0 || platform::same_file(a, b); }

// An ERRFILE is emptied once it is written: never the report (as OUTFILE
// names it) nor a file declared for reading. `fd` is the ERRFILE open, or
// -1 before it is opened.
bool errfile_clashes(const Settings& s, const char* path, int fd, const char** kind, std::string* name) {
  auto same = [&](const char* other) {
    // Once the ERRFILE is open, its descriptor is compared as well as its path.
    return names_same_file(path, other) || (fd >= 0 && platform::names_open_file(other, fd));
  };
  char* report = s.rep.outfile != nullptr ? outfile_path(s.rep.outfile) : nullptr;
  bool found = report != nullptr && same(report);
  if (found) {
    *kind = "output file";
    *name = report;
  }
  std::free(report);
  const struct {
    const LogfileEntry* list;
    const char* kind;
  } lists[] = {{s.logfiles, "logfile"}, {s.cachefiles, "cache file"}};
  for (const auto& row : lists) {
    for (const LogfileEntry* entry = row.list; entry != nullptr && !found; entry = entry->next) {
      // Standard input entries are skipped, as their names do not stand for files on disk.
      if (names_stdin(entry->name) || !same(entry->name)) continue;
      found = true;
      *kind = row.kind;
      *name = entry->name;
    }
  }
  return found;
}

// What the ERRFILE is checked against once every file is named, whatever
// order the commands came in.
bool held_errfile_clashes(void* settings, const char* path, int fd, const char** kind, std::string* name) {
  // Fits errfile_clashes to the callback's void pointer, which must point to a Settings.
  return errfile_clashes(*static_cast<const Settings*>(settings), path, fd, kind, name);
}

}  // namespace

VALUE_HANDLER(handle_subitems) {
  (void)s;
  if (!one_argument(keyword, arg1, arg2, arg_count)) return;
  auto** tree = static_cast<TreeSpec**>(target);
  each_piece(keyword, arg1, ShownArgs{arg1, nullptr}, arg_count, [&](char* piece) {
    // Every tree is made with its cutter at start-up.
    if (*tree != nullptr) tree_add_name(**tree, piece, pattern_item(), true, nullptr, kItemCounters);
  });
}

VALUE_HANDLER(handle_suborg) {
  (void)s;
  if (!one_argument(keyword, arg1, arg2, arg_count)) return;
  auto** list = static_cast<StringEntry**>(target);
  // Goes to the splitter even without a comma, unlike each_piece, so any argument that yields no
  // piece is refused.
  if (for_each_comma_piece(arg1, [&](char* piece) { append_string(list, piece); }) == 0)
    bad_arg(keyword, kStyleNormal, arg1, nullptr, arg_count);
}

VALUE_HANDLER(handle_uncompress) {
  (void)s;
  int given = pair_arguments(keyword, arg1, arg2, arg_count);
  auto** list = static_cast<PairEntry**>(target);
  // A single argument goes to add_pair with no second, which accepts "none" and reports anything
  // else as too few.
  if (given == 1) add_pair(list, keyword, arg1, nullptr, arg_count);
  if (given < 2) return;
  // The first argument is the list: "*.a,*.b" with "cmd" makes two pairs, each with "cmd" second.
  each_piece(keyword, arg1, ShownArgs{arg1, arg2}, arg_count,
             [&](char* piece) { add_pair(list, keyword, piece, arg2, arg_count); });
}

VALUE_HANDLER(handle_searchengine) {
  (void)s;
  int given = pair_arguments(keyword, arg1, arg2, arg_count);
  auto** list = static_cast<PairEntry**>(target);
  if (given == 1) {
    if (same_word(arg1, "none"))
      *list = nullptr;
    else
      bad_arg(keyword, kStyleNormal, arg1, nullptr, arg_count);
  }
  if (given < 2) return;
  // Here the second argument is the list and the first is repeated: "x" with "q,p" makes the pairs
  // x, q and x, p.
  each_piece(keyword, arg2, ShownArgs{arg1, arg2}, arg_count,
             [&](char* piece) { add_pair(list, keyword, arg1, piece, arg_count); });
}

VALUE_HANDLER(handle_domlevel) {
  (void)s;
  int given = pair_arguments(keyword, arg1, arg2, arg_count);
  if (given == 0) return;
  auto* chains = static_cast<PairEntry**>(target);
  // `target` is an array of list heads, and the first argument picks which one the pair joins.
  // Commas are not split here.
  add_pair(&chains[dom_level_chain(arg1)], keyword, arg1, given >= 2 ? arg2 : nullptr, arg_count);
}

// This handler and the five after it differ only in the last three flags: include, strip_dot and
// strip_slash. Argument checks are left to include_add.
VALUE_HANDLER(handle_include) {
  (void)s;
  include_add(static_cast<IncludeEntry**>(target), keyword, arg1, arg2, arg_count, true, false, false);
}

VALUE_HANDLER(handle_exclude) {
  (void)s;
  include_add(static_cast<IncludeEntry**>(target), keyword, arg1, arg2, arg_count, false, false, false);
}

VALUE_HANDLER(handle_include_dot) {
  (void)s;
  include_add(static_cast<IncludeEntry**>(target), keyword, arg1, arg2, arg_count, true, true, false);
}

VALUE_HANDLER(handle_exclude_dot) {
  (void)s;
  include_add(static_cast<IncludeEntry**>(target), keyword, arg1, arg2, arg_count, false, true, false);
}

VALUE_HANDLER(handle_include_slash) {
  (void)s;
  include_add(static_cast<IncludeEntry**>(target), keyword, arg1, arg2, arg_count, true, false, true);
}

VALUE_HANDLER(handle_exclude_slash) {
  (void)s;
  include_add(static_cast<IncludeEntry**>(target), keyword, arg1, arg2, arg_count, false, false, true);
}

VALUE_HANDLER(handle_alias) {
  (void)s;
  alias_add(static_cast<AliasEntry**>(target), keyword, arg1, arg2, arg_count);
}

VALUE_HANDLER(handle_statusinclude) {
  (void)s;
  status_command(target, keyword, arg1, arg2, arg_count, kStatusIncluded);
}

VALUE_HANDLER(handle_statusexclude) {
  (void)s;
  status_command(target, keyword, arg1, arg2, arg_count, kStatusExcluded);
}

VALUE_HANDLER(handle_errfile) {
  (void)target;
  if (!one_argument(keyword, arg1, arg2, arg_count)) return;
  // Going back to stderr involves no file, so no clash check is needed.
  if (same_word(arg1, "stderr")) {
    redirect_errors(nullptr);
    return;
  }
  char* path = name_in_progdir(nullptr, "", arg1);
  const char* kind = nullptr;
  std::string name;
  // Checks the files named so far; -1 because the ERRFILE is not open yet.
  if (errfile_clashes(s, path, -1, &kind, &name)) {
    refuse_error_file(path, kind, name.c_str());
  } else {
    // The check holds a pointer to the settings, not a copy, so when it is called later it sees
    // files declared after this command.
    const ErrorFileCheck check{held_errfile_clashes, &s};
    redirect_errors(path, &check);
  }
  std::free(path);
}

VALUE_HANDLER(handle_outfile) {
  handle_string(s, target, keyword, arg1, arg2, arg_count);
  // Read back from the setting rather than from arg1, since handle_string decides what is stored.
  const char* outfile = *static_cast<char**>(target);
  if (outfile == nullptr) return;
  char* report = outfile_path(outfile);
  note_run_file(report);
  std::free(report);
}

VALUE_HANDLER(handle_logfile) {
  (void)target;
  int given = given_args(arg1, arg2, arg_count);
  if (given == 0) {
    too_few_args(keyword, arg1, arg_count);
    return;
  }
  if (given >= 3) too_many_args(keyword, arg1, arg2, arg_count);
  // The optional second argument is the prefix given to every file this command declares.
  declare_files(s, keyword, arg1, given >= 2 ? arg2 : nullptr, arg_count);
}

VALUE_HANDLER(handle_cachefile) {
  (void)target;
  if (!one_argument(keyword, arg1, arg2, arg_count)) return;
  // Handled before declare_files, whose own "none" branch would also reset the current LOGFORMAT.
  if (same_word(arg1, "none")) {
    s.cachefiles = nullptr;
    return;
  }
  // Set only around the call: add_file, current_file_list and the wildcard warning read it, and if
  // it stayed set, later LOGFILE commands would fill the cache list.
  g_run.cache_mode = true;
  declare_files(s, keyword, arg1, nullptr, arg_count);
  g_run.cache_mode = false;
}

VALUE_HANDLER(handle_configfile) {
  (void)s;
  (void)target;
  // Only the argument is checked, and an empty one counts as missing; nothing is opened or stored
  // here.
  one_argument(keyword, arg1, arg2, arg_count, true);
}
