// Reads the report line by line and walks its two lists: collecting their
// items as keys, or copying the report with each item made a link to its
// chosen target.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "links/link_tally.h"
#include "links/report_output.h"
#include "process/assoc_maps.h"

// One line of the report without its line end, and the end it is written
// back with. The text stands in the reader's buffer until its next line.
struct ReportLine {
  std::string_view text;
  const char* end = "\n";  // "\n" or "\r\n"
};

// Reads whole lines of any length, binary bytes included, in large blocks.
// Every line keeps its own end, CR LF or LF; a last line without one is
// given the end of the line before it, so a file stays consistent in its
// line ends.
class ReportReader {
 public:
  explicit ReportReader(std::FILE* file) : file_(file) {}
  ~ReportReader();
  ReportReader(const ReportReader&) = delete;
  ReportReader& operator=(const ReportReader&) = delete;

  // False at the end of the input or on a read error.
  bool next(ReportLine& line);
  // The read error that ended the input, or 0.
  int error() const { return error_; }

 private:
  // Reads more after the bytes not yet taken, moving them to the front of
  // the buffer (`searched` with them); false once nothing more comes.
  bool fill(std::size_t& searched);

  std::FILE* file_;
  char* buffer_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t start_ = 0;  // the next line's first byte
  std::size_t end_ = 0;    // the end of what was read
  bool input_ended_ = false;
  const char* previous_end_ = "\n";
  int error_ = 0;
};

// Copies the report from `input` to `output`, rewriting its two lists; with
// no output it only collects the listed items as keys. A list whose header
// is not within 10 lines of its section anchor is fatal.
void scan_report(ReportReader& input, ReportOutput* output);

// The column where items begin, from where the marker stands in the header
// line: the header's "<pre><tt>" is not on item lines, the marker's ": " is.
std::size_t item_column(std::size_t marker_position);
// An item's text, written back as the report held it: an earlier run's link
// stripped, character references untouched.
std::string_view item_text(std::string_view item);
// The text as the logged item it names, its key: "&amp;", "&lt;", "&gt;",
// "&quot;" and numeric references decoded in one pass, so that a decoded "&"
// never starts another reference. The key is `text` itself when it holds no
// "&", else the decoded text, kept in `room`.
std::string_view item_key(std::string_view text, std::string& room);
// Appends one item line with its link, or plain when there is no target or
// the target, `base` and all, may not be linked (see href_allowed); says
// which. `counts`
// (null when the item was never met) tells an item met only with empty
// referrers.
LinkOutcome append_item_line(std::string& output, std::string_view prefix, std::string_view item,
                             const std::string* target, const char* line_end, const TargetCounts* counts = nullptr,
                             std::string_view base = "");
