#include "input/format_plan.h"

#include <bit>
#include <cstring>
#include <iterator>
#include <utility>

#include "base/ascii.h"
#include "base/mem_pool.h"
#include "input/field_scans.h"
#include "input/format_items.h"
#include "input/item_parsers.h"
#include "input/line_buffer.h"
#include "records/line_fields.h"

namespace {

// ---------------------------------------------------------------- values

// Eight bytes as one word, the first byte the lowest whatever the
// processor's byte order, as the literals and the digit sums below take it.
inline uint64_t load64(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The number of leading digits among the eight bytes of `word` (the first
// byte the lowest): a byte is a digit when its high nibble is 3 and adding 6
// leaves it so. A carry out of a byte that is no digit spoils only the
// bytes after it, which are not counted.
inline int leading_digits(uint64_t word) {
  constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ull;
  constexpr uint64_t kThrees = 0x3030303030303030ull;
  uint64_t wrong = ((word & kHigh) ^ kThrees) | (((word + 0x0606060606060606ull) & kHigh) ^ kThrees);
  return wrong == 0 ? 8 : __builtin_ctzll(wrong) / 8;
}

// Up to 15 digits the integer is exact in a double at every step, so it
// equals the chain's sum of digits in doubles; longer numbers take that sum.
// Fewer than eight digits are read together, as one word.
inline char* read_bytes(char* p, double& value) {
  uint64_t word = load64(p);
  int digits = leading_digits(word);
  if (digits < 8) {
    // The digits moved to the word's top, zeros below them, then summed in
    // pairs, fours and eights.
    word = (word - 0x3030303030303030ull) << (8 * (8 - digits));
    word = (word * 10 + (word >> 8)) & 0x00FF00FF00FF00FFull;
    word = (word * 100 + (word >> 16)) & 0x0000FFFF0000FFFFull;
    word = (word * 10000 + (word >> 32)) & 0x00000000FFFFFFFFull;
    value = static_cast<double>(word);
    return p + digits;
  }
  char* q = p;
  uint64_t whole = 0;
  for (; is_digit(*q); ++q) whole = whole * 10 + static_cast<uint64_t>(digit_value(*q));
  if (q - p <= 15) {
    value = static_cast<double>(whole);
    return q;
  }
  value = 0;
  for (; is_digit(*p); ++p) value = value * 10 + digit_value(*p);
  return p;
}

// ---------------------------------------------------------------- one line

// The fields the plan carved, given back as the chain gives back those of
// a failed attempt.
struct Carves {
  int count = 0;
  StringTarget* targets[kDescriptorRows];
  void add(void* target) { targets[count++] = static_cast<StringTarget*>(target); }
  void undo() {
    for (int i = 0; i < count; ++i) give_back_string(*targets[i]);
  }
};

struct Reading {
  std::FILE* stream;
  char* p;
  const char* limit;
  Carves carves;
};

inline void store_field(Reading& r, const PlanStep& step, const char* start, const char* stop) {
  auto* target = static_cast<StringTarget*>(step.target);
  *target->field = pool_copy(*target->pool, start, static_cast<std::size_t>(stop - start));
  r.carves.add(target);
}

// After a routine of the chain that may have refilled the buffer: at the
// plan's last step it is done; before that a refill leaves the line to the
// chain, which then finds the data in place.
inline bool carry_on(Reading& r, uint32_t refills, bool last) {
  if (last) return true;
  if (g_line.refills != refills) return false;
  r.p = g_line.cursor;
  *g_line.data_end = '\n';  // the routine put its own sentinel there
  return true;
}

// Steps that read a fixed few bytes. The others scan on while the bytes
// allow, and must start inside the data.
constexpr bool reads_fixed_bytes(PlanOp op) {
  return op == PlanOp::kLiteral || op == PlanOp::kDayOrHour || op == PlanOp::kMonthName ||
         op == PlanOp::kMonthNumber || op == PlanOp::kYear4 || op == PlanOp::kMinute || op == PlanOp::kStatus ||
         op == PlanOp::kClfDate;
}

// ---------------------------------------------------------------- dates

// "dd/Mon/yyyy:hh:mm": the date of the common formats in its usual 17
// bytes. Lines come in time order, so most repeat the date of the line
// before, down to the minute: that text and its values are remembered, and
// a line with the same 17 bytes takes the values without reading them.
constexpr std::size_t kClfDateBytes = 17;

struct ClfDate {
  char text[kClfDateBytes] = {};
  int32_t day = 0, month = 0, year = 0, hour = 0, minute = 0;
  bool known = false;
};

ClfDate g_last_date;

// A day or hour as the %d and %h items take it when two bytes wide: two
// digits, or a space and a digit.
inline bool two_wide(const char* p, int32_t& value) {
  if (!is_digit(p[1]) || (!is_digit(p[0]) && p[0] != ' ')) return false;
  value = (p[0] == ' ' ? 0 : digit_value(p[0]) * 10) + digit_value(p[1]);
  return true;
}

// The date read as the nine steps it stands for would read it; false for
// any other layout (a one-digit day, say), which those steps, in the chain,
// then read.
inline bool read_clf_date(const char* p, ClfDate& date) {
  if (p[2] != '/' || p[6] != '/' || p[11] != ':' || p[14] != ':') return false;
  if (!two_wide(p, date.day) || !two_wide(p + 12, date.hour)) return false;
  date.month = month_at(p + 3);
  if (date.month < 0) return false;
  for (int i = 7; i < 11; ++i) {
    if (!is_digit(p[i])) return false;
  }
  if (!is_digit(p[15]) || !is_digit(p[16])) return false;
  date.year = digit_value(p[7]) * 1000 + digit_value(p[8]) * 100 + digit_value(p[9]) * 10 + digit_value(p[10]);
  date.minute = digit_value(p[15]) * 10 + digit_value(p[16]);
  std::memcpy(date.text, p, kClfDateBytes);
  date.known = true;
  return true;
}

inline bool same_date_text(const char* p, const ClfDate& date) {
  return date.known && load64(p) == load64(date.text) && load64(p + 8) == load64(date.text + 8) &&
         p[16] == date.text[16];
}

inline bool take_clf_date(const char* p) {
  ClfDate& date = g_last_date;
  if (!same_date_text(p, date) && !read_clf_date(p, date)) {
    date.known = false;
    return false;
  }
  g_fields.day = date.day;
  g_fields.month = date.month;
  g_fields.year = date.year;
  g_fields.hour = date.hour;
  g_fields.minute = date.minute;
  return true;
}

// One step at r.p: false when the plan does not read the line. The chain
// checks for a refill before every item, so the plan reads an item only
// where no refill would be due: before `limit`. Every step checks that
// where `kEveryStep`; a straight-line shape checks before the steps that
// scan, the last of which ends the line: the fixed ones between read no
// further than the spare bytes after the data, and as the cursor only moves
// on, a last step before the limit means that every step started there.
template <typename Scan, PlanOp kOp, bool kEveryStep>
inline bool do_step(Reading& r, const PlanStep& step, bool last) {
  char* p = r.p;
  if ((kEveryStep || !reads_fixed_bytes(kOp)) && p >= r.limit) return false;
  if constexpr (kOp == PlanOp::kLiteral) {
    if ((kEveryStep && p + step.length > r.limit) || ((load64(p) ^ step.literal) & step.mask) != 0) return false;
    r.p = p + step.length;
  } else if constexpr (kOp == PlanOp::kField) {
    char* stop = Scan::to_separator_or_control(p, step.separator);
    if (static_cast<uint8_t>(*stop) != step.separator) return false;
    if (step.carves) store_field(r, step, p, stop);
    r.p = stop + 1;
  } else if constexpr (kOp == PlanOp::kFieldToBlanks) {
    char* stop = Scan::to_separator_or_control(p, ' ');
    if (!is_blank(*stop)) return false;
    if (step.carves) store_field(r, step, p, stop);
    r.p = stop;
  } else if constexpr (kOp == PlanOp::kFieldToLineEnd) {
    char* stop = Scan::to_separator_or_control(p, '\n');
    if (stop == g_line.data_end || !is_line_end(*stop)) return false;
    if (step.carves) store_field(r, step, p, stop);
    uint32_t refills = g_line.refills;
    g_line.cursor = skip_bytes(r.stream, stop, 'a', is_line_end);
    return carry_on(r, refills, last);
  } else if constexpr (kOp == PlanOp::kBlanks || kOp == PlanOp::kOptionalBlanks) {
    if (kOp == PlanOp::kBlanks && !is_blank(*p)) return false;
    while (is_blank(*p)) ++p;
    r.p = p;
  } else if constexpr (kOp == PlanOp::kDayOrHour) {
    char c = *p;
    if (!is_digit(c) && c != ' ') return false;
    int32_t value = c == ' ' ? 0 : digit_value(c);
    if (is_digit(p[1])) {
      value = value * 10 + digit_value(p[1]);
      ++p;
    }
    *static_cast<int32_t*>(step.target) = value;
    r.p = p + 1;
  } else if constexpr (kOp == PlanOp::kMonthName) {
    int32_t month = month_at(p);
    if (month < 0) return false;
    *static_cast<int32_t*>(step.target) = month;
    r.p = p + 3;
  } else if constexpr (kOp == PlanOp::kMonthNumber) {
    if (!is_digit(p[0])) return false;
    int32_t value = digit_value(p[0]);
    if (is_digit(p[1])) {
      value = value * 10 + digit_value(p[1]);
      ++p;
    }
    if (value == 0) return false;
    *static_cast<int32_t*>(step.target) = value - 1;
    r.p = p + 1;
  } else if constexpr (kOp == PlanOp::kYear4) {
    if (!is_digit(p[0]) || !is_digit(p[1]) || !is_digit(p[2]) || !is_digit(p[3])) return false;
    *static_cast<int32_t*>(step.target) = digit_value(p[0]) * 1000 + digit_value(p[1]) * 100 + digit_value(p[2]) * 10 + digit_value(p[3]);
    r.p = p + 4;
  } else if constexpr (kOp == PlanOp::kMinute) {
    if (!is_digit(p[0]) || !is_digit(p[1])) return false;
    *static_cast<int32_t*>(step.target) = digit_value(p[0]) * 10 + digit_value(p[1]);
    r.p = p + 2;
  } else if constexpr (kOp == PlanOp::kStatus) {
    if (*p == '-') {
      *static_cast<int32_t*>(step.target) = 200;
      r.p = p + 1;
      return true;
    }
    if (*p < '1' || *p > '5' || !is_digit(p[1]) || !is_digit(p[2])) return false;
    *static_cast<int32_t*>(step.target) = digit_value(p[0]) * 100 + digit_value(p[1]) * 10 + digit_value(p[2]);
    r.p = p + 3;
  } else if constexpr (kOp == PlanOp::kBytes) {
    if (*p == '-') {
      *static_cast<double*>(step.target) = 0;
      r.p = p + 1;
      return true;
    }
    if (!is_digit(*p)) return false;
    r.p = read_bytes(p, *static_cast<double*>(step.target));
  } else if constexpr (kOp == PlanOp::kClfDate) {
    if ((kEveryStep && p + kClfDateBytes > r.limit) || !take_clf_date(p)) return false;
    r.p = p + kClfDateBytes;
  } else if constexpr (kOp == PlanOp::kEndOfLine) {
    // A line ending in one LF or one CR LF, with a line after it; any other
    // ending is the chain's own routine.
    int ending = p[0] == '\n' ? 1 : p[0] == '\r' && p[1] == '\n' ? 2 : 0;
    if (ending != 0 && !is_line_end(p[ending])) {
      g_line.cursor = p + ending;
      r.p = g_line.cursor;
      return true;
    }
    uint32_t refills = g_line.refills;
    g_line.cursor = p;
    if (!skip_line_end(r.stream)) return false;
    return carry_on(r, refills, last);
  } else {
    static_assert(kOp == PlanOp::kItem);
    const ItemDescriptor& row = *step.item->descriptor;
    uint32_t refills = g_line.refills;
    g_line.cursor = p;
    if (row.parse(r.stream, row.target, step.item->arg) != 1) return false;
    if (step.carves) r.carves.add(row.target);
    return carry_on(r, refills, last);
  }
  return true;
}

inline void start_reading(Reading& r, std::FILE* stream) {
  // Every scan stops here at the latest; a stop here is never a field's end.
  *g_line.data_end = '\n';
  r.stream = stream;
  r.p = g_line.line_start;
  r.limit = g_line.refill_mark;
  r.carves.count = 0;
}

// The line read: the last step has put the cursor at the next line.
inline bool finish_reading(Reading& r, bool read) {
  if (read) return true;
  r.carves.undo();
  g_line.cursor = g_line.line_start;
  return false;
}

template <typename Scan, PlanOp kOp>
inline bool do_step_every(Reading& r, const PlanStep& step, bool last) {
  return do_step<Scan, kOp, true>(r, step, last);
}

template <typename Scan>
inline bool read_general(std::FILE* stream, const FormatPlan& plan) {
  Reading r;
  start_reading(r, stream);
  const PlanStep* const last = plan.steps + plan.count - 1;
  bool read = true;
  for (const PlanStep* step = plan.steps; read && step <= last; ++step) {
    bool is_last = step == last;
    switch (step->op) {
      case PlanOp::kLiteral: read = do_step_every<Scan, PlanOp::kLiteral>(r, *step, is_last); break;
      case PlanOp::kField: read = do_step_every<Scan, PlanOp::kField>(r, *step, is_last); break;
      case PlanOp::kFieldToBlanks: read = do_step_every<Scan, PlanOp::kFieldToBlanks>(r, *step, is_last); break;
      case PlanOp::kFieldToLineEnd: read = do_step_every<Scan, PlanOp::kFieldToLineEnd>(r, *step, is_last); break;
      case PlanOp::kBlanks: read = do_step_every<Scan, PlanOp::kBlanks>(r, *step, is_last); break;
      case PlanOp::kOptionalBlanks: read = do_step_every<Scan, PlanOp::kOptionalBlanks>(r, *step, is_last); break;
      case PlanOp::kDayOrHour: read = do_step_every<Scan, PlanOp::kDayOrHour>(r, *step, is_last); break;
      case PlanOp::kMonthName: read = do_step_every<Scan, PlanOp::kMonthName>(r, *step, is_last); break;
      case PlanOp::kMonthNumber: read = do_step_every<Scan, PlanOp::kMonthNumber>(r, *step, is_last); break;
      case PlanOp::kYear4: read = do_step_every<Scan, PlanOp::kYear4>(r, *step, is_last); break;
      case PlanOp::kMinute: read = do_step_every<Scan, PlanOp::kMinute>(r, *step, is_last); break;
      case PlanOp::kStatus: read = do_step_every<Scan, PlanOp::kStatus>(r, *step, is_last); break;
      case PlanOp::kBytes: read = do_step_every<Scan, PlanOp::kBytes>(r, *step, is_last); break;
      case PlanOp::kItem: read = do_step_every<Scan, PlanOp::kItem>(r, *step, is_last); break;
      case PlanOp::kEndOfLine: read = do_step_every<Scan, PlanOp::kEndOfLine>(r, *step, is_last); break;
      case PlanOp::kClfDate: read = do_step_every<Scan, PlanOp::kClfDate>(r, *step, is_last); break;
    }
  }
  return finish_reading(r, read);
}

// ---------------------------------------------------------------- shapes

// A sequence of step operations known when the program is built, read
// straight through with no dispatch between the steps.
template <PlanOp... kOps>
struct Shape {
  static constexpr PlanOp ops[] = {kOps...};
};

template <typename A, typename B>
struct Joined;
template <PlanOp... kA, PlanOp... kB>
struct Joined<Shape<kA...>, Shape<kB...>> {
  using type = Shape<kA..., kB...>;
};
template <typename A, typename B>
using Join = typename Joined<A, B>::type;

template <typename Scan, PlanOp... kOps, std::size_t... kIndex>
inline bool read_steps(Reading& r, const PlanStep* steps, Shape<kOps...>, std::index_sequence<kIndex...>) {
  constexpr std::size_t kLast = sizeof...(kOps) - 1;
  return (do_step<Scan, kOps, false>(r, steps[kIndex], kIndex == kLast) && ...);
}

template <typename Scan, typename S>
inline bool read_shape(std::FILE* stream, const FormatPlan& plan) {
  Reading r;
  start_reading(r, stream);
  bool read = read_steps<Scan>(r, plan.steps, S{}, std::make_index_sequence<std::size(S::ops)>{});
  return finish_reading(r, read);
}

template <typename S>
[[gnu::flatten]] bool read_shape_native(std::FILE* stream, const FormatPlan& plan) {
  return read_shape<NativeScan, S>(stream, plan);
}

[[gnu::flatten]] bool read_general_native(std::FILE* stream, const FormatPlan& plan) {
  return read_general<NativeScan>(stream, plan);
}

#if defined(VANTREL_SCAN_X86)
template <typename S>
[[gnu::target("avx2"), gnu::flatten]] bool read_shape_wide(std::FILE* stream, const FormatPlan& plan) {
  return read_shape<Avx2Scan, S>(stream, plan);
}

[[gnu::target("avx2"), gnu::flatten]] bool read_general_wide(std::FILE* stream, const FormatPlan& plan) {
  return read_general<Avx2Scan>(stream, plan);
}

const bool kWide = has_avx2();
#else
// No scan wider than the native one.
template <typename S>
constexpr PlanReader read_shape_wide = read_shape_native<S>;
constexpr PlanReader read_general_wide = read_general_native;
constexpr bool kWide = false;
#endif

using Op = PlanOp;
constexpr Op F = Op::kField, FB = Op::kFieldToBlanks, L = Op::kLiteral, W = Op::kBlanks, D = Op::kDayOrHour,
             M = Op::kMonthName, Y = Op::kYear4, N = Op::kMinute, C = Op::kStatus, B = Op::kBytes,
             E = Op::kEndOfLine, K = Op::kClfDate;

// "%S %j %u [%d/%M/%Y:%h:%n:%j] \"": host, identity, user, the date in
// brackets, and the quote that opens the request.
using ClfStart = Shape<F, F, F, L, K, L, F, L>;
// " %c %b" after the request's closing quote.
using ClfEnd = Shape<L, C, L, B>;
// " \"%f\" \"%B\"".
using Agents = Shape<L, F, L, F>;
// "%j%w%r%wHTTP%j\"", "%j%w%r\"", "%r\"": the request, whole or in part.
using FullRequest = Shape<FB, W, FB, W, L, F>;
using MethodAndFile = Shape<FB, W, F>;
using FileAlone = Shape<F>;

using Common1 = Join<Join<Join<ClfStart, FullRequest>, ClfEnd>, Shape<E>>;
using Common2 = Join<Join<Join<ClfStart, MethodAndFile>, ClfEnd>, Shape<E>>;
using Common3 = Join<Join<Join<ClfStart, FileAlone>, ClfEnd>, Shape<E>>;
using Combined1 = Join<Join<Join<Join<ClfStart, FullRequest>, ClfEnd>, Agents>, Shape<E>>;
using Combined2 = Join<Join<Join<Join<ClfStart, MethodAndFile>, ClfEnd>, Agents>, Shape<E>>;
using Combined3 = Join<Join<Join<Join<ClfStart, FileAlone>, ClfEnd>, Agents>, Shape<E>>;

struct ShapeRow {
  const char* name;
  const PlanOp* ops;
  std::size_t count;
  PlanReader native;
  PlanReader wide;  // with the 32-byte scans, where the processor has them
};

template <typename S>
constexpr ShapeRow shape_row(const char* name) {
  return {name, S::ops, std::size(S::ops), read_shape_native<S>, read_shape_wide<S>};
}

// The shapes with a straight-line reader: the COMBINED and COMMON variants
// (MS-COMMON's first has COMMON's first shape, its literal aside), with the
// fields they copy and those they skip as pruning leaves them.
const ShapeRow kShapes[] = {
    shape_row<Combined1>("combined-1"), shape_row<Combined2>("combined-2"), shape_row<Combined3>("combined-3"),
    shape_row<Common1>("common-1"),     shape_row<Common2>("common-2"),     shape_row<Common3>("common-3"),
};

// ---------------------------------------------------------------- making

PlanOp field_op(uint8_t separator) {
  if (separator == '\n') return PlanOp::kFieldToLineEnd;
  if (separator == kBlanksFollow) return PlanOp::kFieldToBlanks;
  return PlanOp::kField;
}

// The step of one item; literals are merged by the caller.
PlanStep step_for(const FormatItem& item) {
  PlanStep step;
  step.item = &item;
  step.separator = item.arg;
  step.target = item.descriptor->target;
  int row = descriptor_row(item);
  if (item.descriptor->parse == parse_string) {
    step.op = field_op(item.arg);
    step.carves = true;
    return step;
  }
  switch (row) {
    case kRowJunk:
    case kRowJunkReplacement: step.op = field_op(item.arg); return step;
    case kRowDay:
    case kRowHour: step.op = PlanOp::kDayOrHour; return step;
    case kRowMonthName: step.op = PlanOp::kMonthName; return step;
    case kRowMonth: step.op = PlanOp::kMonthNumber; return step;
    case kRowYear4: step.op = PlanOp::kYear4; return step;
    case kRowMinute: step.op = PlanOp::kMinute; return step;
    case kRowStatus: step.op = PlanOp::kStatus; return step;
    case kRowBytes: step.op = PlanOp::kBytes; return step;
    case kRowBlanks: step.op = PlanOp::kBlanks; return step;
    case kRowOptionalBlanks: step.op = PlanOp::kOptionalBlanks; return step;
    case kRowEndOfLine: step.op = PlanOp::kEndOfLine; return step;
    default:
      step.op = PlanOp::kItem;
      step.carves = row <= kRowSecondaryHost;
      return step;
  }
}

// Appends `byte` to the literal run that `step` holds, when it has room.
bool extend_literal(PlanStep& step, uint8_t byte) {
  if (step.op != PlanOp::kLiteral || step.length == 8) return false;
  step.literal |= static_cast<uint64_t>(byte) << (8 * step.length);
  step.mask |= uint64_t{0xFF} << (8 * step.length);
  ++step.length;
  return true;
}

bool is_one_byte_literal(const PlanStep& step, char byte) {
  return step.op == PlanOp::kLiteral && step.length == 1 && static_cast<char>(step.literal) == byte;
}

bool is_date_step(const PlanStep& step, PlanOp op, const int32_t* field) {
  return step.op == op && step.target == field;
}

// "%d/%M/%Y:%h:%n", nine steps, becomes the one step that remembers the
// date of the line before.
bool starts_clf_date(const PlanStep* steps, int left) {
  constexpr int kSteps = 9;
  if (left < kSteps) return false;
  return is_date_step(steps[0], PlanOp::kDayOrHour, &g_fields.day) && is_one_byte_literal(steps[1], '/') &&
         is_date_step(steps[2], PlanOp::kMonthName, &g_fields.month) && is_one_byte_literal(steps[3], '/') &&
         is_date_step(steps[4], PlanOp::kYear4, &g_fields.year) && is_one_byte_literal(steps[5], ':') &&
         is_date_step(steps[6], PlanOp::kDayOrHour, &g_fields.hour) && is_one_byte_literal(steps[7], ':') &&
         is_date_step(steps[8], PlanOp::kMinute, &g_fields.minute);
}

void fuse_clf_dates(FormatPlan& plan) {
  constexpr int kFused = 9;
  int kept = 0;
  for (int i = 0; i < plan.count; ++kept) {
    if (starts_clf_date(plan.steps + i, plan.count - i)) {
      PlanStep date = plan.steps[i];
      date.op = PlanOp::kClfDate;
      date.target = nullptr;
      plan.steps[kept] = date;
      i += kFused;
    } else {
      plan.steps[kept] = plan.steps[i];
      ++i;
    }
  }
  plan.count = kept;
}

// The last step must take the line end, as every chain's last item does.
bool ends_line(const PlanStep& step) {
  return step.op == PlanOp::kEndOfLine || step.op == PlanOp::kFieldToLineEnd ||
         (step.op == PlanOp::kItem && step.separator == '\n');
}

void choose_reader(FormatPlan& plan) {
  plan.read = kWide ? read_general_wide : read_general_native;
  plan.shape = "general";
  for (const ShapeRow& row : kShapes) {
    if (row.count != static_cast<std::size_t>(plan.count)) continue;
    bool same = true;
    for (int i = 0; same && i < plan.count; ++i) same = plan.steps[i].op == row.ops[i];
    if (!same) continue;
    plan.read = kWide ? row.wide : row.native;
    plan.shape = row.name;
    return;
  }
}

}  // namespace

const FormatPlan* make_format_plan(const FormatItem* items) {
  int count = 0;
  for (const FormatItem* item = items; item != nullptr && item->descriptor != nullptr; item = item->next) {
    if (descriptor_row(*item) == kRowHeader) return nullptr;
    ++count;
  }
  if (count == 0) return nullptr;
  auto* plan = static_cast<FormatPlan*>(pool_carve(entry_pool, sizeof(FormatPlan)));
  *plan = FormatPlan{};
  plan->steps = static_cast<PlanStep*>(pool_carve(entry_pool, sizeof(PlanStep) * static_cast<std::size_t>(count)));
  for (const FormatItem* item = items; item->descriptor != nullptr; item = item->next) {
    if (descriptor_row(*item) == kRowLiteral) {
      if (plan->count > 0 && extend_literal(plan->steps[plan->count - 1], item->arg)) continue;
      PlanStep& step = plan->steps[plan->count++];
      step = PlanStep{};
      step.item = item;
      extend_literal(step, item->arg);
      continue;
    }
    plan->steps[plan->count++] = step_for(*item);
  }
  if (!ends_line(plan->steps[plan->count - 1])) return nullptr;
  fuse_clf_dates(*plan);
  choose_reader(*plan);
  return plan;
}

bool parse_with_plan(std::FILE* stream, const FormatPlan& plan) { return plan.read(stream, plan); }
