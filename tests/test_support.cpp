#include "test_support.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "base/diagnostics.h"
#include "config/settings_defaults.h"
#include "records/run_values.h"

// Captures nest: the stream of an outer capture is set aside, never closed
// here, and comes back when the inner one ends.
CapturedErrors::CapturedErrors() : file_(std::tmpfile()), outer_(g_diag.stream) {
  g_diag.stream = nullptr;
  diagnostics_reset();
  set_error_stream(file_);
}

CapturedErrors::~CapturedErrors() {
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
  delete settings;
  settings = new Settings{};
  g_run = RunValues{};
  global_init("quorix");
  make_defaults(*settings);
  return *settings;
}

std::string scratch_dir() {
  char pattern[] = "/tmp/vantrel-test-XXXXXX";
  const char* dir = mkdtemp(pattern);
  return dir != nullptr ? dir : "/tmp";
}

std::string write_file(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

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
    std::size_t close = stat.rfind(')');
    if (stat.empty() || (close != std::string::npos && stat.compare(close, 3, ") Z") == 0)) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
