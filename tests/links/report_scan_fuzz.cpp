// libFuzzer harness for the report scanner: any bytes as a report, scanned
// once to collect and once to rewrite with every item linked. Not part of
// the test build; built by hand with clang, e.g.
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
//     tests/links/report_scan_fuzz.cpp src/links/*.cpp src/driver/diagnostics.cpp \
//     src/driver/mem_pool.cpp src/config/file_names.cpp src/config/arg_messages.cpp \
//     src/config/run_values.cpp src/platform/platform.cpp -lpcre2-8 -o report_scan_fuzz
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "driver/diagnostics.h"
#include "driver/run.h"
#include "links/report_rewriter.h"

namespace {
struct FatalExit {};
}  // namespace

// A report without its list is a fatal error by design; the harness turns
// the process exit into a return so that the fuzzer goes on.
void exit_cleanup(int) { throw FatalExit{}; }
// The scan never writes a report, so there is no temporary file to register.
void set_signal_cleanup_file(const char*) {}

// Scans the bytes as a report; the file is closed even when the scan ends
// in a fatal error.
void scan_bytes(const uint8_t* data, std::size_t size, std::string* output) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
  std::fwrite(data, 1, size, file.get());
  std::rewind(file.get());
  ReportReader reader(file.get());
  scan_report(reader, output);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static std::FILE* quiet = std::fopen("/dev/null", "w");
  g_diag.stream = quiet;
  assoc_clear(SearchAssoc);
  assoc_clear(FailAssoc);
  SearchLinks.clear();
  FailLinks.clear();
  try {
    scan_bytes(data, size, nullptr);
    for (const auto& entry : SearchAssoc) SearchLinks[entry.first] = "javascript:\"" + entry.first;
    for (const auto& entry : FailAssoc) FailLinks[entry.first] = "/" + entry.first + "<>&'";
    std::string text;
    scan_bytes(data, size, &text);
  } catch (const FatalExit&) {
  }
  return 0;
}
