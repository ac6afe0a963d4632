// The compiled plan of a format: its item chain turned into a flat list of
// steps for the plain line, read without a call per item. Literal runs are
// merged and compared eight bytes at a time, the common number and date
// items are read in place (the usual "dd/Mon/yyyy:hh:mm" date is taken from
// the line before when its text repeats), fields are found several bytes
// at a time (input/field_scans: 16 with SSE2 or NEON, 32 where the
// processor has AVX2, chosen once at run time), and the strings the run
// keeps are left where they stand, views of the line buffer ended by a NUL
// over their separators: a field pruned to junk is skipped.
//
// The plan reads the plain case only: a line that lies well inside the data
// (no refill could happen while its items are read), holds no control byte
// in a field, and that the format matches. Anything else, and every line
// that it does not match, is read again by the item chain, which stays the
// exact reference: the plan fills the fields and moves the cursor exactly as
// the chain would, or changes nothing.
#pragma once

#include <cstdint>
#include <cstdio>

#include "records/line_fields.h"
#include "records/log_format.h"

struct LogReader;

enum class PlanOp : uint8_t {
  kLiteral,          // `length` (1-8) bytes, compared with `literal` under `mask`
  kField,            // a field to its separator, which is consumed
  kFieldToSpace,     // the same, to a space
  kFieldToQuote,     // the same, to a quote
  kFieldToBlanks,    // a field ended by a space or tab, left for the %w after it
  kFieldToLineEnd,   // a field ending the line, which takes the line end
  kBlanks,           // %w
  kOptionalBlanks,   // %W
  kDayOrHour,        // %d, %h
  kMonthName,        // %M
  kMonthNumber,      // %m
  kYear4,            // %Y
  kMinute,           // %n
  kStatus,           // %c
  kBytes,            // %b
  kItem,             // any other item: its own parse routine
  kEndOfLine,        // optional blanks, then the line end
  kClfDate,          // "%d/%M/%Y:%h:%n" in its 17 bytes, remembered from the line before
};

struct PlanStep {
  PlanOp op = PlanOp::kLiteral;
  uint8_t separator = 0;
  uint8_t length = 0;
  // The step leaves a string: a field, as a view of the line (it is kept,
  // not skipped); an item, carved from the string's pool.
  bool carves = false;
  uint8_t slot = 0;     // the string's slot, where it does
  FieldAt target = kNoField;   // the member of the reader's fields the step fills
  uint64_t literal = 0;
  uint64_t mask = 0;
  const FormatItem* item = nullptr;
};

// A reader for a plan of one shape: its steps' operations in one order.
using PlanReader = bool (*)(LogReader& reader, std::FILE* stream, const struct FormatPlan& plan);

struct FormatPlan {
  int count = 0;
  PlanStep* steps = nullptr;
  // A straight-line reader for the plan's shape where it has one (the
  // COMBINED and COMMON variants), else the general one.
  PlanReader read = nullptr;
  const char* shape = "general";  // the shape's name, for the benchmarks and tests
};

// The plan of `format`'s chain as it now stands, carved from entry_pool and
// kept with the format; null for a chain with a header item (%x), whose
// answers go beyond a line. Made when a format is compiled and again when
// pruning changes its items.
const FormatPlan* make_format_plan(const FormatItem* items);

// Reads the line at the reader's line start with the plan (through
// plan.read). True when the plan read it: the reader's fields are filled and
// the cursor stands at the next line, as the item chain leaves them. False
// when the plan does not apply, with every string it carved given back; the
// caller then reads the line with the chain.
inline bool parse_with_plan(LogReader& reader, std::FILE* stream, const FormatPlan& plan) {
  return plan.read(reader, stream, plan);
}
