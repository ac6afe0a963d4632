// The unit tests run in one process, in any order (scripts/check shuffles
// them): before each test every module's run-wide state goes back to what a
// fresh process finds, so no test sees what the one before it left behind.
#include <gtest/gtest.h>

#include "base/diagnostics.h"
#include "base/exit_path.h"
#include "base/mem_pool.h"
#include "config/config_reader.h"
#include "driver/progress.h"
#include "process/assoc_maps.h"
#include "process/item_data.h"
#include "records/run_values.h"

namespace {

void reset_run_state() {
  run_pools_reset();
  item_markers_reset();
  assoc_maps_reset();
  g_run = RunValues{};
  g_progress = ProgressState{};
  start_config_reading();
  set_signal_cleanup_file(nullptr);
  set_owned_string(&g_diag.warning_classes, nullptr);
  set_owned_string(&g_diag.debug_classes, nullptr);
  diagnostics_reset();
}

class FreshStateBeforeEachTest : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { reset_run_state(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStateBeforeEachTest);
  return RUN_ALL_TESTS();
}
