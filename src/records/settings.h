// The one record of configuration values, and the run state that the
// configuration owns or seeds. Fields are named for the commands that set them.
#pragma once

#include <cstdint>

#include "records/column_codes.h"
#include "records/date_codes.h"
#include "records/log_format.h"
#include "records/logfile_entry.h"
#include "records/report_tables.h"

// The kinds of derived items: search queries, search words, internal search
// queries and words, browser summaries, operating systems.
inline constexpr int kDerivedKinds = 6;

struct HashTable;
struct IncludeEntry;
struct AliasEntry;
struct TreeSpec;
struct DerivedItems;

using OnOff = uint8_t;


// SortCriterion values.
enum : uint8_t {
  kSortRequests = 0, kSortRequests7 = 1, kSortPages = 2, kSortPages7 = 3, kSortLastDate = 8,
  kSortFirstDate = 11, kSortBytes = 14, kSortBytes7 = 15, kSortAlphabetical = 16, kSortRandom = 17,
  kSortNone = 255,
};

// ChartChoice values besides the count criteria.
enum : uint8_t { kChartOff = 8, kChartBySort = 9 };

struct FloorSpec {
  double value = 0;        // count, percentage, byte amount, date code, or -N for the top N
  char qualifier = 0;      // 0, '%', ':', or one of kMGTPEZY
  uint8_t criterion = kSortNone;
};

// OUTPUT values.
enum : uint8_t { kOutputHtml = 0, kOutputPlain, kOutputAscii, kOutputLatex, kOutputComputer, kOutputNone };

// A configuration pair: (engine pattern, argument name), (file pattern,
// decompressor command), (domain code, level).
struct PairEntry {
  char* first;
  char* second;
  PairEntry* next;
};

struct StringEntry {
  char* text;
  StringEntry* next;
};

// One numeric bin of the size, status-code and processing-time reports. The
// bound of the last, catch-all bin is -1. Cache files add seven-day figures.
struct NumericBin {
  double bound;
  uint32_t reqs;
  uint32_t pages;
  double bytes;
  uint32_t first_date;  // starts at -1 (no date yet)
  uint32_t last_date;
  uint32_t reqs7;
  uint32_t pages7;
  double bytes7;
};

inline constexpr int kStatusCodes = 600;
// StatusTable entries while configuring.
enum : uint8_t { kStatusIncluded = 0, kStatusExcluded = 4, kStatusUnset = 255 };
// The class finalisation gives every status code; line processing counts a
// line by it.
enum StatusClass : uint8_t { kSuccessClass = 0, kFailureClass, kRedirectionClass, kInfoClass, kExcludedClass };

// The language file's texts, read at finalisation.
inline constexpr int kLanguageStrings = 407;
inline constexpr int kDayNameCount = 7;
inline constexpr int kMonthNameCount = 12;
struct LanguageText {
  char* strings[kLanguageStrings];  // slot 0 holds the character-set name
  char* day_names[kDayNameCount];
  char* month_names[kMonthNameCount];
  // Longest name, as stored and as shown in the output style; the column
  // words are strings 341 and 342.
  uint32_t month_length, month_width;
  uint32_t day_length, day_width;
  uint32_t column_word_length, column_word_width;
};

// The fourteen ItemData counters, by position in needed_counters.
inline constexpr int kItemCounters = 14;

struct ReportSettings {
  char* outfile;
  char* cacheoutfile;
  char* domainsfile;
  char* descfile;
  char* headerfile;
  char* footerfile;

  uint8_t output;
  uint8_t gotos;
  OnOff descriptions;
  uint8_t multibyte;
  OnOff reportspan;
  uint32_t reportspan_threshold;

  ReportId report_order[kReportCount + 1];

  OnOff report_on[kReportCount];
  OnOff lastseven;
  OnOff runtime;

  ColumnList cols[kReportCount];
  uint32_t rows[kTimeReportCount];
  uint8_t graph[kTimeReportCount];
  OnOff back[kTimeReportCount];
  uint8_t chart[kGenericReportCount];
  uint8_t sortby[kGenericReportCount];
  uint8_t sub_sortby[kGenericReportCount];
  FloorSpec floor[kGenericReportCount];
  FloorSpec sub_floor[kGenericReportCount];

  uint8_t language;
  char* langfile;
  char* report_descriptions[kReportCount];

  char* hostname;
  char* hosturl;
  char* logo;
  char* imagedir;
  char* stylesheet;
  char* chartdir;
  char* localchartdir;

  uint8_t markchar;
  OnOff rawbytes;
  OnOff norobots;
  uint8_t weekbeginson;

  uint32_t plain_page_width;  // ASCIIPAGEWIDTH, PLAINPAGEWIDTH
  uint32_t html_page_width;
  uint32_t latex_page_width;
  uint32_t page_width;
  uint32_t min_graph_width;

  // 0 none, 255 taken from the language file.
  uint8_t sepchar;
  uint8_t repsepchar;
  uint8_t decpoint;
  uint8_t barstyle;

  char* compsep;
  char* gensumlines;

  TreeSpec* trees[kGenericReportCount];
  StringEntry* suborg;
  DerivedItems* derived[kDerivedKinds];
};

struct Settings {
  HashTable* item_tables[kItemKinds];

  NumericBin* size_bins;
  NumericBin* status_bins;
  NumericBin* proctime_bins;

  uint8_t code_strings[kItemKinds][3][32];
  uint8_t needed_counters[kItemKinds][kItemCounters];
  uint8_t counter_slots[kItemKinds][14];
  uint32_t counter_count[kItemKinds];

  IncludeEntry* item_include[kItemKinds];
  IncludeEntry* page_include;
  IncludeEntry* args_include;
  IncludeEntry* refargs_include;

  // Entry 0 doubles as status_first_use; entry 600 is 304ISSUCCESS.
  uint8_t status_table[kStatusCodes + 1];
  // Set at finalisation: the class of every code.
  StatusClass status_class[kStatusCodes];

  // Set at finalisation: which presence slots the run uses at all.
  uint8_t needed_items[kPresenceSlots];

  AliasEntry* item_alias[kItemKinds];

  PairEntry* searchengine;
  PairEntry* intsearchengine;

  IncludeEntry* robot_include;

  char* from_text;
  char* to_text;
  DateWindow window;

  ReportSettings rep;

  ReportId* lowmem_tree_reports;
  ReportId* lowmem_derived_reports;

  IncludeEntry* report_include[kGenericReportCount];
  AliasEntry* report_alias[kGenericReportCount];
  IncludeEntry* link_include[kGenericReportCount];

  char* baseurl;
  OnOff searchcharconvert;
  uint8_t searchchar_floor;
  // Set at finalisation from the language's character set.
  uint8_t unprintable[256];

  LogfileEntry* logfiles;
  LogfileEntry* cachefiles;

  uint32_t run_counts[kLineCounters];
  double run_bytes;
  double run_bytes7;

  char* dirsuffix;
  uint32_t dirsuffix_len;

  uint8_t lowmem[kItemKinds];
  uint8_t case_insensitive;  // CASE: 1 insensitive, 0 sensitive
  uint8_t usercase;

  uint32_t time_resolution;

  StringEntry* config_files_read;

  LanguageText lang;
};

inline uint8_t& status_first_use(Settings& s) { return s.status_table[0]; }
inline OnOff& success_304(Settings& s) { return s.status_table[kStatusCodes]; }
