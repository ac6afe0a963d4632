/*
 * Cuts a name into the levels of a report's tree, one level per call. A cutter called with a null
 * start gives the first level; called again with the start and end it last set, it gives the next
 * one, and a null start tells that none is left. The cutters keep no state of their own and infer
 * their position from those two pointers, so the caller must hand them back unaltered with the
 * same name. A level is usually a piece of the name itself, but some are fixed strings recognised
 * by address. In pattern mode the name is a pattern, and some cutters keep parts they would
 * otherwise drop.
 */
#include "process/cutters.h"

#include <cstring>

#include "base/ascii.h"
#include "base/diagnostics.h"
#include "records/run_values.h"

const TreeCutterRow kTreeCutters[kTreeCutterRows] = {
    {kRequestReport, query_args_cutter},
    {kRedirectionReport, query_args_cutter},
    {kFailureReport, query_args_cutter},
    {kReferrerReport, query_args_cutter},
    {kRedirectedReferrerReport, query_args_cutter},
    {kFailedReferrerReport, query_args_cutter},
    {kFileTypeReport, file_type_cutter},
    {kDirectoryReport, directory_cutter},
    {kDomainReport, domain_cutter},
    {kReferringSiteReport, referrer_directory_cutter},
    {kOrganisationReport, organisation_cutter},
    {kBrowserSummary, browser_cutter},
    {kOperatingSystemReport, os_cutter},
};

// Null for a report without a row, so the result needs a test before it is called.
TreeCutter cutter_of_report(ReportId report) {
  for (const TreeCutterRow& row : kTreeCutters) {
    if (row.report == report) return row.cutter;
  }
  return nullptr;
}

namespace {

const char* name_end(const char* name) { return name + std::strlen(name); }


// from and to are taken by value, so a caller may pass end + 1 even though end is overwritten
// here.
void set_level(const char*& start, const char*& end, const char* from, const char* to) {
  start = from;
  end = to;
}

// A code level is one character long and is told from the name's text by its address, so the code
// pointer itself must be stored, not a copy of the text.
void set_code_level(const char*& start, const char*& end, const char* code) { set_level(start, end, code, code + 1); }

// Leaves end as it was; only start tells that the levels are over.
void no_level(const char*& start) { start = nullptr; }

// A run of slashes ends a level at its last slash.
const char* last_of_slash_run(const char* slash) {
  while (slash[1] == '/') ++slash;
  // The next level starts one past this slash, so "a//b" gives "a/" and "b" with no empty level
  // between them.
  return slash;
}

// ---- Directories ----

// The component after the '/' at `end`: it ends at the next '/', or, as a
// file name, at a '?' or the end of the name, which only a pattern keeps.
void next_directory_level(const char*& start, const char*& end, bool pattern_mode) {
  // With "/a/b/c.html" and end at the slash after "a", this gives "b", then nothing, as "c.html"
  // is a file; a pattern gets "c.html" as a last level.
  if (*end != '/') return no_level(start);
  const char* from = end + 1;
  // A name ending in a slash has no further component, not an empty one.
  if (*from == '\0' || *from == '?') return no_level(start);
  const char* to = from + std::strcspn(from, "/?");
  if (*to == '/') return set_level(start, end, from, last_of_slash_run(to));
  if (!pattern_mode) return no_level(start);
  set_level(start, end, from, to);
}

constexpr char kRootLevel[] = "/";
constexpr char kEmptyLevel[] = "";

// Compares addresses, not text. These levels lie outside the name, so their end must not be used
// to step on through it.
bool is_fixed_level(const char* start) {
  return start == kLevelNoDot || start == kLevelUnknownDomain || start == kLevelNumeric || start == kRootLevel ||
         start == kEmptyLevel;
}

// ---- Domains ----

// The label before [start, end), unless the one just taken began at the
// first or second character.
void previous_label(const char*& start, const char*& end, const char* name) {
  // With start at the first character nothing precedes it; at the second, only a dot does.
  // "a.bc.de" yields "de" from last_label, then "bc" and "a" here, then nothing.
  if (start <= name + 1) return no_level(start);
  const char* to = start - 1;
  const char* from = to;
  while (from > name && from[-1] != '.') --from;
  set_level(start, end, from, to);
}

// A name without a dot is its own last label.
void last_label(const char*& start, const char*& end, const char* name) {
  const char* to = name_end(name);
  const char* from = to;
  while (from > name && from[-1] != '.') --from;
  set_level(start, end, from, to);
}

// The dot-separated parts of a numeric address, from the left.
void next_numeric_part(const char*& start, const char*& end, const char* name) {
  const char* from;
  if (start == kLevelNumeric) {
    from = name;
  } else {
    // The part just taken ended at the NUL, so it was the last.
    if (*end != '.') return no_level(start);
    from = end + 1;
  }
  const char* dot = std::strchr(from, '.');
  set_level(start, end, from, dot != nullptr ? dot : name_end(name));
}

bool last_is_digit(const char* name) {
  std::size_t length = std::strlen(name);
  return length > 0 && is_digit(name[length - 1]);
}

// A pattern is numeric when it starts with a digit and ends in one or in '*'.
bool domain_is_numeric(const char* name, bool pattern_mode) {
  // For a real name the last character decides alone. A pattern must also start with a digit, so
  // "10.*" is numeric and "*.10" is not.
  if (!pattern_mode) return last_is_digit(name);
  std::size_t length = std::strlen(name);
  return length > 0 && is_digit(name[0]) && (is_digit(name[length - 1]) || name[length - 1] == '*');
}

// ---- Organisations ----

// The level digit DOMLEVEL gives a top-level domain, or -1 when it has none.
int domain_level(const char* tld) {
  // Only the one chain the domain hashes to is searched; the comparison is case-sensitive.
  for (const PairEntry* pair = g_run.dom_levels[dom_level_chain(tld)]; pair != nullptr; pair = pair->next) {
    // Only the first character of the setting counts, and one that is no digit stands for level 1.
    if (std::strcmp(pair->first, tld) == 0) return is_digit(pair->second[0]) ? pair->second[0] - '0' : 1;
  }
  return -1;
}

// The last `labels` labels of the name, or the whole name when it has no more.
void organisation_part(const char*& start, const char*& end, const char* name, int labels) {
  const char* to = name_end(name);
  const char* from = to;
  for (int taken = 0; from > name; --from) {
    if (from[-1] == '.' && ++taken >= labels) break;
  }
  set_level(start, end, from, to);
}

}  // namespace

void query_args_cutter(const char*& start, const char*& end, const char* name, bool) {
  if (start == nullptr) {
    // Searching from the second character keeps a leading '?' from making an empty first level;
    // the test for an empty name keeps the search from starting past its NUL.
    const char* query = name[0] != '\0' ? std::strchr(name + 1, '?') : nullptr;
    return set_level(start, end, name, query != nullptr ? query : name_end(name));
  }
  // The second level is the whole query, not single arguments: "/a?x=1&y=2" gives "/a", then
  // "x=1&y=2". That level starts beyond name, so the next call ends the series.
  if (start == name && *end == '?') return set_level(start, end, end + 1, name_end(name));
  no_level(start);
}

void directory_cutter(const char*& start, const char*& end, const char* name, bool pattern_mode) {
  if (start == nullptr) {
    // The leading slash is skipped, so "/a/b" has the first level "/a" and not an empty one.
    const char* slash = name[0] != '\0' ? std::strchr(name + 1, '/') : nullptr;
    if (slash != nullptr) return set_level(start, end, name, last_of_slash_run(slash));
    if (pattern_mode) return set_level(start, end, name, name_end(name));
    // No slash after the first character means no directory to show, so a fixed level is used,
    // chosen by whether the name begins with a slash.
    const char* level = name[0] == '/' ? kEmptyLevel : kRootLevel;
    return set_level(start, end, level, level + std::strlen(level));
  }
  if (is_fixed_level(start)) return no_level(start);
  next_directory_level(start, end, pattern_mode);
}

void referrer_directory_cutter(const char*& start, const char*& end, const char* name, bool pattern_mode) {
  if (start == nullptr) {
    const char* colon = std::strchr(name, ':');
    if (colon == nullptr) return set_level(start, end, name, name_end(name));
    const char* host = colon + 1;
    for (int slashes = 0; slashes < 2 && *host == '/'; ++slashes) ++host;
    const char* slash = std::strchr(host, '/');
    return set_level(start, end, name, slash != nullptr ? slash : name_end(name));
  }
  next_directory_level(start, end, pattern_mode);
}

void file_type_cutter(const char*& start, const char*& end, const char* name, bool pattern_mode) {
  if (start == nullptr) {
    // The extension is looked for before the query, so dots in the arguments do not count.
    const char* path_end = name + std::strcspn(name, "?");
    // A directory has no extension; its level is the slash itself, which the test on *start below
    // takes as final.
    if (path_end > name && path_end[-1] == '/') return set_level(start, end, path_end - 1, path_end);
    const char* scan = path_end;
    while (scan > name && scan[-1] != '.' && scan[-1] != '/') --scan;
    // The scan stops at a slash too, so a dot in a directory's name is not taken for an extension.
    // "/a/b.tar.gz" gives "gz", then "tar"; "b" has no dot before it and is no level.
    if (scan > name && scan[-1] == '.') return set_level(start, end, scan, path_end);
    // A file without an extension gets an empty level that still points into the name, at the end
    // of the path.
    if (!pattern_mode) return set_level(start, end, path_end, path_end);
    // A pattern without a dot is kept from its last slash on, slash included, or whole when it has
    // none.
    const char* from = (scan > name) ? scan - 1 : name;
    return set_level(start, end, from, name_end(name));
  }
  if (start <= name + 1 || *start == '/') return no_level(start);
  // start - 1 is the dot of the level just taken.
  const char* to = start - 1;
  const char* scan = to;
  while (scan > name && scan[-1] != '.' && scan[-1] != '/') --scan;
  if (scan > name && scan[-1] == '.') return set_level(start, end, scan, to);
  no_level(start);
}

void domain_cutter(const char*& start, const char*& end, const char* name, bool pattern_mode) {
  // Worked out again on each call, since nothing but start and end carries over from the last one.
  bool numeric = domain_is_numeric(name, pattern_mode);
  if (start == nullptr) {
    if (!pattern_mode && std::strchr(name, '.') == nullptr) {
      debug_message('V', "%s", name);
      return set_code_level(start, end, kLevelNoDot);
    }
    // Numeric addresses are read from the left and names from the right, so that in both the
    // widest part comes first.
    if (numeric) return set_code_level(start, end, kLevelNumeric);
    return last_label(start, end, name);
  }
  // Must come before the label steps, which compare start with places in the name; this code level
  // is not one.
  if (start == kLevelNoDot) return no_level(start);
  if (numeric) return next_numeric_part(start, end, name);
  previous_label(start, end, name);
}

void organisation_cutter(const char*& start, const char*& end, const char* name, bool pattern_mode) {
  if (start == nullptr) {
    // Tested before the top-level domain is looked up, as the last part of an address is not one.
    if (last_is_digit(name)) return set_code_level(start, end, kLevelNumeric);
    const char* last_dot = std::strrchr(name, '.');
    if (last_dot == nullptr) {
      if (pattern_mode) return set_level(start, end, name, name_end(name));
      return set_code_level(start, end, kLevelNoDot);
    }
    int labels = domain_level(last_dot + 1);
    // The first level only says that the domain is unknown; the following calls then give the
    // labels from the right, so "a.b.xx" goes on with "xx", "b" and "a".
    if (labels < 0) return set_code_level(start, end, kLevelUnknownDomain);
    return organisation_part(start, end, name, labels);
  }
  if (start == kLevelNoDot) return no_level(start);
  if (start == kLevelUnknownDomain) return last_label(start, end, name);
  if (last_is_digit(name)) return next_numeric_part(start, end, name);
  previous_label(start, end, name);
}

// Splits at most three levels, product, major version and the rest: "Name/3.0.1 (x)" gives "Name",
// "3" and "0.1".
void browser_cutter(const char*& start, const char*& end, const char* name, bool) {
  if (start == nullptr) {
    const char* slash = std::strchr(name, '/');
    return set_level(start, end, name, slash != nullptr ? slash : name_end(name));
  }
  const char* slash = std::strchr(name, '/');
  if (start == name) {
    if (*end != '/') return no_level(start);
    const char* from = end + 1;
    return set_level(start, end, from, from + std::strcspn(from, ". "));
  }
  // Only the major version starts right after the slash, so this test tells the second level from
  // the third. A version ended by a space or the end of the name has no third level.
  if (slash != nullptr && start == slash + 1 && *end == '.') {
    const char* from = end + 1;
    return set_level(start, end, from, from + std::strcspn(from, " "));
  }
  no_level(start);
}

// Gives the part before the first colon, then all that follows it: "x:y z" gives "x" and "y z". A
// name without a colon is a single level.
void os_cutter(const char*& start, const char*& end, const char* name, bool) {
  if (start == nullptr) {
    const char* colon = std::strchr(name, ':');
    return set_level(start, end, name, colon != nullptr ? colon : name_end(name));
  }
  if (start == name && *end == ':') return set_level(start, end, end + 1, name_end(name));
  no_level(start);
}
