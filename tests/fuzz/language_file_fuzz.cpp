// libFuzzer harness for the language file: one flags byte, whose value
// modulo 5 picks the output style (HTML, plain, ASCII, LaTeX, computer),
// then the file, named by LANGFILE and read by the finalisation that a run
// goes through, which checks its character set, takes its separators and
// turns its names for special items into output aliases. The domains and
// report-descriptions files are empty, which the finalisation takes in its
// stride.
//
// Fatal errors: a language file too short, too long or with an overlong
// line ends the run by design (as does LaTeX with another character set);
// those ends come back as FatalExit (see fuzz_support.h). After each input
// the record must hold only values its commands can store (settings_check.h).
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/mem_pool.h"
#include "config/finalise.h"
#include "fuzz_support.h"
#include "settings_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzRun& run = FuzzRun::get();
  if (size == 0) return -1;
  Settings& s = run.settings();
  s.rep.output = static_cast<uint8_t>(data[0] % kOutputNone);
  set_owned_string(&s.rep.langfile, run.write_file("fuzz.lng", data + 1, size - 1).c_str());
  set_owned_string(&s.rep.domainsfile, run.write_file("fuzzdom.tab", nullptr, 0).c_str());
  set_owned_string(&s.rep.descfile, run.write_file("fuzzdesc.txt", nullptr, 0).c_str());
  ends_in_exit([&] { prepare_run(s); });
  check_settings(s);
  run.restore();
  return 0;
}
