// libFuzzer harness for the gzip reader: any bytes as a gzip file read
// in-process, the reader stopped after as many blocks as the input asks.
//
// Input: one byte, the blocks to take before stopping (0: all of them),
// then the file. Besides the sanitizers and the fuzzer's timeout (a reader
// that never ends): a file read to its end stays at its end, and says so
// on stopping; a file left earlier does not.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "input/gzip_reader.h"

namespace {

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "gzip_file_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  FuzzRun& run = FuzzRun::get();
  unsigned blocks_wanted = data[0];
  std::string path = run.write_file("fuzz.gz", data + 1, size - 1);
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) broken("the file written cannot be opened");
  if (!start_inflating(stream, "gzip -dc")) {
    std::fclose(stream);
    return 0;
  }
  const char* block = nullptr;
  std::size_t got = 0;
  bool at_end = false;
  for (unsigned taken = 0; blocks_wanted == 0 || taken < blocks_wanted; ++taken) {
    if (!take_inflated_block(stream, block, got)) broken("the stream is no longer being inflated");
    if (got == 0) {
      at_end = true;
      break;
    }
    // Every byte handed out is readable.
    volatile char last = block[got - 1];
    (void)last;
  }
  if (at_end && (!take_inflated_block(stream, block, got) || got != 0)) broken("data after the end");
  GzipEnd end = stop_inflating(stream);
  std::fclose(stream);
  if (end.reached_end != at_end) broken("the end reached is not the end taken");
  return 0;
}
