// Helpers shared by the unit tests.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

#include "base/hash_table.h"
#include "process/assoc_maps.h"
#include "records/line_fields.h"
#include "records/settings.h"

// Captures everything written to the error stream while it lives; the
// message functions write through g_diag.stream.
class CapturedErrors {
 public:
  CapturedErrors();
  ~CapturedErrors();
  std::string text();

 private:
  std::FILE* file_;
  std::FILE* outer_;
};

// A capture whose messages are left unwrapped, so that they compare whole.
struct UnwrappedErrors : CapturedErrors {
  UnwrappedErrors();
};

// The lines the message functions write around the first warning shown:
// the banner before it and the help line after it, under the program name
// the tests run as.
extern const std::string kBanner;
extern const std::string kHelp;
// A captured text without its banner and its help line.
std::string without_banner_and_help(const std::string& text);
// Messages unwrapped, with the banner and the help line taken as shown
// already, so that a capture holds the messages alone. Starting a capture
// or fresh settings starts the message functions afresh: this follows both.
void plain_messages();

// A column list as the COLS letters that name it.
std::string column_letters(const ColumnList& list);

// A fresh Settings record with start-up values and compile-time defaults.
Settings& fresh_settings();

// A directory of its own for a test, removed at exit.
std::string scratch_dir();
// Writes a file and returns its path.
std::string write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);

// Whether process `pid` is gone (or only waits to be reaped) within a few
// seconds.
bool process_ends(long pid);

// The values of a line's fields as a reader starts them, its pools and
// their marks kept: what the next line of the same reader finds.
void clear_line_values(LineFields& fields);

// Sets TZ for one test and restores the previous value afterwards.
class TimeZone {
 public:
  explicit TimeZone(const char* zone);
  ~TimeZone();
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

 private:
  bool had_old_ = false;
  std::string old_;
};

// The seconds of a UTC calendar time (month 1-12).
std::time_t utc_seconds(int year, int month, int day, int hour, int minute);

// The entry of `name` in a plain-scheme table (an item table), found in
// its bucket's chain; null when absent.
HashEntry* plain_entry(const HashTable* table, const char* name);

// Counts the pair (key, target) as line processing does: through the key's
// counts, when the report listed the key.
void count_pair(AssocMap& map, std::string_view key, std::string_view target, int64_t age);

// The formats of `list` as the logfile listing shows them, one a line.
std::string listed_formats(const FormatList* list);
// The formats `text` compiles to, as listed, and as many of the last lines
// of the listing of `list`: they agree when a header line translated to
// `text` made the last formats of `list`.
std::string listed_format_of(const char* text);
std::string last_listed_lines(const FormatList* list, const std::string& like);
