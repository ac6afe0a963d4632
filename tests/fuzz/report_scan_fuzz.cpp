// libFuzzer harness for the report scanner: any bytes as a report, scanned
// once to collect and once to rewrite with every item linked. Built and run
// by scripts/fuzz.
//
// A report without its list is a fatal error by design; it comes back as
// FatalExit (see fuzz_support.h), and the file is closed all the same.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "driver/diagnostics.h"
#include "fuzz_support.h"
#include "links/report_rewriter.h"

namespace {

void scan_bytes(const uint8_t* data, std::size_t size, std::string* output) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
  std::fwrite(data, 1, size, file.get());
  std::rewind(file.get());
  ReportReader reader(file.get());
  scan_report(reader, output);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzRun& run = FuzzRun::get();
  assoc_clear(SearchAssoc);
  assoc_clear(FailAssoc);
  SearchLinks.clear();
  FailLinks.clear();
  ends_in_exit([&] {
    scan_bytes(data, size, nullptr);
    for (const auto& entry : SearchAssoc) SearchLinks[entry.first] = "javascript:\"" + entry.first;
    for (const auto& entry : FailAssoc) FailLinks[entry.first] = "/" + entry.first + "<>&'";
    std::string text;
    scan_bytes(data, size, &text);
  });
  run.restore();
  return 0;
}
