// libFuzzer harness for the format language: format strings and Apache
// LogFormat strings compiled, listed and then used to read a logfile.
//
// Input: one flags byte, the format text up to the first newline (cut at a
// NUL), then the logfile. Besides the sanitizers: every compile answers one
// of the known errors with its reason line; a compiled chain is closed,
// ends the line and has its levels in range; compiling the text the
// compiler left behind gives the same chain; reading the logfile keeps the
// buffer's pointers in order and the pools flat. Any failure aborts.
// Nothing here is fatal except running out of memory.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "input/apache_format.h"
#include "input/format_compile.h"
#include "input/format_listing.h"
#include "input/format_lists.h"
#include "logfile_reading.h"

namespace {

enum Flag : uint8_t { kApache = 1, kInMemory = 2 };

[[noreturn]] void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "format_strings_fuzz: %s: \"%s\"\n", what, text.c_str());
  std::abort();
}

std::string listing(const FormatList* list) {
  char* out = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&out, &size);
  if (stream == nullptr) std::abort();
  print_format_list(stream, list);
  std::fclose(stream);
  std::string text(out, size);
  std::free(out);
  return text;
}

void fuzz_one(const uint8_t* data, std::size_t size) {
  if (size == 0) return;
  uint8_t flags = data[0];
  const char* text_start = reinterpret_cast<const char*>(data + 1);
  const char* end = reinterpret_cast<const char*>(data + size);
  const char* newline = static_cast<const char*>(std::memchr(text_start, '\n', static_cast<std::size_t>(end - text_start)));
  const char* text_end = newline != nullptr ? newline : end;
  std::string text(text_start, static_cast<std::size_t>(text_end - text_start));
  text.resize(std::strlen(text.c_str()));
  const uint8_t* logfile = newline != nullptr ? reinterpret_cast<const uint8_t*>(newline + 1) : data + size;

  if (flags & kApache) {
    const char* translated = apache_translate(text.c_str());
    if (translated == nullptr) return;
    text = translated;
  }

  FormatList* list = nullptr;
  std::string compiled = text;
  FormatError error = add_formats(list, compiled.data());
  if (error < kFormatCompiled || error > kQueryWithoutFile) fail("unknown compile result", text);
  if (error != kFormatCompiled) {
    if (std::strncmp(format_error_reason(error), "  (reason: ", 11) != 0) fail("no reason line", text);
    if (list != nullptr) fail("a failed compile added a format", text);
    return;
  }
  check_format_list(list);
  FormatList* again = nullptr;
  std::string recompiled = compiled;
  if (add_formats(again, recompiled.data()) != kFormatCompiled || listing(again) != listing(list))
    fail("the compiled text compiles differently", text);

  read_fuzzed_logfile(list, logfile, static_cast<std::size_t>(data + size - logfile), (flags & kInMemory) != 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzRun& run = FuzzRun::get();
  ends_in_exit([&] { fuzz_one(data, size); });
  run.restore();
  return 0;
}
