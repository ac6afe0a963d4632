// libFuzzer harness for line processing: logfiles read through the driver's
// own line loop and counted for real, with search engines, listed search
// terms and failed files, aliases and a logfile prefix in play.
//
// Input: one flags byte (which format, whether a prefix with "%v" applies,
// whether aliases and include lists do, CASE), then the logfile. Besides
// the sanitizers: every line is counted exactly once (the counters add up
// to the lines the loop saw), the field pools do not grow with the lines,
// and no landing page counted for a search term is off the site ("//host"
// or a scheme of its own) unless the logfile's prefix made it so. Any
// failure aborts; nothing here is fatal except running out of memory.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/mem_pool.h"
#include "config/alias_commands.h"
#include "config/config_reader.h"
#include "config/include_commands.h"
#include "driver/line_loop.h"
#include "fuzz_support.h"
#include "input/format_lists.h"
#include "driver/progress.h"
#include "process/alias_list.h"
#include "process/assoc_maps.h"
#include "process/include_list.h"
#include "records/line_fields.h"

namespace {

enum Flag : uint8_t { kFormatBits = 3, kVhostPrefix = 4, kLists = 8, kFoldCase = 16, kWeekly = 32 };

const char* const kFormats[] = {
    "COMBINED",
    "COMMON",
    "%v %S %j %u [%d/%M/%Y:%h:%n:%j] \"%j%w%r%wHTTP%j\" %c %b \"%f\" \"%B\"",
    "%m/%d/%y %h:%n %a %C %r \"%f\" %q",
};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "line_processing_fuzz: %s\n", what);
  std::abort();
}

int block_count(const MemPool& pool) {
  int n = 0;
  for (const PoolBlock* b = pool.blocks; b != nullptr; b = b->next) ++n;
  return n;
}

void set_up(Settings& s, uint8_t flags) {
  for (int code = 0; code < kStatusCodes; ++code)
    s.status_class[code] = code < 100   ? kExcludedClass
                           : code <= 199 ? kInfoClass
                           : code <= 299 ? kSuccessClass
                           : code <= 399 ? kRedirectionClass
                                         : kFailureClass;
  s.status_class[403] = (flags & kLists) ? kExcludedClass : kFailureClass;
  s.rep.report_on[kSearchQueryReport] = 1;
  s.rep.report_on[kFailureReport] = 1;
  s.rep.sortby[generic_index(kSearchQueryReport)] = (flags & kWeekly) ? kSortRequests7 : kSortRequests;
  s.case_insensitive = (flags & kFoldCase) ? 1 : 0;
  // Allocated as the handlers do: restoring the run releases them.
  auto* engine = static_cast<PairEntry*>(xalloc(sizeof(PairEntry)));
  *engine = PairEntry{xstrdup("*"), xstrdup("q"), nullptr};
  s.searchengine = engine;
  if (flags & kLists) {
    std::string from = "REGEXP:^http://alias/(.*)$";
    std::string to = "http://www.google.com/$1";
    alias_add(&s.item_alias[kReferrerItem], "REFALIAS", from.data(), to.data(), 2);
    std::string file_from = "/old/*";
    std::string file_to = "/new/$1";
    alias_add(&s.item_alias[kFileItem], "FILEALIAS", file_from.data(), file_to.data(), 2);
    std::string excluded = "http://spam*";
    include_add(&s.item_include[kReferrerItem], "REFEXCLUDE", excluded.data(), nullptr, 1, false, false, false);
  }
  assoc_clear(SearchAssoc);
  assoc_clear(FailAssoc);
  for (const char* key : {"a", "cheap flights", "x y", "%", "a&b"}) assoc_add_key(SearchAssoc, key);
  for (const char* key : {"/", "/a", "/a b", "/new/x", "/other.host/x"}) assoc_add_key(FailAssoc, key);
}

bool off_site(std::string_view page) {
  if (page.substr(0, 2) == "//") return true;
  std::size_t path = page.find_first_of("/?");
  std::size_t colon = page.find(':');
  return colon != std::string_view::npos && colon > 0 && colon < path;
}

void fuzz_one(const uint8_t* data, std::size_t size) {
  if (size < 1) return;
  uint8_t flags = data[0];
  Settings& s = FuzzRun::get().settings();
  FormatList* list = nullptr;
  std::string format = kFormats[flags & kFormatBits];
  if (add_formats(list, format.data()) != kFormatCompiled) std::abort();

  std::string path = FuzzRun::get().dir() + "/fuzzed.log";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) fail("cannot write the logfile");
  if (size > 1 && std::fwrite(data + 1, 1, size - 1, file) != size - 1) fail("cannot write the logfile");
  std::fclose(file);
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) fail("cannot read the logfile");

  set_up(s, flags);
  char name[] = "fuzzed.log";
  char prefix[] = "/%v/";
  LogfileEntry entry;
  entry.name = name;
  entry.formats = list;
  if (flags & kVhostPrefix) {
    entry.prefix = prefix;
    entry.prefix_len = 4;
    entry.vhost_pos = 1;
  }
  auto reader = std::make_unique<LoopReader>();
  uint32_t lines_before = lines_read();
  read_logfile_lines(s, *reader, stream, entry);
  std::fclose(stream);

  uint32_t lines = lines_read() - lines_before;
  uint32_t counted = 0;
  for (int c : {kUnwantedLines, kNoStatus, kInformational, kSuccessful, kRedirected, kFailed, kCorruptLines})
    counted += entry.counts[c];
  if (counted != lines) fail("a line counted other than once");
  // A fresh reader's pool takes its first block with the first line, and
  // one more at most once, the first time a line's strings do not fit what
  // is left of the block.
  for (const MemPool& pool : reader->input.fields.pools) {
    if (block_count(pool) > 2) fail("a field pool grew with the lines");
  }
  if (!(flags & kVhostPrefix)) {
    SearchAssoc.for_each([&](std::string_view, const TargetCounts& pages) {
      pages.for_each([&](std::string_view page, uint32_t) {
        if (off_site(page)) fail("a landing page off the site");
      });
    });
  }
  assoc_clear(SearchAssoc);
  assoc_clear(FailAssoc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzRun& run = FuzzRun::get();
  ends_in_exit([&] { fuzz_one(data, size); });
  run.restore();
  return 0;
}
