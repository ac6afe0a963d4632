// Cutters: how the name of an item splits into the levels of its sub-item
// tree. Each is called first with start null and sets [start, end) to the
// first level; called again with the previous level it sets the next one,
// and start becomes null when there is none. Pattern mode is on while
// configuration patterns are cut, off while data is added.
#pragma once

#include "records/report_tables.h"

using TreeCutter = void (*)(const char*& start, const char*& end, const char* name, bool pattern_mode);

// One-character levels that stand for a kind of name rather than a part of it.
inline constexpr char kLevelNoDot[] = "\x08";
inline constexpr char kLevelUnknownDomain[] = "\x0b";
inline constexpr char kLevelNumeric[] = "\x0c";

// Query strings: the name up to its '?', then what follows it.
void query_args_cutter(const char*& start, const char*& end, const char* name, bool pattern_mode);
// Directories: the first directory, then each component below it.
void directory_cutter(const char*& start, const char*& end, const char* name, bool pattern_mode);
// Referring sites: the site part of an address, then its directories.
void referrer_directory_cutter(const char*& start, const char*& end, const char* name, bool pattern_mode);
// File types: the last extension, then each earlier one.
void file_type_cutter(const char*& start, const char*& end, const char* name, bool pattern_mode);
// Domains: the labels from the right; numeric addresses by their parts from the left.
void domain_cutter(const char*& start, const char*& end, const char* name, bool pattern_mode);
// Organisations: as many labels as DOMLEVEL gives the top-level domain, then the domain levels.
void organisation_cutter(const char*& start, const char*& end, const char* name, bool pattern_mode);
// Browsers: name, major version, minor version.
void browser_cutter(const char*& start, const char*& end, const char* name, bool pattern_mode);
// Operating systems: the family before ':', then the rest.
void os_cutter(const char*& start, const char*& end, const char* name, bool pattern_mode);

struct TreeCutterRow {
  ReportId report;
  TreeCutter cutter;
};

// The reports whose trees have sub-item commands, with their cutters.
inline constexpr int kTreeCutterRows = 13;
extern const TreeCutterRow kTreeCutters[kTreeCutterRows];

// The cutter of a report's tree, or null.
TreeCutter cutter_of_report(ReportId report);
