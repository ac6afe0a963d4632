#include "driver/run.h"

#include <cstdio>
#include <cstdlib>

#include "config/settings.h"
#include "driver/diagnostics.h"
#include "platform/platform.h"

void init_sequence(Settings&, int, char**) {}

void run_main_sequence(Settings&) { exit_cleanup(0); }

void exit_cleanup(int code) {
  platform::socket_stop();
  if (!error_stream_is_stderr()) std::fclose(error_stream());
  std::fflush(stdout);
  std::exit(code);
}

void signal_exit(int) { exit_cleanup(2); }
