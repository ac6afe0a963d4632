#include "input/compressed_start.h"

#include "platform/platform.h"

namespace {

bool begins_with(std::string_view head, std::string_view magic) { return head.substr(0, magic.size()) == magic; }

bool begins_gzip(std::string_view head) { return begins_with(head, "\x1f\x8b\x08"); }

// "BZh", the block size digit, then the magic of a first block or of the
// end of an empty stream: enough that no line of text is taken for it.
bool begins_bzip2(std::string_view head) {
  if (!begins_with(head, "BZh") || head.size() < 4 || head[3] < '1' || head[3] > '9') return false;
  std::string_view after = head.substr(4);
  return begins_with(after, "1AY&SY") || begins_with(after, "\x17rE8P\x90");
}

bool begins_xz(std::string_view head) { return begins_with(head, std::string_view("\xfd" "7zXZ\0", 6)); }

struct CompressedKind {
  CompressedStart kind;
  const char* name;
  std::string_view suffix;
  const char* command;
  bool (*begins)(std::string_view head);
};

constexpr CompressedKind kKinds[] = {
    {CompressedStart::kGzip, "gzip", ".gz", "gzip -dc", begins_gzip},
    {CompressedStart::kBzip2, "bzip2", ".bz2", "bzip2 -dc", begins_bzip2},
    {CompressedStart::kXz, "xz", ".xz", "xz -dc", begins_xz},
};

const CompressedKind* kind_row(CompressedStart kind) {
  for (const CompressedKind& row : kKinds) {
    if (row.kind == kind) return &row;
  }
  return nullptr;
}

// A pattern that matches the name: the kind's usual suffix where the name
// ends with it, else its last part after a "*", with "?" for each byte
// that a configuration line would read otherwise (a blank, a quote, a
// comment, a continuation, a comma between patterns).
std::string pattern_for(std::string_view name, std::string_view suffix) {
  if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix)
    return "*" + std::string(suffix);
  std::size_t slash = name.rfind('/');
  std::string pattern = "*";
  for (char c : name.substr(slash == std::string_view::npos ? 0 : slash + 1)) {
    auto byte = static_cast<unsigned char>(c);
    bool plain = byte > ' ' && byte != 0x7F && c != ',' && c != '"' && c != '\'' && c != '#' && c != '\\';
    pattern += plain ? c : '?';
  }
  return pattern;
}

}  // namespace

CompressedStart compressed_start_of(std::string_view head) {
  for (const CompressedKind& row : kKinds) {
    if (row.begins(head)) return row.kind;
  }
  return CompressedStart::kNone;
}

CompressedStart compressed_start_of_file(int fd) {
  char head[kCompressedStartBytes];
  long got = platform::read_full_at(fd, head, sizeof head, 0);
  return got > 0 ? compressed_start_of(std::string_view(head, static_cast<std::size_t>(got))) : CompressedStart::kNone;
}

const char* compressed_kind_name(CompressedStart kind) {
  const CompressedKind* row = kind_row(kind);
  return row != nullptr ? row->name : "";
}

std::string uncompress_rule_for(std::string_view name, CompressedStart kind) {
  const CompressedKind* row = kind_row(kind);
  if (row == nullptr || name.find_first_of("*?") != std::string_view::npos) return "";
  return "UNCOMPRESS " + pattern_for(name, row->suffix) + " \"" + row->command + "\"";
}
