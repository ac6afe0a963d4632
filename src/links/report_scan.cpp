#include "links/report_scan.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "base/ascii.h"
#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "platform/platform.h"
#include "process/link_targets.h"

namespace {

// The two lists the rewrite handles, in the order they are tested on a line.
struct ReportList {
  ReportId report;
  const char* anchor;
  const char* marker;
  AssocMap* keys;
  LinksMap* links;
};

const ReportList kLists[] = {
    {kSearchQueryReport, "<a NAME=\"searchq\">", ": search term", &SearchAssoc, &SearchLinks},
    {kFailureReport, "<a NAME=\"fail\">", ": file", &FailAssoc, &FailLinks},
};

constexpr int kHeaderSearchLines = 10;
// Length of "<pre><tt>", which begins the header line but no item line.
constexpr std::size_t kHeaderOpening = 9;
// Length of the ": " that ends the marker's column.
constexpr std::size_t kMarkerColon = 2;
constexpr std::string_view kOldLinkStart = "<a href=";
constexpr std::string_view kOldLinkTextStart = "\">";
constexpr std::string_view kLinkEnd = "</a>";
constexpr std::string_view kListClose = "</tt>";

// Read in blocks of this size; the buffer grows only for a longer line.
constexpr std::size_t kReadBlock = 1 << 16;

// Characters that would end the href attribute or open markup.
struct Escape {
  char character;
  const char* reference;
};
constexpr Escape kHrefEscapes[] = {
    {'&', "&amp;"}, {'"', "&quot;"}, {'\'', "&#39;"}, {'<', "&lt;"}, {'>', "&gt;"},
};
// For each byte, one more than its place in kHrefEscapes, or 0 for a byte
// that goes out as it is: one look a byte of every linked target.
constexpr std::array<uint8_t, 256> kHrefEscapeOf = [] {
  std::array<uint8_t, 256> of{};
  for (std::size_t i = 0; i < std::size(kHrefEscapes); ++i)
    of[static_cast<unsigned char>(kHrefEscapes[i].character)] = static_cast<uint8_t>(i + 1);
  return of;
}();

// The named references a report writes for the characters it escapes;
// any other character may come as a numeric reference ("&#39;").
struct NamedReference {
  std::string_view reference;
  char character;
};
constexpr NamedReference kNamedReferences[] = {
    {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'},
};

constexpr uint32_t kLargestCodePoint = 0x10FFFF;

int digit_value(char c, uint32_t base) {
  if (is_digit(c)) return c - '0';
  char lower = to_lower(c);
  if (base == 16 && lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

// "&#" and decimal digits, or "&#x" and hex digits, then ";": its length,
// with the character in `code`; 0 when `text` does not begin with one that
// names a character.
std::size_t numeric_reference(std::string_view text, uint32_t& code) {
  if (text.substr(0, 2) != "&#") return 0;
  std::size_t at = 2;
  uint32_t base = 10;
  if (at < text.size() && (text[at] == 'x' || text[at] == 'X')) {
    base = 16;
    ++at;
  }
  std::size_t digits_start = at;
  code = 0;
  for (int value; at < text.size() && (value = digit_value(text[at], base)) >= 0; ++at) {
    code = code * base + static_cast<uint32_t>(value);
    if (code > kLargestCodePoint) return 0;
  }
  if (at == digits_start || at == text.size() || text[at] != ';') return 0;
  bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  return code == 0 || surrogate ? 0 : at + 1;
}

// Up to 255 a character is the byte of that value, as in the report's
// ISO-8859-1; a larger one can only have been logged in UTF-8.
void append_code_point(std::string& out, uint32_t code) {
  auto byte = [&out](uint32_t value) { out += static_cast<char>(static_cast<unsigned char>(value)); };
  if (code <= 0xFF) {
    byte(code);
  } else if (code <= 0x7FF) {
    byte(0xC0 | code >> 6);
    byte(0x80 | (code & 0x3F));
  } else if (code <= 0xFFFF) {
    byte(0xE0 | code >> 12);
    byte(0x80 | (code >> 6 & 0x3F));
    byte(0x80 | (code & 0x3F));
  } else {
    byte(0xF0 | code >> 18);
    byte(0x80 | (code >> 12 & 0x3F));
    byte(0x80 | (code >> 6 & 0x3F));
    byte(0x80 | (code & 0x3F));
  }
}

// Decodes the character reference `text` begins with onto `out`: the
// length taken, or 0 when it begins with none.
std::size_t decode_reference(std::string_view text, std::string& out) {
  for (const NamedReference& named : kNamedReferences) {
    if (text.substr(0, named.reference.size()) != named.reference) continue;
    out += named.character;
    return named.reference.size();
  }
  uint32_t code = 0;
  std::size_t taken = numeric_reference(text, code);
  if (taken != 0) append_code_point(out, code);
  return taken;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The plain runs between the characters escaped go out whole.
void append_escaped(std::string& output, std::string_view target) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < target.size(); ++i) {
    uint8_t escape = kHrefEscapeOf[static_cast<unsigned char>(target[i])];
    if (escape == 0) continue;
    output.append(target.data() + run, i - run);
    output += kHrefEscapes[escape - 1].reference;
    run = i + 1;
  }
  output.append(target.data() + run, target.size() - run);
}

void append_line(ReportOutput* output, const ReportLine& line) {
  if (output == nullptr) return;
  output->append(line.text);
  output->append(line.end);
  output->spill();
}

}  // namespace

ReportReader::~ReportReader() { std::free(buffer_); }

bool ReportReader::fill(std::size_t& searched) {
  if (input_ended_) return false;
  if (start_ > 0) {
    std::memmove(buffer_, buffer_ + start_, end_ - start_);
    end_ -= start_;
    searched -= start_;
    start_ = 0;
  }
  if (end_ == capacity_) {
    capacity_ = capacity_ == 0 ? kReadBlock : 2 * capacity_;
    buffer_ = static_cast<char*>(xrealloc(buffer_, capacity_));
  }
  errno = 0;
  std::size_t got = std::fread(buffer_ + end_, 1, capacity_ - end_, file_);
  end_ += got;
  if (got > 0) return true;
  if (std::ferror(file_)) error_ = errno != 0 ? errno : EIO;
  input_ended_ = true;
  return false;
}

bool ReportReader::next(ReportLine& line) {
  std::size_t searched = start_;
  std::size_t size;
  for (;;) {
    const void* newline = end_ > searched ? std::memchr(buffer_ + searched, '\n', end_ - searched) : nullptr;
    if (newline != nullptr) {
      size = static_cast<std::size_t>(static_cast<const char*>(newline) - (buffer_ + start_)) + 1;
      break;
    }
    searched = end_;
    if (!fill(searched)) {
      size = end_ - start_;
      if (size == 0 || error_ != 0) return false;
      break;
    }
  }
  const char* text = buffer_ + start_;
  start_ += size;
  const char* end = previous_end_;
  if (text[size - 1] == '\n') {
    --size;
    end = "\n";
    if (size > 0 && text[size - 1] == '\r') {
      --size;
      end = "\r\n";
    }
  } else if (text[size - 1] == '\r') {
    // A last line cut off after its carriage return: the CR is the start of
    // its line end, not part of its item, or the item would change once the
    // rewrite completes the line end.
    --size;
    end = "\r\n";
  }
  line.text = std::string_view(text, size);
  line.end = end;
  previous_end_ = end;
  return true;
}

std::size_t item_column(std::size_t marker_position) {
  std::size_t column = marker_position + kMarkerColon;
  return column < kHeaderOpening ? 0 : column - kHeaderOpening;
}

std::string_view item_text(std::string_view item) {
  if (item.substr(0, kOldLinkStart.size()) == kOldLinkStart) {
    std::size_t text_start = item.find(kOldLinkTextStart);
    if (text_start != std::string_view::npos) {
      item.remove_prefix(text_start + kOldLinkTextStart.size());
      item = item.substr(0, item.find(kLinkEnd));
    }
  }
  return item;
}

std::string_view item_key(std::string_view text, std::string& room) {
  std::size_t at = text.find('&');
  if (at == std::string_view::npos) return text;
  room.assign(text.data(), at);
  while (at < text.size()) {
    std::size_t taken = decode_reference(text.substr(at), room);
    if (taken == 0) {
      room += '&';
      taken = 1;
    }
    at += taken;
    std::size_t next = text.find('&', at);
    if (next == std::string_view::npos) next = text.size();
    room.append(text.data() + at, next - at);
    at = next;
  }
  return room;
}

LinkOutcome link_outcome(const std::string* target, const TargetCounts* counts, std::string_view base) {
  if (target == nullptr) {
    if (counts != nullptr && counts->empty_target_seen()) return LinkOutcome::kEmptyTarget;
    return counts != nullptr && counts->unsafe_target_seen() ? LinkOutcome::kUnsafeTarget : LinkOutcome::kNotSeen;
  }
  // An empty target (a failed request with an empty referrer) would link
  // the report to itself.
  if (target->empty()) return LinkOutcome::kEmptyTarget;
  if (!href_allowed(*target, base)) return LinkOutcome::kUnsafeTarget;
  return LinkOutcome::kLinked;
}

LinkOutcome append_item_line(std::string& output, std::string_view prefix, std::string_view item,
                             const std::string* target, const char* line_end, const TargetCounts* counts,
                             std::string_view base) {
  LinkOutcome outcome = link_outcome(target, counts, base);
  if (outcome == LinkOutcome::kLinked) {
    output += prefix;
    output += "<a href=\"";
    append_escaped(output, *target);
    output += "\">";
    output += item;
    output += kLinkEnd;
  } else if (item.data() == prefix.data() + prefix.size()) {
    // The item as it stands in the line, after its column.
    output.append(prefix.data(), prefix.size() + item.size());
  } else {
    output += prefix;
    output += item;
  }
  output += line_end;
  return outcome;
}

uint32_t best_count(const TargetCounts* counts) {
  uint32_t best = 0;
  if (counts != nullptr) counts->for_each([&](std::string_view, uint32_t count) { best = count > best ? count : best; });
  return best;
}

namespace {

// Handles one list after its section anchor.
void rewrite_list(ReportReader& input, ReportOutput* output, ReportId report, AssocMap& keys, const LinksMap& links,
                  const char* marker) {
  ReportLine line;
  std::size_t marker_position = std::string::npos;
  for (int read = 0; read < kHeaderSearchLines && input.next(line); ++read) {
    append_line(output, line);
    marker_position = line.text.find(marker);
    if (marker_position != std::string::npos) break;
  }
  if (marker_position == std::string::npos) fatal_error("Output file doesn't seem to contain a list %s", marker);
  const std::size_t column = item_column(marker_position);
  tally_list_found(report);

  uint32_t next = 0;
  std::string key_room;
  if (input.next(line)) append_line(output, line);  // the separator
  while (input.next(line)) {
    const std::string_view text = line.text;
    if (text.size() < column || (text.size() > column && text[column] == '[') || contains(text, kListClose)) {
      append_line(output, line);
      break;
    }
    std::string_view item = item_text(text.substr(column));
    std::string_view key = item_key(item, key_room);
    if (output == nullptr) {
      keys.add_soon(key);
      continue;
    }
    // The rewrite meets the items in the order the collect pass added them.
    uint32_t at = keys.index_of(key, next);
    const TargetCounts* counts = nullptr;
    if (at != AssocMap::kNoKey) {
      next = at + 1;
      counts = &keys.counts_at(at);
    }
    std::optional<std::string> href = counts != nullptr ? links.href_of(*counts) : std::nullopt;
    const std::string* target = href ? &*href : nullptr;
    // Checked once more as the browser will see it, base and all.
    LinkOutcome outcome = append_item_line(output->text, text.substr(0, column), item, target,
                                           line.end, counts, links.prefix());
    output->spill();
    tally_item(report, item, outcome, target, outcome == LinkOutcome::kLinked ? best_count(counts) : 0);
  }
  if (output == nullptr) keys.add_pending();
}

}  // namespace

void scan_report(ReportReader& input, ReportOutput* output) {
  ReportLine line;
  while (input.next(line)) {
    append_line(output, line);
    // Read before the first list moves the reader on from this line.
    bool holds[std::size(kLists)];
    for (std::size_t i = 0; i < std::size(kLists); ++i) holds[i] = contains(line.text, kLists[i].anchor);
    for (std::size_t i = 0; i < std::size(kLists); ++i) {
      const ReportList& list = kLists[i];
      if (holds[i]) rewrite_list(input, output, list.report, *list.keys, *list.links, list.marker);
    }
  }
}
