// What a stage says about a logfile line. Parsing answers kParsed, or
// kCorrupt with the column its format reached, or one of the answers that
// concern the whole logfile; line processing answers kCounted, or kCorrupt
// with its reason. The line loop owns what follows: the corrupt line's
// report and the move to the next line.
#pragma once

#include "records/log_format.h"

enum class Verdict : int8_t {
  kEndOfInput,
  kParsed,          // the format read the line; it is to be processed
  kCounted,         // processed and counted
  kCorrupt,         // reason and column say why
  kFormatReplaced,  // a header line gave the logfile new formats
  kCannotDetect,    // the logfile's format cannot be told
};

struct LineVerdict {
  Verdict verdict = Verdict::kParsed;
  // kCorrupt: the reason ("" when no format matched) and the column where
  // the furthest format failed (-1 when a reason is given).
  const char* reason = "";
  int column = -1;
  FormatList* formats = nullptr;  // kFormatReplaced: the header's formats

  static LineVerdict counted() { return {Verdict::kCounted}; }
  static LineVerdict corrupt(const char* reason) { return {Verdict::kCorrupt, reason, -1}; }
  static LineVerdict no_match(int column) { return {Verdict::kCorrupt, "", column}; }
};
