// libFuzzer harness for the cutters of the sub-item trees and the trees
// they feed: any name, cut in pattern mode and in accumulation mode, added to
// a tree as a pattern and as data, with grafting between.
//
// Input: one byte picks the cutter (low three bits) and whether the name is
// first added as a pattern (8); then the name, cut at any NUL. Besides the
// sanitizers: every level lies inside the name (or is one of the cutters'
// one-character levels), no level ends before it starts, and the levels of
// a name run out within a number of steps bounded by its length.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/config_reader.h"
#include "fuzz_support.h"
#include "process/cutters.h"
#include "process/item_trees.h"

namespace {

enum Flag : uint8_t { kCutterBits = 7, kAsPattern = 8 };

constexpr TreeCutter kCutters[] = {query_args_cutter, directory_cutter,   referrer_directory_cutter,
                                   file_type_cutter,  domain_cutter,      organisation_cutter,
                                   browser_cutter,    os_cutter};

[[noreturn]] void broken(const char* what, const std::string& name) {
  std::fprintf(stderr, "cutters_fuzz: %s\n  name: \"%s\"\n", what, name.c_str());
  std::abort();
}

bool fixed_level(const char* start, const char* end) {
  return end == start + 1 && (start == kLevelNoDot || start == kLevelUnknownDomain || start == kLevelNumeric ||
                              std::strcmp(start, "/") == 0);
}

void check_levels(TreeCutter cutter, const std::string& name, bool pattern_mode) {
  const char* text = name.c_str();
  const char* text_end = text + name.size();
  const char* start = nullptr;
  const char* end = nullptr;
  std::size_t steps = 0;
  for (cutter(start, end, text, pattern_mode); start != nullptr; cutter(start, end, text, pattern_mode)) {
    if (++steps > name.size() + 3) broken("the levels do not run out", name);
    if (end < start) broken("a level ends before it starts", name);
    bool inside = start >= text && end <= text_end;
    if (!inside && !fixed_level(start, end) && !(start == end && *start == '\0'))
      broken("a level outside the name", name);
  }
}

void release_pool(MemPool& pool) {
  for (PoolBlock* block = pool.blocks; block != nullptr;) {
    PoolBlock* next = block->next;
    std::free(block->block);
    std::free(block);
    block = next;
  }
}

const CodeStrings kCodes = {{0, 0, 1, 4, 255}, {255}, {255}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzRun& run = FuzzRun::get();
  static bool levels_set = false;
  if (!levels_set) {
    // The organisation cutter reads the domain levels.
    for (const char* code : {"uk", "com"}) {
      std::string keyword = "DOMLEVEL", a = code, b = code[0] == 'u' ? "3" : "2";
      config_dispatch(run.settings(), keyword.data(), a.data(), b.data(), 2);
    }
    levels_set = true;
  }
  if (size == 0) return 0;
  uint8_t flags = data[0];
  std::string name(reinterpret_cast<const char*>(data + 1), size - 1);
  name.resize(std::strlen(name.c_str()));
  TreeCutter cutter = kCutters[flags & kCutterBits];

  ends_in_exit([&] {
    check_levels(cutter, name, true);
    check_levels(cutter, name, false);
    TreeSpec* tree = tree_spec_new(cutter);
    tree_add_name(*tree, "*", pattern_item(), true, nullptr, kItemCounters);
    if (flags & kAsPattern) tree_add_name(*tree, name.c_str(), pattern_item(), true, nullptr, kItemCounters);
    tree_graft(tree->table, tree->pool, 2);
    ItemData* item = itemdata_new(2, false);
    item->counters[0] = 1;
    tree_add_name(*tree, name.c_str(), item, false, &kCodes, 2);
    tree_add_name(*tree, name.c_str(), item, false, &kCodes, 2);
    HashTable* copy = nullptr;
    tree_copy(copy, tree->table, tree->pool, 2);
    release_pool(tree->pool);
    std::free(tree);
  });
  run.restore();
  return 0;
}
