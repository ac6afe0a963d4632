// libFuzzer harness for the domains file: any bytes as the file, read by
// read_domains_file, which turns each good line into a DOMLEVEL and a
// DOMOUTPUTALIAS command through the command table and skips bad ones with
// a warning. Nothing here is fatal but running out of memory, which comes
// back as FatalExit. After each input the record must hold only values its
// commands can store (settings_check.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "config/domains_file.h"
#include "fuzz_support.h"
#include "settings_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzRun& run = FuzzRun::get();
  std::string path = run.write_file("fuzzdom.tab", data, size);
  ends_in_exit([&] {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    read_domains_file(file.get(), run.settings());
  });
  check_settings(run.settings());
  run.restore();
  return 0;
}
