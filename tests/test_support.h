// Helpers shared by the unit tests.
#pragma once

#include <cstdio>
#include <string>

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
