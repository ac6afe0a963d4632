#include "links/report_scan.h"

#include <cerrno>
#include <cstdlib>

#include "base/diagnostics.h"
#include "platform/platform.h"
#include "process/link_targets.h"

namespace {

// The two lists the rewrite handles, in the order they are tested on a line.
struct ReportList {
  const char* anchor;
  const char* marker;
  AssocMap* keys;
  LinksMap* links;
};

const ReportList kLists[] = {
    {"<a NAME=\"searchq\">", ": search term", &SearchAssoc, &SearchLinks},
    {"<a NAME=\"fail\">", ": file", &FailAssoc, &FailLinks},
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
constexpr std::string_view kEscapedAmp = "&amp;";

// Written out in pieces of this size: few writes, little memory.
constexpr std::size_t kSpillSize = 1 << 20;

// Characters that would end the href attribute or open markup.
struct Escape {
  char character;
  const char* reference;
};
constexpr Escape kHrefEscapes[] = {
    {'&', "&amp;"}, {'"', "&quot;"}, {'\'', "&#39;"}, {'<', "&lt;"}, {'>', "&gt;"},
};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

void append_escaped(std::string& output, std::string_view target) {
  for (char c : target) {
    const char* reference = nullptr;
    for (const Escape& e : kHrefEscapes) {
      if (e.character == c) reference = e.reference;
    }
    if (reference != nullptr)
      output += reference;
    else
      output += c;
  }
}

void append_line(ReportOutput* output, const ReportLine& line) {
  if (output == nullptr) return;
  output->append(line.text);
  output->append(line.end);
  output->spill();
}

}  // namespace

ReportReader::~ReportReader() { std::free(buffer_); }

bool ReportReader::next(ReportLine& line) {
  errno = 0;
  ssize_t length = ::getline(&buffer_, &capacity_, file_);
  if (length < 0) {
    if (std::ferror(file_)) error_ = errno != 0 ? errno : EIO;
    return false;
  }
  std::size_t size = static_cast<std::size_t>(length);
  const char* end = previous_end_;
  if (size > 0 && buffer_[size - 1] == '\n') {
    --size;
    end = "\n";
    if (size > 0 && buffer_[size - 1] == '\r') {
      --size;
      end = "\r\n";
    }
  } else if (size > 0 && buffer_[size - 1] == '\r') {
    // A last line cut off after its carriage return: the CR is the start of
    // its line end, not part of its item, or the item would change once the
    // rewrite completes the line end.
    --size;
    end = "\r\n";
  }
  line.text.assign(buffer_, size);
  line.end = end;
  previous_end_ = end;
  return true;
}

std::size_t item_column(std::size_t marker_position) {
  std::size_t column = marker_position + kMarkerColon;
  return column < kHeaderOpening ? 0 : column - kHeaderOpening;
}

std::string normalise_item(std::string_view item) {
  if (item.substr(0, kOldLinkStart.size()) == kOldLinkStart) {
    std::size_t text_start = item.find(kOldLinkTextStart);
    if (text_start != std::string_view::npos) {
      item.remove_prefix(text_start + kOldLinkTextStart.size());
      item = item.substr(0, item.find(kLinkEnd));
    }
  }
  // Collapsing as the text is copied reaches the same end as replacing
  // until none is left: a collapse leaves an "&", which can only start a new
  // "&amp;", never end one.
  std::string out;
  out.reserve(item.size());
  for (char c : item) {
    out += c;
    if (c == ';' && out.size() >= kEscapedAmp.size() &&
        std::string_view(out).substr(out.size() - kEscapedAmp.size()) == kEscapedAmp)
      out.resize(out.size() - kEscapedAmp.size() + 1);
  }
  return out;
}

void append_item_line(std::string& output, std::string_view prefix, std::string_view item,
                      const std::string* target, const char* line_end) {
  output += prefix;
  // An empty target (a failed request with an empty referrer) would link
  // the report to itself.
  if (target != nullptr && href_allowed(*target, "")) {
    output += "<a href=\"";
    append_escaped(output, *target);
    output += "\">";
    output += item;
    output += kLinkEnd;
  } else {
    output += item;
  }
  output += line_end;
}

bool rewrite_list(ReportReader& input, ReportOutput* output, AssocMap& keys, const LinksMap& links,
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

  if (input.next(line)) append_line(output, line);  // the separator
  while (input.next(line)) {
    const std::string& text = line.text;
    if (text.size() < column || (text.size() > column && text[column] == '[') || contains(text, kListClose)) {
      append_line(output, line);
      break;
    }
    std::string item = normalise_item(std::string_view(text).substr(column));
    if (output == nullptr) {
      assoc_add_key(keys, item);
      continue;
    }
    // Checked once more as the browser will see it, base and all.
    std::optional<std::string> href = links_find(links, item);
    if (href && !href_allowed(*href, links.prefix())) href.reset();
    append_item_line(output->text, std::string_view(text).substr(0, column), item, href ? &*href : nullptr,
                     line.end);
    output->spill();
  }
  return true;
}

void ReportOutput::spill() {
  if (fd >= 0 && text.size() >= kSpillSize) finish();
}

bool ReportOutput::finish() {
  if (fd >= 0 && error == 0 && !platform::write_all(fd, text.data(), text.size())) error = errno;
  if (fd >= 0) text.clear();
  return error == 0;
}

bool scan_report(ReportReader& input, ReportOutput* output) {
  bool result = true;
  ReportLine line;
  while (result && input.next(line)) {
    append_line(output, line);
    for (const ReportList& list : kLists) {
      if (contains(line.text, list.anchor)) result = rewrite_list(input, output, *list.keys, *list.links, list.marker);
    }
  }
  return result;
}
