// libFuzzer harness for the configuration reader: any bytes as one
// configuration file, read through config_file_read, which splits, joins and
// dispatches every line to its handler. The file is standard input ("-"), so
// the reader's own open and close are exercised and nothing is left open
// when an input ends in a fatal error.
//
// Fatal errors: more than 50 configuration files cannot happen (one file per
// input, and the count starts again with each). The SUBDOMAIN output alias,
// applied as a default, refuses a bad regular expression fatally by design;
// that end, and running out of memory, come back as FatalExit. Inputs naming
// CONFIGFILE or ERRFILE are skipped (see mentions_outside_keyword). After
// each input the record must hold only values its commands can store
// (settings_check.h).
#include <cstddef>
#include <cstdint>

#include "config/config_reader.h"
#include "fuzz_support.h"
#include "settings_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzRun& run = FuzzRun::get();
  if (mentions_outside_keyword(reinterpret_cast<const char*>(data), size)) return -1;
  run.feed_stdin(data, size);
  ends_in_exit([&] { config_file_read("-", run.settings()); });
  check_settings(run.settings());
  run.restore();
  return 0;
}
