// libFuzzer harness for the compiled format plans: every input is read as a
// logfile under each format of the built-in table (those without a header
// item), under a few W3 field lists and under the common shapes with other
// literals, twice: once through the item chain
// alone, once as the line loop reads it, the plan first. Line by line the two
// must agree on the verdict, the column of a line that fails, the bytes the
// line took, and every field.
//
// Each parsed line's names are worked out both ways too: the chain's afresh
// (prepare_field, canonical_file_afresh, search_query_cutter and
// search_term_afresh), the plan's as line processing works them out, through
// the tables that remember them (prepare_file, canonical_file,
// find_search_words and search_term), kept from line to line and from
// input to input so that a repeated name is answered by its table. The
// file is prepared for logfiles of different prefixes, one of them
// inserting the line's virtual host.
//
// Input: one flags byte, then the logfile. Flags: 1 reads the logfile from
// memory (through stdio) rather than from a file; 2 prunes each format as a
// run of the two reports does, the strings other than the file and the
// referrer turned to junk. Any disagreement aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <iterator>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "input/builtin_formats.h"
#include "input/format_items.h"
#include "input/format_lists.h"
#include "input/format_plan.h"
#include "input/log_reader.h"
#include "input/line_reader.h"
#include "process/canonicalise.h"
#include "process/line_decisions.h"
#include "process/prepared_names.h"
#include "process/search_query.h"
#include "records/line_fields.h"

namespace {

enum Flag : uint8_t { kInMemory = 1, kPruned = 2 };

// W3 field lists as header lines translate them, and a few items the
// built-ins leave out.
constexpr const char* kFieldLists[] = {
    "%Y-%m-%d%w%h:%n:%j%w%S%w%j%w%r%w%c",
    "%Y-%m-%d%w%h:%n:%j%w%s%w%S%w%r%w%q%w%c%w%b%w%T%w%A%w%f",
    "%Y-%m-%d%w%h:%n:%j%w%t%w\"%f\"%w\"%B\"%w%v",
    "%m/%d/%y\t%W%h:%n:%j\t%C\t%r\t%b\t%S\t%f\t%B\t%t",
    "%d/%m/%y %h:%n%a %T %r",
    "%U %S %W%u %r %b %q",
};

// The common shapes with literals of their own, which the readers that
// take the plan's literals read (the built-in ones have readers that know
// theirs).
constexpr const char* kOwnLiterals[] = {
    "%S %j %u [%d/%M/%Y:%h:%n:%j] \"%j%w%r%wHTTP/%j\" %c %b \"%f\" \"%B\"",
    "%S %j %u <%d/%M/%Y:%h:%n:%j] \"%j%w%r\" %c %b \"%f\" \"%B\"",
    "%S %j %u [%d/%M/%Y:%h:%n:%j] \"%r\" %c %b \"%f\" <%B\"",
    "%S %j %u [%d/%M/%Y:%h:%n:%j] \"%j%w%r\"  %c %b",
    "%S %j %u [%d/%M/%Y:%h:%n:%j] \"%r\" %c -%b",
};

// The logfiles' prefixes the file is prepared for: none, a plain one, one
// whose "%v" the line's virtual host replaces; each with the case folded.
struct Prefix {
  const char* text;
  int32_t vhost_pos;
};
constexpr Prefix kPrefixes[] = {{nullptr, -1}, {"http://site.example", -1}, {"http://%v/p", 7}};
constexpr int kPrefixCount = static_cast<int>(std::size(kPrefixes));

FileContext context_of(const Prefix& prefix) {
  return FileContext{true, prefix.text, prefix.text == nullptr ? 0u : static_cast<uint32_t>(std::strlen(prefix.text)),
                     prefix.vhost_pos, nullptr};
}

// What the names of one line came to: the text, "\x01" for none, and the
// result of preparing.
struct Names {
  std::string prepared[kPrefixCount];
  int results[kPrefixCount] = {};
  std::string canonical;
  std::string term;

  bool operator==(const Names& other) const {
    for (int i = 0; i < kPrefixCount; ++i) {
      if (prepared[i] != other.prepared[i] || results[i] != other.results[i]) return false;
    }
    return canonical == other.canonical && term == other.term;
  }
};

// The tables of one reading, kept from line to line: a prefix's prepared
// files each in a table of its own.
struct NameTables {
  PreparedFiles files[kPrefixCount];
  // One table for every prefix in turn, as a reader's serves logfile
  // after logfile: each change of prefix makes it forget.
  PreparedFiles shared;
  CanonicalFiles canonical;
  SearchTerms terms;
  EngineRuleCache engines;
  RegexMatch match;
  char work[kNameWorkSize];
};

// Search words behind "q=" of any address.
PairEntry& any_engine() {
  static char pattern[] = "*";
  static char argument[] = "q";
  static PairEntry rule{pattern, argument, nullptr};
  return rule;
}

[[noreturn]] void fail(const char* what, std::size_t line) {
  std::fprintf(stderr, "format_plan: line %zu: %s\n", line, what);
  std::abort();
}

// What one line gave.
struct Seen {
  Verdict verdict;
  int column;
  std::string taken;                 // the bytes a parsed line took
  std::string strings[kItemKinds + 2];  // "\x01" for none
  int32_t numbers[6];
  char am_pm;
  uint32_t times[2];
  double bytes;
  Names names;

  bool operator==(const Seen& other) const {
    if (verdict != other.verdict || column != other.column || taken != other.taken || !(names == other.names))
      return false;
    for (int i = 0; i < kItemKinds + 2; ++i) {
      if (strings[i] != other.strings[i]) return false;
    }
    return std::memcmp(numbers, other.numbers, sizeof numbers) == 0 && am_pm == other.am_pm &&
           std::memcmp(times, other.times, sizeof times) == 0 && std::memcmp(&bytes, &other.bytes, sizeof bytes) == 0;
  }
};

std::string text_of(const char* field) { return field == nullptr ? std::string("\x01") : std::string(field); }

// Values no item writes, so that a field one way fills and the other does
// not shows.
void preset_fields(LineFields& g_fields) {
  for (char*& text : g_fields.strings) text = nullptr;
  g_fields.header_formats = nullptr;
  g_fields.year = g_fields.month = g_fields.day = g_fields.hour = g_fields.minute = g_fields.status = -7;
  g_fields.am_pm = '?';
  g_fields.unix_time = g_fields.proc_time = 77;
  g_fields.bytes = -7;
}

// A refill while the line was read moved it to the buffer's start, where
// the line start now stands.
std::string name_of(const char* text) { return text == nullptr ? std::string("\x01") : std::string(text); }

// The names of a parsed line, with the tables (the plan's reading) or
// afresh (the chain's). The file is prepared from its text as read for
// every prefix in turn; the fields are left as they came.
Names names_of(LineFields& f, NameTables* tables, RegexMatch& match, char* work) {
  Names names;
  Settings& s = FuzzRun::get().settings();
  char* file = f.strings[kFileItem];
  if (file != nullptr && !is_blank_field(file)) {
    std::string raw = file;
    const char* vhost = is_blank_field(f.strings[kVirtualHost]) ? nullptr : f.strings[kVirtualHost];
    for (int i = 0; i < kPrefixCount; ++i) {
      FileContext context = context_of(kPrefixes[i]);
      // A view of the line is prepared where it stands; a carve is copied
      // first, as preparing may fold it in place.
      if (is_carved(f, kFileItem, file)) {
        carve_line_string(f, kFileItem, raw.data(), raw.size());
      } else {
        f.strings[kFileItem] = file;
      }
      names.results[i] = tables != nullptr
                             ? prepare_file(tables->files[i], f, context, vhost, f.strings[kQueryString], match)
                             : prepare_field(f, kFileItem, context, vhost, f.strings[kQueryString], nullptr, match);
      names.prepared[i] = names.results[i] == 0 ? name_of(f.strings[kFileItem]) : std::string("\x01");
      if (tables != nullptr) {
        f.strings[kFileItem] = is_carved(f, kFileItem, file) ? carve_line_string(f, kFileItem, raw.data(), raw.size())
                                                             : file;
        int result = prepare_file(tables->shared, f, context, vhost, f.strings[kQueryString], match);
        std::string prepared = result == 0 ? name_of(f.strings[kFileItem]) : std::string("\x01");
        if (result != names.results[i] || prepared != names.prepared[i]) fail("a prefix's table shared", 0);
      }
    }
    std::string prepared = names.prepared[0];
    names.canonical = tables != nullptr ? name_of(canonical_file(s, tables->canonical, work, prepared.c_str(), match))
                                        : name_of(canonical_file_afresh(s, work, prepared.c_str(), match));
    f.strings[kFileItem] = file;
  }
  char* referrer = f.strings[kReferrerItem];
  if (referrer != nullptr) {
    char* start = nullptr;
    char* end = nullptr;
    if (tables != nullptr) {
      find_search_words(start, end, referrer, &any_engine(), tables->engines);
    } else {
      search_query_cutter(start, end, referrer, &any_engine());
    }
    if (start != nullptr) {
      names.term = tables != nullptr ? name_of(search_term(s, tables->terms, work, start, end))
                                     : name_of(search_term_afresh(s, work, start, end));
    }
  }
  return names;
}

// The plan's fields end where they stand: the line is put back as it was
// read, once the fields are taken, before the bytes it took are.
Seen snapshot(const LineVerdict& verdict, LogReader& reader, NameTables* tables, RegexMatch& match, char* work) {
  const LineBuffer& g_line = reader.buffer;
  LineFields& g_fields = reader.fields;
  Seen seen{};
  seen.verdict = verdict.verdict;
  seen.column = verdict.verdict == Verdict::kCorrupt ? verdict.column : -1;
  for (int kind = 0; kind < kItemKinds; ++kind) seen.strings[kind] = text_of(g_fields.strings[kind]);
  seen.strings[kQueryString] = text_of(g_fields.strings[kQueryString]);
  seen.strings[kSecondaryHostString] = text_of(g_fields.strings[kSecondaryHostString]);
  if (verdict.verdict == Verdict::kParsed) seen.names = names_of(g_fields, tables, match, work);
  restore_line_text(g_fields);
  if (verdict.verdict == Verdict::kParsed) seen.taken.assign(g_line.line_start, g_line.cursor);
  int32_t numbers[6] = {g_fields.year, g_fields.month, g_fields.day, g_fields.hour, g_fields.minute, g_fields.status};
  std::memcpy(seen.numbers, numbers, sizeof numbers);
  seen.am_pm = g_fields.am_pm;
  seen.times[0] = g_fields.unix_time;
  seen.times[1] = g_fields.proc_time;
  seen.bytes = g_fields.bytes;
  return seen;
}

std::FILE* open_logfile(const uint8_t* data, std::size_t size, bool in_memory) {
  if (in_memory) return size == 0 ? nullptr : fmemopen(const_cast<uint8_t*>(data), size, "rb");
  std::string path = FuzzRun::get().write_file("fuzzed.log", data, size);
  return std::fopen(path.c_str(), "rb");
}

// Reads the whole logfile with `format` alone, the way the line loop moves
// from line to line.
std::vector<Seen> read_all(const LogFormat& format, const uint8_t* data, std::size_t size, bool in_memory,
                           bool by_items) {
  std::vector<Seen> lines;
  std::FILE* stream = open_logfile(data, size, in_memory);
  if (stream == nullptr) return lines;
  auto reader = std::make_unique<LogReader>();
  // The chain's names are worked out afresh; the plan's through tables
  // kept from line to line, and from input to input: a remembered answer
  // holds for its whole key whatever was read before.
  static auto* tables = new NameTables;
  LineBuffer& b = reader->buffer;
  mark_line_pools(reader->fields);
  for (;;) {
    preset_fields(reader->fields);
    LineVerdict verdict =
        by_items ? parse_line_by_items(*reader, stream, format) : parse_line(*reader, stream, format);
    lines.push_back(snapshot(verdict, *reader, by_items ? nullptr : tables, tables->match, tables->work));
    if (verdict.verdict != Verdict::kParsed && verdict.verdict != Verdict::kCorrupt) break;
    if (verdict.verdict == Verdict::kCorrupt) {
      b.cursor = b.line_start;
      skip_to_line_end(b, stream);
      skip_line_end(b, stream);
    }
    release_line_strings(reader->fields);
    start_next_line(*reader);
  }
  std::fclose(stream);
  return lines;
}

// A run of the Search Query and Failure Reports keeps the file and the
// referrer; the other strings become junk, and the plan is made again.
void prune(LogFormat& format) {
  for (FormatItem* item = format.items; item != nullptr && item->descriptor != nullptr; item = item->next) {
    int row = descriptor_row(*item);
    if (row <= kRowHost && row != kRowFile && row != kRowReferrer) {
      item->descriptor = &kItemDescriptors[kRowJunkReplacement];
      format.presence[row] = kAbsent;
    }
  }
  format.plan = make_format_plan(format.items);
}

void compare(const char* text, const uint8_t* data, std::size_t size, uint8_t flags) {
  std::string copy = text;  // the compiler may rewrite its text
  FormatList* list = nullptr;
  if (add_format_string(list, copy.data()) != kFormatCompiled) std::abort();
  LogFormat& format = *list;
  if (flags & kPruned) prune(format);
  if (format.plan == nullptr) return;
  bool in_memory = (flags & kInMemory) != 0;
  std::vector<Seen> chain = read_all(format, data, size, in_memory, true);
  std::vector<Seen> plan = read_all(format, data, size, in_memory, false);
  if (chain.size() != plan.size()) fail("a different number of lines", std::min(chain.size(), plan.size()));
  for (std::size_t i = 0; i < chain.size(); ++i) {
    if (!(chain[i] == plan[i])) fail(text, i);
  }
}

void fuzz_one(const uint8_t* data, std::size_t size) {
  if (size < 1) return;
  uint8_t flags = data[0];
  for (int b = 0; b < kBuiltinFormatCount; ++b) {
    for (const char* text : kBuiltinFormats[b].strings) {
      if (text != nullptr) compare(text, data + 1, size - 1, flags);
    }
  }
  for (const char* text : kFieldLists) compare(text, data + 1, size - 1, flags);
  for (const char* text : kOwnLiterals) compare(text, data + 1, size - 1, flags);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzRun& run = FuzzRun::get();
  ends_in_exit([&] { fuzz_one(data, size); });
  run.restore();
  return 0;
}
