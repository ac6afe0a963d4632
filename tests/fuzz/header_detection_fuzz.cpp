// libFuzzer harness for logfiles that describe themselves: auto-detection
// of the first line, and WebSTAR, W3 extended (three dialects) and Netscape
// header lines, each of which replaces the logfile's formats.
//
// Input: one byte choosing how the logfile is declared (AUTO, DEFAULT, or
// one of the header-reading built-ins), one flags byte, then the logfile.
// Besides the sanitizers: every list a header or a detection installs is
// closed, ends its lines and has its levels in range, and reading keeps
// the buffer's pointers in order and the pools flat. Any failure aborts.
// Nothing here is fatal except running out of memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "input/format_lists.h"
#include "logfile_reading.h"
#include "records/run_values.h"

namespace {

enum Flag : uint8_t { kInMemory = 1 };

constexpr const char* kDeclarations[] = {"AUTO", "DEFAULT", "WEBSTAR", "EXTENDED", "MS-EXTENDED", "WEBSTAR-EXTENDED",
                                         "NETSCAPE"};

void fuzz_one(const uint8_t* data, std::size_t size) {
  if (size < 2) return;
  std::string name = kDeclarations[data[0] % (sizeof kDeclarations / sizeof kDeclarations[0])];
  FormatList* list = nullptr;
  if (add_formats(list, name.data()) != kFormatCompiled) std::abort();
  read_fuzzed_logfile(list, data + 2, size - 2, (data[1] & kInMemory) != 0);
  check_format_list(g_run.current_formats);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzRun& run = FuzzRun::get();
  ends_in_exit([&] { fuzz_one(data, size); });
  run.restore();
  return 0;
}
