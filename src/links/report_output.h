// Where the rewritten report goes as the scan makes it: kept in memory
// whole, or written to a file in large pieces, so that the report is never
// held in memory beside the items it lists. Given the report it replaces,
// the new text is compared with it as it comes and nothing is written while
// the two are the same byte for byte: a run that changes nothing makes no
// new file at all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct ReportOutput {
  std::string text;      // what is not yet written
  int fd = -1;           // -1: the whole text stays in memory
  bool discard = false;  // the text is made and dropped (a dry run)
  int error = 0;         // the first write error, or the old report's read error

  // The report being replaced, or -1. While the new text matches it,
  // nothing is written; at the first difference `open_new` gives the file
  // to write to (-1: drop the text), and what matched so far is copied
  // there from the old report first.
  int old_fd = -1;
  int (*open_new)(void* context) = nullptr;
  void* context = nullptr;

  void append(std::string_view part) { text += part; }
  // Writes the text out once there is enough of it, when there is a file.
  void spill();
  // Writes what is left; false on an error, kept in `error`.
  bool finish();
  // After finish: the new text was the old report, byte for byte.
  bool unchanged() const { return old_fd >= 0 && comparing_ && error == 0; }

 private:
  bool comparing() const { return old_fd >= 0 && comparing_; }
  // Compares the text with the old report where the match stands; false at
  // the first difference.
  bool matches_old(std::string_view part);
  // The old report ends where the new text did.
  bool old_ends_here();
  // The first difference: the file to write to, and the part that matched.
  void diverge();
  void write_text();

  bool comparing_ = true;
  uint64_t matched_ = 0;  // bytes of the old report the new text has matched
};
