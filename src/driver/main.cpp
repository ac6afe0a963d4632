#include "records/settings.h"

#include "driver/run.h"

int main(int argc, char** argv) {
  // The record lives until the process ends; exit_cleanup never returns here.
  static Settings settings{};
  init_sequence(settings, argc, argv);
  run_main_sequence(settings);
}
