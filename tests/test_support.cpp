#include "test_support.h"

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "base/diagnostics.h"
#include "input/format_lists.h"
#include "input/format_listing.h"
#include "config/settings_defaults.h"
#include "records/run_values.h"

// Captures nest: the stream of an outer capture is set aside, never closed
// here, and comes back when the inner one ends.
CapturedErrors::CapturedErrors() : file_(std::tmpfile()), outer_(g_diag.stream) {
  // Detached first, so the two calls below can't act on the outer stream.
  g_diag.stream = nullptr;
  diagnostics_reset();
  set_error_stream(file_);
}

CapturedErrors::~CapturedErrors() {
  // A stream installed by someone else in the meantime stays in place.
  if (g_diag.stream == file_) set_error_stream(outer_);
  std::fclose(file_);
}

std::string CapturedErrors::text() {
  std::fflush(file_);
  long size = std::ftell(file_);
  std::string out(static_cast<std::size_t>(size), '\0');
  std::rewind(file_);
  std::size_t got = std::fread(out.data(), 1, out.size(), file_);
  out.resize(got);
  // Back to the end, so later messages append and the next call returns the whole text again.
  std::fseek(file_, 0, SEEK_END);
  return out;
}

UnwrappedErrors::UnwrappedErrors() { g_diag.line_length = 0; }

const std::string kBanner = "quorix: Vantrel version 5.0/Linux\n";
const std::string kHelp = "  (For help on all errors and warnings, see Quorix's docs/errors.html)\n";

std::string without_banner_and_help(const std::string& text) {
  std::string out = text;
  for (const std::string& fixed : {kBanner, kHelp}) {
    std::size_t at = out.find(fixed);
    if (at != std::string::npos) out.erase(at, fixed.size());
  }
  return out;
}

void plain_messages() {
  g_diag.banner_shown = true;
  g_diag.help_shown = true;
  g_diag.line_length = 0;
}

Settings& fresh_settings() {
  static Settings* settings = nullptr;
  // Each call ends the life of the previous record, so references from earlier calls dangle.
  delete settings;
  settings = new Settings{};
  g_run = RunValues{};
  global_init("quorix");
  make_defaults(*settings);
  return *settings;
}

std::string scratch_dir() {
  // mkdtemp fills in the X's in place, so this must be a writable array.
  char pattern[] = "/tmp/vantrel-test-XXXXXX";
  const char* dir = mkdtemp(pattern);
  return dir != nullptr ? dir : "/tmp";
}

std::string write_file(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// A file that can't be opened reads as empty, which process_ends relies on.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::string column_letters(const ColumnList& list) {
  std::string out;
  for (int i = 0; i <= kMaxColumns && list.codes[i] != kColumnEnd; ++i) {
    uint8_t code = list.codes[i];
    out += code >= kColRequests && code <= kColNumber ? column_row(code).letter : '?';
  }
  return out;
}

bool process_ends(long pid) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    // The command name may itself contain ')', so the last one marks its end: in "42 (a) b) Z" the
    // state is Z, a zombie.
    std::size_t close = stat.rfind(')');
    if (stat.empty() || (close != std::string::npos && stat.compare(close, 3, ") Z") == 0)) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void clear_line_values(LineFields& fields) {
  // Every value is zero, null or false to begin with, and the pools come last.
  std::memset(static_cast<void*>(&fields), 0, offsetof(LineFields, pools));
}

TimeZone::TimeZone(const char* zone) {
  const char* old = std::getenv("TZ");
  had_old_ = old != nullptr;
  if (had_old_) old_ = old;
  setenv("TZ", zone, 1);
  tzset();
}

TimeZone::~TimeZone() {
  if (had_old_)
    setenv("TZ", old_.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

std::time_t utc_seconds(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  return timegm(&t);
}

HashEntry* plain_entry(const HashTable* table, const char* name) {
  if (table == nullptr) return nullptr;
  for (HashEntry* entry = table->buckets[table_bucket(*table, name, false)]; entry != nullptr; entry = entry->next) {
    if (std::strcmp(entry->name, name) == 0) return entry;
  }
  return nullptr;
}

void count_pair(AssocMap& map, std::string_view key, std::string_view target, int64_t age) {
  if (TargetCounts* counts = assoc_find(map, key)) assoc_count_target(*counts, target, age);
}

std::string listed_formats(const FormatList* list) {
  std::FILE* out = std::tmpfile();
  print_format_list(out, list);
  std::rewind(out);
  std::string text;
  for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
  std::fclose(out);
  return text;
}

std::string last_listed_lines(const FormatList* list, const std::string& like) {
  std::string all = listed_formats(list);
  return all.size() < like.size() ? all : all.substr(all.size() - like.size());
}

std::string listed_format_of(const char* text) {
  std::string copy = text;
  FormatList* list = nullptr;
  if (add_formats(list, copy.data()) != kFormatCompiled) return "(does not compile)";
  return listed_formats(list);
}
