// Cost of the pattern decisions a logfile line pays: include/exclude lists
// of wildcards and regular expressions, and file aliases, over the file names
// of a real logfile.
//
//   build-bench/pattern_matching_bench LOGFILE [benchmark options]
//
// LOGFILE is any logfile in common or combined format; the requested file of
// each line is taken between the first two spaces after the opening quote.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "config/alias_commands.h"
#include "config/include_commands.h"
#include "config/settings_defaults.h"
#include "process/alias_list.h"
#include "process/include_list.h"
#include "process/regex.h"
#include "records/run_values.h"

namespace {

std::vector<std::string> g_names;

void load_names(const char* path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::size_t quote = line.find('"');
    if (quote == std::string::npos) continue;
    std::size_t start = line.find(' ', quote);
    if (start == std::string::npos) continue;
    std::size_t end = line.find(' ', start + 1);
    g_names.push_back(line.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1));
  }
}

IncludeEntry* make_list(std::vector<std::pair<std::string, bool>> patterns) {
  IncludeEntry* list = nullptr;
  for (auto& [pattern, include] : patterns) {
    std::string copy = pattern;
    include_add(&list, include ? "FILEINCLUDE" : "FILEEXCLUDE", copy.data(), nullptr, 1, include, false, false);
  }
  return list;
}

// One include decision per name, cycling through the logfile's names.
void decide_names(benchmark::State& state, const IncludeEntry* list) {
  RegexMatch match;
  std::size_t i = 0, included = 0;
  for (auto _ : state) {
    included += is_included(g_names[i].c_str(), false, list, match);
    if (++i == g_names.size()) i = 0;
  }
  benchmark::DoNotOptimize(included);
  state.SetItemsProcessed(state.iterations());
}

void BM_WildcardList(benchmark::State& state) {
  decide_names(state, make_list({{"*.gif,*.jpg,*.png,*.css,*.js,*.ico", false}, {"/images/*", false},
                                 {"/blog/*/*.html", true}}));
}

void BM_RegexList(benchmark::State& state) {
  decide_names(state, make_list({{"REGEXPI:\\.(gif|jpe?g|png|css|js|ico)$", false},
                                 {"REGEXP:^/(images|static)/", false}}));
}

void BM_FileAlias(benchmark::State& state) {
  AliasEntry* list = nullptr;
  char from[] = "/blog/*/*", to[] = "/articles/$2";
  alias_add(&list, "FILEALIAS", from, to, 2);
  char regex_from[] = "REGEXP:^/reset/(.*)$", regex_to[] = "/r/$1";
  alias_add(&list, "FILEALIAS", regex_from, regex_to, 2);
  std::vector<char> buffer(32768);
  RegexMatch match;
  std::size_t i = 0;
  for (auto _ : state) {
    std::memcpy(buffer.data(), g_names[i].c_str(), g_names[i].size() + 1);
    benchmark::DoNotOptimize(alias_apply(buffer.data(), list, match));
    if (++i == g_names.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_WildcardList);
BENCHMARK(BM_RegexList);
BENCHMARK(BM_FileAlias);

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s LOGFILE [benchmark options]\n", argv[0]);
    return 2;
  }
  load_names(argv[1]);
  if (g_names.empty()) {
    std::fprintf(stderr, "%s: no requests found in %s\n", argv[0], argv[1]);
    return 2;
  }
  global_init(argv[0]);
  argv[1] = argv[0];
  --argc;
  ++argv;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
