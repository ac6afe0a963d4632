// libFuzzer harness for the report-descriptions file: any bytes as the
// file, read by read_descriptions_file. Besides the sanitizers: a file
// that is kept gives every report a description of at most 500 characters,
// and one of the wrong length switches the descriptions off. Nothing here
// is fatal but running out of memory, which comes back as FatalExit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "config/descriptions_file.h"
#include "fuzz_support.h"

namespace {

constexpr std::size_t kMaxDescription = 500;

void check_descriptions(const ReportSettings& rep) {
  if (!rep.descriptions) return;
  for (const char* text : rep.report_descriptions) {
    if (text == nullptr || std::strlen(text) > kMaxDescription) {
      std::fprintf(stderr, "descriptions_file_fuzz: a kept file left a report without a fitting description\n");
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzRun& run = FuzzRun::get();
  std::string path = run.write_file("fuzzdesc.txt", data, size);
  bool ended = ends_in_exit([&] {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    read_descriptions_file(file.get(), path.c_str(), run.settings());
  });
  if (!ended) check_descriptions(run.settings().rep);
  run.restore();
  return 0;
}
