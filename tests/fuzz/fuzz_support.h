// Shared by the fuzz harnesses (libFuzzer, clang; built by scripts/fuzz and
// kept out of the normal build): the one way out of the process turned into
// an exception, a configured run that every input starts from, and the way
// back to it after the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "records/settings.h"

struct AliasEntry;
struct IncludeEntry;

// fatal_error ends the process through exit_cleanup. The harnesses link
// their own exit_cleanup, which throws this instead, so that an input whose
// fatal error is the intended outcome (faulty defaults, memory) ends only
// that input. Harnesses catch it around each input.
struct FatalExit {
  int code;
};

// The descriptors open when it was made. A fatal error ends the real
// process, which closes whatever the program had open; an input that ends
// so here must close them too, or a long run runs out of descriptors.
class OpenDescriptors {
 public:
  OpenDescriptors();
  // Closes every descriptor opened since.
  void close_newer() const;

 private:
  std::vector<int> open_;
};

// Runs `step`; true when it ended through exit_cleanup.
template <typename Step>
bool ends_in_exit(Step&& step) {
  OpenDescriptors before;
  try {
    step();
    return false;
  } catch (const FatalExit&) {
    before.close_newer();
    return true;
  }
}

// One process-wide run: global_init with a program path inside a scratch
// directory (relative file names land there), make_defaults, every warning
// and debugging class switched on and written to /dev/null, so that every
// message is formatted but none is shown. Built at the first call.
class FuzzRun {
 public:
  static FuzzRun& get();

  Settings& settings() { return settings_; }
  const std::string& dir() const { return dir_; }
  const std::string& program_path() const { return program_path_; }

  // Makes the bytes standard input, which a configuration file named "-"
  // reads; standard input is never closed by the readers, so an input that
  // ends in a fatal error leaves nothing open.
  void feed_stdin(const uint8_t* data, std::size_t size);
  // Writes the bytes to the file `name` of the scratch directory, which
  // restore() leaves in place for the next input to overwrite; returns its
  // path.
  std::string write_file(const char* name, const uint8_t* data, std::size_t size);

  // Puts the record, the run-wide values, the diagnostics and the pools back
  // as they were after the defaults, releasing what the input added. Every
  // input thus starts from the same state and none can pile memory up for
  // the next.
  void restore();

 private:
  FuzzRun();
  Settings settings_{};
  std::string dir_;
  std::string program_path_;
  std::string stdin_file_;
};

// True when the bytes, read with line ends, backslashes and NULs taken out
// and case ignored, hold a keyword that reaches outside the run: CONFIGFILE
// reads any file by name (a device or a pipe would block), ERRFILE creates
// and truncates one. Inputs holding them are left to the unit tests.
bool mentions_outside_keyword(const char* data, std::size_t size);

// The list records the handlers allocate, released as the program itself
// never does.
void release_include_list(IncludeEntry* list);
void release_alias_list(AliasEntry* list);
