// libFuzzer harness for the line reader: logfiles read under each built-in
// format, through the driver's line loop.
//
// Input: one byte choosing the built-in format (its index in the table of
// built-ins, modulo their number), one flags byte, then the logfile.
// Besides the sanitizers (nothing may be read past the buffer's spare
// bytes): after every line the buffer's pointers are in order, a parsed
// line's strings are shorter than the buffer, and neither a parsed nor a
// failed line leaves a carve in the pools. Any failure aborts. Nothing here
// is fatal except running out of memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "input/builtin_formats.h"
#include "input/format_lists.h"
#include "logfile_reading.h"

namespace {

enum Flag : uint8_t { kInMemory = 1 };

void fuzz_one(const uint8_t* data, std::size_t size) {
  if (size < 2) return;
  const BuiltinFormat& builtin = kBuiltinFormats[data[0] % kBuiltinFormatCount];
  FormatList* list = nullptr;
  std::string name = builtin.name;
  if (add_formats(list, name.data()) != kFormatCompiled) std::abort();
  read_fuzzed_logfile(list, data + 2, size - 2, (data[1] & kInMemory) != 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzRun& run = FuzzRun::get();
  ends_in_exit([&] { fuzz_one(data, size); });
  run.restore();
  return 0;
}
