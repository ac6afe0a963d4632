#include "fuzz_support.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <optional>
#include <unistd.h>
#include <vector>

#include "base/diagnostics.h"
#include "base/exit_path.h"
#include "base/mem_pool.h"
#include "config/config_reader.h"
#include "config/settings_defaults.h"
#include "process/alias_list.h"
#include "process/include_list.h"
#include "process/item_trees.h"
#include "process/regex.h"
#include "records/line_fields.h"
#include "records/run_values.h"

// ---- The driver's exits, as the harnesses need them ----

// The exit path (base/exit_path.cpp) is not linked into the harnesses;
// these take the place of what it offers the modules under test.
void exit_cleanup(int code) { throw FatalExit{code}; }
void signal_exit(int) { _exit(2); }
void set_signal_cleanup_file(const char*) {}
void catch_exit_signals() {}
void set_report_erases_line(bool) {}
void hold_error_text(int, int) {}
void mark_error_text_clear(int, bool) {}
void set_current_error_text(int) {}
void release_error_texts() {}

namespace {

constexpr const char* kAllLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// ---- Releasing what the handlers allocated ----

void release_include(IncludeEntry* entry) {
  std::free(entry->pattern);
  regex_free(entry->regex);
  std::free(entry);
}

void release_alias(AliasEntry* entry) {
  for (SubstSegment* segment = entry->to; segment != nullptr;) {
    SubstSegment* next = segment->next;
    std::free(segment->text);
    std::free(segment);
    segment = next;
  }
  std::free(entry->from);
  regex_free(entry->regex);
  std::free(entry);
}

void release_pair(PairEntry* entry) {
  std::free(entry->first);
  std::free(entry->second);
  std::free(entry);
}

void release_string(StringEntry* entry) {
  std::free(entry->text);
  std::free(entry);
}

void release_logfile(LogfileEntry* entry) {
  std::free(entry->name);
  std::free(entry->prefix);
  std::free(entry);
}

template <typename Node>
void release_chain(Node* node, void (*release)(Node*)) {
  while (node != nullptr) {
    Node* next = node->next;
    release(node);
    node = next;
  }
}


// ---- Checkpoints of the pieces an input can change ----

// A linked list as it was: its nodes and where each pointed. Lists only
// grow at the head or the tail, or are cut loose by "none"; the nodes of the
// checkpoint are never freed by the program, so they can be linked again.
template <typename Node>
class ChainCheckpoint {
 public:
  ChainCheckpoint(Node** field, void (*release)(Node*)) : field_(field), release_(release) {
    for (Node* node = *field; node != nullptr; node = node->next) saved_.push_back({node, node->next});
  }

  void restore() {
    for (Node* node = *field_; node != nullptr;) {
      Node* next = node->next;
      if (!is_saved(node)) release_(node);
      node = next;
    }
    for (const Link& link : saved_) link.node->next = link.next;
    *field_ = saved_.empty() ? nullptr : saved_.front().node;
  }

 private:
  struct Link {
    Node* node;
    Node* next;
  };
  bool is_saved(const Node* node) const {
    // Short lists: the checkpoint holds the defaults, a few records at most.
    return std::any_of(saved_.begin(), saved_.end(), [node](const Link& link) { return link.node == node; });
  }

  Node** field_;
  void (*release_)(Node*);
  std::vector<Link> saved_;
};

// A pool as it was: blocks taken since are given back and the carving
// position goes back, so the carves of one input are reused by the next.
class PoolCheckpoint {
 public:
  explicit PoolCheckpoint(MemPool* pool) : pool_(pool), saved_(*pool) {}

  void restore() {
    PoolBlock* added = saved_.last_block != nullptr ? saved_.last_block->next : pool_->blocks;
    while (added != nullptr) {
      PoolBlock* next = added->next;
      std::free(added->block);
      std::free(added);
      added = next;
    }
    if (saved_.last_block != nullptr) saved_.last_block->next = nullptr;
    *pool_ = saved_;
  }
  bool holds() const { return std::memcmp(pool_, &saved_, sizeof saved_) == 0; }

 private:
  MemPool* pool_;
  MemPool saved_;
};

// A sub-item tree: its pool, and every table and node of it as they were.
// Patterns only ever add nodes at chain tails, count them and grow tables,
// and give nodes private records, so these values are all an input changes.
class TreeCheckpoint {
 public:
  explicit TreeCheckpoint(TreeSpec* tree) : tree_(tree), table_(tree->table), pool_(&tree->pool) { save(table_); }

  void restore() {
    pool_.restore();
    for (const SavedTable& saved : tables_) {
      *saved.table = saved.header;
      std::copy(saved.buckets.begin(), saved.buckets.end(), saved.table->buckets);
    }
    for (const SavedNode& saved : nodes_) *saved.node = saved.value;
    tree_->table = table_;
  }

 private:
  struct SavedTable {
    HashTable* table;
    HashTable header;
    std::vector<HashEntry*> buckets;
  };
  struct SavedNode {
    HashEntry* node;
    HashEntry value;
  };

  void save(HashTable* table) {
    if (table == nullptr) return;
    tables_.push_back({table, *table, std::vector<HashEntry*>(table->buckets, table->buckets + table->size)});
    for (uint32_t bucket = 0; bucket < table->size; ++bucket) {
      for (HashEntry* node = table->buckets[bucket]; node != nullptr; node = node->next) {
        nodes_.push_back({node, *node});
        save(static_cast<HashTable*>(node->extra));
      }
    }
  }

  TreeSpec* tree_;
  HashTable* table_;
  PoolCheckpoint pool_;
  std::vector<SavedTable> tables_;
  std::vector<SavedNode> nodes_;
};

// The formats of the current and default LOGFORMAT lists: pool records whose
// flag and links LOGFORMAT and LOGFILE change in place.
class FormatCheckpoint {
 public:
  explicit FormatCheckpoint(FormatList* head) {
    for (LogFormat* format = head; format != nullptr; format = format->next) saved_.push_back({format, *format});
  }
  void restore() {
    for (const Saved& entry : saved_) *entry.format = entry.value;
  }

 private:
  struct Saved {
    LogFormat* format;
    LogFormat value;
  };
  std::vector<Saved> saved_;
};

// An owned string setting, its value after the defaults (none for null),
// and where that value was then.
struct StringCheckpoint {
  char** field;
  std::optional<std::string> value;
  char* original;
};

// Everything restore() puts back, taken once after the defaults.
struct Checkpoint {
  Settings settings{};
  RunValues run{};
  DiagnosticState diag{};
  std::vector<StringCheckpoint> strings;
  std::vector<ChainCheckpoint<IncludeEntry>> includes;
  std::vector<ChainCheckpoint<AliasEntry>> aliases;
  std::vector<ChainCheckpoint<PairEntry>> pairs;
  std::vector<ChainCheckpoint<StringEntry>> string_lists;
  std::vector<ChainCheckpoint<LogfileEntry>> file_lists;
  std::vector<TreeCheckpoint> trees;
  std::vector<PoolCheckpoint> pools;
  std::vector<FormatCheckpoint> formats;
};

Checkpoint* checkpoint = nullptr;

void add_string(Checkpoint& c, char** field) {
  StringCheckpoint entry{field, std::nullopt, *field};
  if (*field != nullptr) entry.value = *field;
  c.strings.push_back(entry);
}

void take_strings(Checkpoint& c, Settings& s) {
  ReportSettings& r = s.rep;
  for (char** field : {&s.from_text, &s.to_text, &s.baseurl, &s.dirsuffix, &r.outfile, &r.cacheoutfile,
                       &r.domainsfile, &r.descfile, &r.headerfile, &r.footerfile, &r.langfile, &r.hostname,
                       &r.hosturl, &r.logo, &r.imagedir, &r.stylesheet, &r.chartdir, &r.localchartdir, &r.compsep,
                       &r.gensumlines, &g_run.dnsfile, &g_run.dnslockfile, &g_diag.warning_classes,
                       &g_diag.debug_classes})
    add_string(c, field);
  for (char*& text : r.report_descriptions) add_string(c, &text);
  LanguageText& lang = s.lang;
  for (char*& text : lang.strings) add_string(c, &text);
  for (char*& name : lang.day_names) add_string(c, &name);
  for (char*& name : lang.month_names) add_string(c, &name);
}

void take_lists(Checkpoint& c, Settings& s) {
  std::vector<IncludeEntry**> includes = {&s.page_include, &s.args_include, &s.refargs_include, &s.robot_include};
  for (IncludeEntry*& list : s.item_include) includes.push_back(&list);
  for (IncludeEntry*& list : s.report_include) includes.push_back(&list);
  for (IncludeEntry*& list : s.link_include) includes.push_back(&list);
  for (IncludeEntry** list : includes) c.includes.emplace_back(list, release_include);

  for (AliasEntry*& list : s.item_alias) c.aliases.emplace_back(&list, release_alias);
  for (AliasEntry*& list : s.report_alias) c.aliases.emplace_back(&list, release_alias);

  for (PairEntry** list : {&s.searchengine, &s.intsearchengine, &g_run.uncompress})
    c.pairs.emplace_back(list, release_pair);
  for (PairEntry*& list : g_run.dom_levels) c.pairs.emplace_back(&list, release_pair);

  c.string_lists.emplace_back(&s.rep.suborg, release_string);
  c.string_lists.emplace_back(&s.config_files_read, release_string);
  c.file_lists.emplace_back(&s.logfiles, release_logfile);
  c.file_lists.emplace_back(&s.cachefiles, release_logfile);
  for (TreeSpec* tree : s.rep.trees) c.trees.emplace_back(tree);
}

void take_pools(Checkpoint& c) {
  for (MemPool* pool : {&entry_pool, &name_pool, &cache_name_pool}) c.pools.emplace_back(pool);
  c.formats.emplace_back(g_run.current_formats);
  c.formats.emplace_back(g_run.default_formats);
}

// In memory where the system offers it: the report rewrite syncs every
// report it writes, which on a disk would bound a harness to a few hundred
// inputs a second.
std::string make_scratch_dir() {
  for (const char* parent : {"/dev/shm", "/tmp"}) {
    std::string pattern = std::string(parent) + "/vantrel-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) return pattern;
  }
  std::abort();
}

// The scratch directory holds the program's own default configuration file,
// one logfile for wildcards to find, and the file behind standard input.
void fill_scratch_dir(const std::string& dir) {
  for (const char* name : {"/quorix.cfg", "/access.log"}) {
    std::FILE* file = std::fopen((dir + name).c_str(), "wb");
    if (file == nullptr) std::abort();
    if (std::strcmp(name, "/quorix.cfg") == 0) std::fputs("LOGFILE access.log\nREQFLOOR 5r\n", file);
    std::fclose(file);
  }
}

std::string scratch_dir_to_remove;
// The files the harnesses wrote there, once each.
std::vector<std::string> scratch_files;

void remove_scratch_dir() {
  for (const std::string& path : scratch_files) unlink(path.c_str());
  for (const char* name : {"/quorix.cfg", "/access.log", "/stdin.cfg"}) unlink((scratch_dir_to_remove + name).c_str());
  rmdir(scratch_dir_to_remove.c_str());
}

// Where `field` sits in `copy` when it belongs to `live`, else null.
template <typename Record>
char** same_field_in(Record& copy, const Record& live, char** field) {
  auto* base = reinterpret_cast<const char*>(&live);
  auto* at = reinterpret_cast<const char*>(field);
  if (at < base || at >= base + sizeof(Record)) return nullptr;
  return reinterpret_cast<char**>(reinterpret_cast<char*>(&copy) + (at - base));
}

// Guards the independence of inputs: after restore() every byte of the
// record, the run-wide values and the diagnostics equals the checkpoint,
// except where the strings now live, whose text must equal it instead. A
// field added to the program and missed here shows up at once.
bool restored_exactly(const Settings& live) {
  Checkpoint& c = *checkpoint;
  Settings settings = live;
  RunValues run = g_run;
  DiagnosticState diag = g_diag;
  for (const StringCheckpoint& entry : c.strings) {
    const char* now = *entry.field;
    if ((now == nullptr) != !entry.value || (now != nullptr && *entry.value != now)) return false;
    char** in_copy = same_field_in(settings, live, entry.field);
    if (in_copy == nullptr) in_copy = same_field_in(run, g_run, entry.field);
    if (in_copy == nullptr) in_copy = same_field_in(diag, g_diag, entry.field);
    if (in_copy != nullptr) *in_copy = entry.original;
  }
  return std::memcmp(&settings, &c.settings, sizeof settings) == 0 && std::memcmp(&run, &c.run, sizeof run) == 0 &&
         std::memcmp(&diag, &c.diag, sizeof diag) == 0 &&
         std::all_of(c.pools.begin(), c.pools.end(), [](const PoolCheckpoint& pool) { return pool.holds(); });
}

}  // namespace

FuzzRun& FuzzRun::get() {
  static FuzzRun* run = new FuzzRun();
  return *run;
}

FuzzRun::FuzzRun() {
  dir_ = make_scratch_dir();
  fill_scratch_dir(dir_);
  scratch_dir_to_remove = dir_;
  std::atexit(remove_scratch_dir);
  program_path_ = dir_ + "/vantrel";
  stdin_file_ = dir_ + "/stdin.cfg";

  global_init(program_path_.c_str());
  std::FILE* quiet = std::fopen("/dev/null", "w");
  if (quiet == nullptr) std::abort();
  set_error_stream(quiet);
  make_defaults(settings_);
  set_owned_string(&g_diag.warning_classes, kAllLetters);
  set_owned_string(&g_diag.debug_classes, kAllLetters);

  checkpoint = new Checkpoint();
  checkpoint->settings = settings_;
  checkpoint->run = g_run;
  checkpoint->diag = g_diag;
  take_strings(*checkpoint, settings_);
  take_lists(*checkpoint, settings_);
  take_pools(*checkpoint);
}

void FuzzRun::feed_stdin(const uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(stdin_file_.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  if (std::freopen(stdin_file_.c_str(), "rb", stdin) == nullptr) std::abort();
}

std::string FuzzRun::write_file(const char* name, const uint8_t* data, std::size_t size) {
  std::string path = dir_ + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  if (std::find(scratch_files.begin(), scratch_files.end(), path) == scratch_files.end()) scratch_files.push_back(path);
  return path;
}

void FuzzRun::restore() {
  Checkpoint& c = *checkpoint;
  for (auto& list : c.includes) list.restore();
  for (auto& list : c.aliases) list.restore();
  for (auto& list : c.pairs) list.restore();
  for (auto& list : c.string_lists) list.restore();
  for (auto& list : c.file_lists) list.restore();
  for (auto& tree : c.trees) tree.restore();
  for (auto& format : c.formats) format.restore();
  for (auto& pool : c.pools) pool.restore();

  // The strings stay where the input left them (the checkpoint's pointers
  // may have been freed since) and only get their values back.
  std::vector<char*> strings;
  for (StringCheckpoint& entry : c.strings) {
    set_owned_string(entry.field, entry.value ? entry.value->c_str() : nullptr);
    strings.push_back(*entry.field);
  }
  settings_ = c.settings;
  g_run = c.run;
  g_diag = c.diag;
  for (std::size_t i = 0; i < strings.size(); ++i) *c.strings[i].field = strings[i];
  start_config_reading();
  if (!restored_exactly(settings_)) {
    std::fprintf(stderr, "fuzz_support: an input changed state that restore() does not put back\n");
    std::abort();
  }
}

namespace {

std::vector<int> descriptors_now() {
  std::vector<int> open;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) std::abort();
  int own = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    int fd = std::atoi(entry->d_name);
    if (fd != own) open.push_back(fd);
  }
  closedir(dir);
  std::sort(open.begin(), open.end());
  return open;
}

}  // namespace

OpenDescriptors::OpenDescriptors() : open_(descriptors_now()) {}

void OpenDescriptors::close_newer() const {
  // The stdio stream over such a descriptor is lost with it, as at the end
  // of a process; its memory stays, a few kilobytes an input.
  for (int fd : descriptors_now()) {
    if (!std::binary_search(open_.begin(), open_.end(), fd)) close(fd);
  }
}

bool mentions_outside_keyword(const char* data, std::size_t size) {
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; i < size; ++i) {
    char c = data[i];
    if (c == '\\' || c == '\r' || c == '\n' || c == '\0') continue;
    text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return text.find("CONFIGFILE") != std::string::npos || text.find("ERRFILE") != std::string::npos;
}

void release_include_list(IncludeEntry* list) { release_chain(list, release_include); }
void release_alias_list(AliasEntry* list) { release_chain(list, release_alias); }
