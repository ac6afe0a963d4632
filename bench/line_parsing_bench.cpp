// Cost of reading and parsing logfile lines alone: the driver's line loop
// over a logfile with the real line reader and item parsers, each parsed
// line only giving its strings back (line processing is left out; header
// formats, for AUTO, are pruned as in a run that needs the file and the
// referrer).
//
//   build-bench/line_parsing_bench LOGFILE [benchmark options]
//
// LOGFILE is a logfile in combined format (bench/gen_combined_log.sh makes
// one); it is read from the page cache on every iteration. The formats are
// those of a run with the Search Query and Failure Reports: only the file
// and the referrer are kept, the other strings are skipped as junk.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "base/mem_pool.h"
#include "config/settings_defaults.h"
#include "driver/line_loop.h"
#include "driver/progress.h"
#include "input/format_items.h"
#include "input/format_lists.h"
#include "input/format_plan.h"
#include "records/line_fields.h"
#include "records/run_values.h"

namespace {

const char* g_path = nullptr;
Settings g_settings{};

// The line loop gives the line's strings back after this.
LineVerdict count_only(const Settings&, LineDecisions&, LineFields&, LogfileEntry&, const PresenceVector&) {
  return LineVerdict::counted();
}

// Keeps only the file and the referrer, as a run of the two reports does.
void keep_file_and_referrer(LogfileEntry& entry) {
  for (LogFormat* format = entry.formats; format != nullptr; format = format->next) {
    for (FormatItem* item = format->items; item != nullptr && item->descriptor != nullptr; item = item->next) {
      int row = descriptor_row(*item);
      if (row <= kRowHost && row != kRowFile && row != kRowReferrer) {
        item->descriptor = &kItemDescriptors[kRowJunkReplacement];
        format->presence[row] = kAbsent;
      }
    }
    format->plan = make_format_plan(format->items);
  }
}

void read_with(benchmark::State& state, const char* formats) {
  int64_t lines = 0;
  for (auto _ : state) {
    std::string name = formats;
    FormatList* list = nullptr;
    add_formats(list, name.data());
    char logfile_name[] = "bench.log";
    LogfileEntry entry;
    entry.name = logfile_name;
    entry.formats = list;
    keep_file_and_referrer(entry);
    std::FILE* stream = std::fopen(g_path, "rb");
    auto reader = std::make_unique<LoopReader>();
    start_progress();
    mark_line_pools(reader->input.fields);
    while (!ends_logfile(read_next_line(g_settings, *reader, stream, entry, count_only), entry)) {
    }
    std::fclose(stream);
    lines += lines_read();
  }
  state.SetItemsProcessed(lines);
}

void BM_Combined(benchmark::State& state) { read_with(state, "COMBINED"); }
void BM_Auto(benchmark::State& state) { read_with(state, "AUTO"); }

}  // namespace

BENCHMARK(BM_Combined)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Auto)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s LOGFILE [benchmark options]\n", argv[0]);
    return 2;
  }
  g_path = argv[1];
  global_init(argv[0]);
  make_defaults(g_settings);
  g_settings.needed_items[kFileItem] = 1;
  g_settings.needed_items[kReferrerItem] = 1;
  g_run.progress_freq = 0;
  argv[1] = argv[0];
  --argc;
  ++argv;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
