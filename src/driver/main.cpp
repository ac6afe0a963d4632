#include "records/settings.h"

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "driver/run.h"
#include "platform/platform.h"

namespace {

// Made before any other object of the program (some allocate as they are
// made): from here on, running out of memory is the run's fatal error,
// given under the name the program was invoked by.
struct BeforeEverything {
  BeforeEverything() {
    g_diag.program_name = platform::invoked_name();
    catch_memory_exhaustion();
  }
};
BeforeEverything before_everything __attribute__((init_priority(101)));

}  // namespace

int main(int argc, char** argv) {
  // The record lives until the process ends; exit_cleanup never returns here.
  static Settings settings{};
  init_sequence(settings, argc, argv);
  run_main_sequence(settings);
}
