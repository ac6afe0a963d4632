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
#include "input/log_reader.h"
#include "input/value_readers.h"

namespace {


// ---------------------------------------------------------------- one line

// The delimiters of the block of the line being read, 64 bytes found in
// one pass for every field that ends in them: a field that runs on past
// the block has the next 64 bytes classified, one that starts past it has
// the block from where it starts, so that no byte is classified twice and
// the bytes that fixed steps pass over are never classified. A step that
// may have moved the line forgets the block.
struct BlockIndex {
  const char* start = nullptr;  // kNoBlock before the first
  uint64_t space_ends = 0;
  uint64_t quote_ends = 0;
  uint64_t line_ends = 0;
};

// One reading of a line by a reader, which every step is handed beside it:
// the reader's buffer, fields and remembered date lie at fixed offsets
// from the one reference, which stays in a register. The bytes the blocks
// are compared with are made once for the line.
template <typename Scan>
struct Reading {
  typename Scan::Constants constants;
  std::FILE* stream;
  char* p;
  const char* limit;
  const char* line;  // the line start the fields were found from
  BlockIndex index;
  // The cuts noted so far, counted here rather than in the fields until
  // the line is read or given up; and whether a routine of the chain
  // carved one of them (a cut with no place).
  int cuts;
  bool carved;
};

enum class Ends { kSpace, kQuote, kLine };

// No line lies within 64 bytes after it, so every offset from it is past a block.
const char* const kNoBlock = nullptr;

template <Ends kEnds>
inline uint64_t ends_of(const BlockIndex& index) {
  if constexpr (kEnds == Ends::kSpace) return index.space_ends;
  if constexpr (kEnds == Ends::kQuote) return index.quote_ends;
  return index.line_ends;
}

template <typename Scan>
inline void classify_block(BlockIndex& index, const typename Scan::Constants& constants, const char* start) {
  BlockMasks masks = Scan::classify(start, constants);
  index.start = start;
  index.space_ends = masks.ends[kSpaceEnds];
  index.quote_ends = masks.ends[kQuoteEnds];
  index.line_ends = masks.control();
}

// The first byte from `p` that is a delimiter of kind `kEnds` (a space or
// a quote, each with the control bytes up to CR, or those alone for the
// line end), through the block index. The sentinel at the end of the data
// stops every scan.
template <typename Scan, Ends kEnds>
inline char* field_end(Reading<Scan>& r, char* p) {
  BlockIndex& index = r.index;
  std::size_t offset = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(index.start);
  if (offset < kBlockBytes) {
    uint64_t ends = ends_of<kEnds>(index) >> offset;
    if (ends != 0) return p + std::countr_zero(ends);
  }
  const char* from = offset < kBlockBytes ? index.start + kBlockBytes : p;
  for (;; from += kBlockBytes) {
    classify_block<Scan>(index, r.constants, from);
    uint64_t ends = ends_of<kEnds>(index);
    if (ends != 0) return const_cast<char*>(from) + std::countr_zero(ends);
  }
}

// A field the plan keeps is a view of the line: its string is set at
// once, and the separator that will end it noted, to become its NUL only
// once the whole line is read, so that a line the plan gives up on is left
// exactly as it was for the chain.
template <typename R>
inline void store_field(LogReader& rd, R& r, const PlanStep& step, char* start, char* stop) {
  LineFields& f = rd.fields;
  f.cuts[r.cuts++] = LineFields::Cut{stop, *stop, step.slot};
  f.strings[step.slot] = start;
  f.lengths[step.slot] = static_cast<uint32_t>(stop - start);
  f.measured[step.slot] = start;
}

// The line is read: each view ends where it stands. A refill by the last
// step has moved the line to the buffer's start, and the views with it.
template <typename R>
inline void end_views(LogReader& rd, const R& r) {
  LineFields& f = rd.fields;
  std::ptrdiff_t moved = rd.buffer.line_start - r.line;
  if (moved == 0 && !r.carved) {
    // The usual line: every cut is a view where it was found.
    for (int i = 0; i < r.cuts; ++i) *f.cuts[i].at = '\0';
    return;
  }
  for (int i = 0; i < f.cut_count; ++i) {
    LineFields::Cut& cut = f.cuts[i];
    if (cut.at == nullptr) continue;
    if (moved != 0) {
      cut.at += moved;
      f.strings[cut.slot] += moved;
      f.measured[cut.slot] = f.strings[cut.slot];
    }
    *cut.at = '\0';
  }
}

// The plan gave the line up: its views are forgotten and what its items
// carved is given back, as the chain forgets the strings of a failed
// attempt.
inline void forget_views(LineFields& f) {
  for (int i = 0; i < f.cut_count; ++i) {
    const LineFields::Cut& cut = f.cuts[i];
    if (cut.at == nullptr) {
      give_back_string(f, cut.slot);
    } else {
      f.strings[cut.slot] = nullptr;
    }
  }
  f.cut_count = 0;
}

// A routine of the chain has carved the string of `slot`: noted with no
// cut, to be given back should the plan give the line up. An earlier
// field of the line that filled the slot is no view any more: the later
// string stands, as in the chain.
template <typename R>
inline void note_carve(LineFields& f, R& r, uint8_t slot) {
  int kept = 0;
  for (int i = 0; i < r.cuts; ++i) {
    if (f.cuts[i].slot != slot || f.cuts[i].at == nullptr) f.cuts[kept++] = f.cuts[i];
  }
  f.cuts[kept++] = LineFields::Cut{nullptr, 0, slot};
  r.cuts = kept;
  r.carved = true;
}

template <typename T>
inline T& value_of(LogReader& rd, const PlanStep& step) {
  return field_at<T>(rd.fields, step.target);
}

// After a routine of the chain that may have refilled the buffer: at the
// plan's last step it is done; before that a refill leaves the line to the
// chain, which then finds the data in place.
template <typename R>
inline bool carry_on(LogReader& rd, R& r, uint32_t refills, bool last) {
  if (last) return true;
  if (rd.buffer.refills != refills) return false;
  r.p = rd.buffer.cursor;
  *rd.buffer.data_end = '\n';  // the routine put its own sentinel there
  return true;
}

// Steps that read a fixed few bytes. The others scan on while the bytes
// allow, and must start inside the data.
constexpr bool reads_fixed_bytes(PlanOp op) {
  return op == PlanOp::kLiteral || op == PlanOp::kDayOrHour || op == PlanOp::kMonthName ||
         op == PlanOp::kMonthNumber || op == PlanOp::kYear4 || op == PlanOp::kMinute || op == PlanOp::kStatus ||
         op == PlanOp::kClfDate;
}

// A step of a shape known when the program is built: its operation and,
// for a literal of the built-in formats, its bytes, so that it is compared
// with constants of the code rather than with the step's own. A length of
// 0 takes the literal the plan's step holds.
struct ShapeStep {
  PlanOp op;
  uint64_t literal = 0;
  uint8_t length = 0;
  constexpr ShapeStep(PlanOp step_op) : op(step_op) {}
  constexpr ShapeStep(PlanOp step_op, uint64_t bytes, uint8_t bytes_length)
      : op(step_op), literal(bytes), length(bytes_length) {}
};

// The literal `text` as a plan's literal step holds it: its first byte the lowest.
template <std::size_t kSize>
constexpr ShapeStep literal_of(const char (&text)[kSize]) {
  static_assert(kSize >= 2 && kSize <= 9, "a literal step holds one to eight bytes");
  uint64_t bytes = 0;
  for (std::size_t i = 0; i + 1 < kSize; ++i) bytes |= static_cast<uint64_t>(static_cast<uint8_t>(text[i])) << (8 * i);
  return ShapeStep(PlanOp::kLiteral, bytes, static_cast<uint8_t>(kSize - 1));
}

template <uint64_t kBytes, uint8_t kLength>
inline bool has_literal(const char* p) {
  constexpr uint64_t kMask = kLength == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * kLength)) - 1;
  return ((load64(p) ^ kBytes) & kMask) == 0;
}

// ---------------------------------------------------------------- dates

inline bool same_date_text(const char* p, const ClfDate& date) {
  return date.known && load64(p) == load64(date.text) && load64(p + 8) == load64(date.text + 8) &&
         p[16] == date.text[16];
}

inline bool take_clf_date(LogReader& rd, const char* p) {
  ClfDate& date = rd.last_date;
  if (!same_date_text(p, date) && !read_clf_date(p, date)) {
    date.known = false;
    return false;
  }
  LineFields& f = rd.fields;
  f.day = date.day;
  f.month = date.month;
  f.year = date.year;
  f.hour = date.hour;
  f.minute = date.minute;
  return true;
}

// One step at r.p: false when the plan does not read the line. The chain
// checks for a refill before every item, so the plan reads an item only
// where no refill would be due: before `limit`. Every step checks that
// where `kEveryStep`; a straight-line shape checks before the steps that
// scan, the last of which ends the line: the fixed ones between read no
// further than the spare bytes after the data, and as the cursor only moves
// on, a last step before the limit means that every step started there.
template <typename Scan, ShapeStep kStep, bool kEveryStep>
inline bool do_step(LogReader& rd, Reading<Scan>& r, const PlanStep& step, bool last) {
  constexpr PlanOp kOp = kStep.op;
  char* p = r.p;
  if ((kEveryStep || (last && !reads_fixed_bytes(kOp))) && p >= r.limit) return false;
  if constexpr (kOp == PlanOp::kLiteral && kStep.length != 0) {
    static_assert(!kEveryStep, "only a shape knows its literals");
    if (!has_literal<kStep.literal, kStep.length>(p)) return false;
    r.p = p + kStep.length;
  } else if constexpr (kOp == PlanOp::kLiteral) {
    if ((kEveryStep && p + step.length > r.limit) || ((load64(p) ^ step.literal) & step.mask) != 0) return false;
    r.p = p + step.length;
  } else if constexpr (kOp == PlanOp::kField) {
    char* stop = Scan::to_separator_or_control(p, step.separator);
    if (static_cast<uint8_t>(*stop) != step.separator) return false;
    if (step.carves) store_field(rd, r, step, p, stop);
    r.p = stop + 1;
  } else if constexpr (kOp == PlanOp::kFieldToSpace || kOp == PlanOp::kFieldToQuote) {
    constexpr char kSeparator = kOp == PlanOp::kFieldToSpace ? ' ' : '"';
    char* stop = field_end<Scan, kOp == PlanOp::kFieldToSpace ? Ends::kSpace : Ends::kQuote>(r, p);
    if (*stop != kSeparator) return false;
    if (step.carves) store_field(rd, r, step, p, stop);
    r.p = stop + 1;
  } else if constexpr (kOp == PlanOp::kFieldToBlanks) {
    char* stop = field_end<Scan, Ends::kSpace>(r, p);
    if (!is_blank(*stop)) return false;
    if (step.carves) store_field(rd, r, step, p, stop);
    r.p = stop;
  } else if constexpr (kOp == PlanOp::kFieldToLineEnd) {
    char* stop = field_end<Scan, Ends::kLine>(r, p);
    if (stop == rd.buffer.data_end || !is_line_end(*stop)) return false;
    if (step.carves) store_field(rd, r, step, p, stop);
    r.index.start = kNoBlock;
    uint32_t refills = rd.buffer.refills;
    rd.buffer.cursor = skip_bytes(rd.buffer, r.stream, stop, 'a', is_line_end);
    return carry_on(rd, r, refills, last);
  } else if constexpr (kOp == PlanOp::kBlanks || kOp == PlanOp::kOptionalBlanks) {
    if (kOp == PlanOp::kBlanks) {
      if (!is_blank(*p)) return false;
      ++p;
    }
    while (is_blank(*p)) ++p;
    r.p = p;
  } else if constexpr (kOp == PlanOp::kDayOrHour) {
    r.p = read_day_or_hour(p, value_of<int32_t>(rd, step));
  } else if constexpr (kOp == PlanOp::kMonthName) {
    r.p = read_month_name(p, value_of<int32_t>(rd, step));
  } else if constexpr (kOp == PlanOp::kMonthNumber) {
    r.p = read_month_number(p, value_of<int32_t>(rd, step));
  } else if constexpr (kOp == PlanOp::kYear4) {
    r.p = read_four_digit_year(p, value_of<int32_t>(rd, step));
  } else if constexpr (kOp == PlanOp::kMinute) {
    r.p = read_minute(p, value_of<int32_t>(rd, step));
  } else if constexpr (kOp == PlanOp::kStatus) {
    r.p = read_status(p, value_of<int32_t>(rd, step));
  } else if constexpr (kOp == PlanOp::kBytes) {
    r.p = read_bytes(p, value_of<double>(rd, step));
  } else if constexpr (kOp == PlanOp::kClfDate) {
    if ((kEveryStep && p + kClfDateBytes > r.limit) || !take_clf_date(rd, p)) return false;
    r.p = p + kClfDateBytes;
  } else if constexpr (kOp == PlanOp::kEndOfLine) {
    // A line ending in one LF or one CR LF, with a line after it; any other
    // ending is the chain's own routine.
    int ending = p[0] == '\n' ? 1 : p[0] == '\r' && p[1] == '\n' ? 2 : 0;
    if (ending != 0 && !is_line_end(p[ending])) {
      rd.buffer.cursor = p + ending;
      r.p = rd.buffer.cursor;
      return true;
    }
    r.index.start = kNoBlock;
    uint32_t refills = rd.buffer.refills;
    rd.buffer.cursor = p;
    if (!skip_line_end(rd.buffer, r.stream)) return false;
    return carry_on(rd, r, refills, last);
  } else {
    static_assert(kOp == PlanOp::kItem);
    const ItemDescriptor& row = *step.item->descriptor;
    // The routine may move the line or put its own sentinel in the data.
    r.index.start = kNoBlock;
    uint32_t refills = rd.buffer.refills;
    rd.buffer.cursor = p;
    if (row.parse(rd, r.stream, row.target, step.item->arg) != ItemAnswer::kAccepted) return false;
    if (step.carves) note_carve(rd.fields, r, step.slot);
    return carry_on(rd, r, refills, last);
  }
  // A value step that did not read its value leaves r.p null.
  return r.p != nullptr;
}

template <typename Scan>
inline void start_reading(Reading<Scan>& r, LogReader& rd, std::FILE* stream) {
  r.constants = Scan::constants();
  // Every scan stops here at the latest; a stop here is never a field's end.
  *rd.buffer.data_end = '\n';
  r.stream = stream;
  r.p = rd.buffer.line_start;
  r.limit = rd.buffer.refill_mark;
  r.line = rd.buffer.line_start;
  r.index.start = kNoBlock;
  r.cuts = 0;
  r.carved = false;
}

// The line read: the last step has put the cursor at the next line.
template <typename R>
inline bool finish_reading(LogReader& rd, R& r, bool read) {
  rd.fields.cut_count = static_cast<uint8_t>(r.cuts);
  if (read) {
    end_views(rd, r);
    return true;
  }
  forget_views(rd.fields);
  rd.buffer.cursor = rd.buffer.line_start;
  return false;
}

template <typename Scan, PlanOp kOp>
inline bool do_step_every(LogReader& rd, Reading<Scan>& r, const PlanStep& step, bool last) {
  return do_step<Scan, ShapeStep(kOp), true>(rd, r, step, last);
}

template <typename Scan>
inline bool read_general(LogReader& rd, std::FILE* stream, const FormatPlan& plan) {
  Reading<Scan> r;
  start_reading(r, rd, stream);
  const PlanStep* const last = plan.steps + plan.count - 1;
  bool read = true;
  for (const PlanStep* step = plan.steps; read && step <= last; ++step) {
    bool is_last = step == last;
    switch (step->op) {
      case PlanOp::kLiteral: read = do_step_every<Scan, PlanOp::kLiteral>(rd, r, *step, is_last); break;
      case PlanOp::kField: read = do_step_every<Scan, PlanOp::kField>(rd, r, *step, is_last); break;
      case PlanOp::kFieldToSpace: read = do_step_every<Scan, PlanOp::kFieldToSpace>(rd, r, *step, is_last); break;
      case PlanOp::kFieldToQuote: read = do_step_every<Scan, PlanOp::kFieldToQuote>(rd, r, *step, is_last); break;
      case PlanOp::kFieldToBlanks: read = do_step_every<Scan, PlanOp::kFieldToBlanks>(rd, r, *step, is_last); break;
      case PlanOp::kFieldToLineEnd: read = do_step_every<Scan, PlanOp::kFieldToLineEnd>(rd, r, *step, is_last); break;
      case PlanOp::kBlanks: read = do_step_every<Scan, PlanOp::kBlanks>(rd, r, *step, is_last); break;
      case PlanOp::kOptionalBlanks: read = do_step_every<Scan, PlanOp::kOptionalBlanks>(rd, r, *step, is_last); break;
      case PlanOp::kDayOrHour: read = do_step_every<Scan, PlanOp::kDayOrHour>(rd, r, *step, is_last); break;
      case PlanOp::kMonthName: read = do_step_every<Scan, PlanOp::kMonthName>(rd, r, *step, is_last); break;
      case PlanOp::kMonthNumber: read = do_step_every<Scan, PlanOp::kMonthNumber>(rd, r, *step, is_last); break;
      case PlanOp::kYear4: read = do_step_every<Scan, PlanOp::kYear4>(rd, r, *step, is_last); break;
      case PlanOp::kMinute: read = do_step_every<Scan, PlanOp::kMinute>(rd, r, *step, is_last); break;
      case PlanOp::kStatus: read = do_step_every<Scan, PlanOp::kStatus>(rd, r, *step, is_last); break;
      case PlanOp::kBytes: read = do_step_every<Scan, PlanOp::kBytes>(rd, r, *step, is_last); break;
      case PlanOp::kItem: read = do_step_every<Scan, PlanOp::kItem>(rd, r, *step, is_last); break;
      case PlanOp::kEndOfLine: read = do_step_every<Scan, PlanOp::kEndOfLine>(rd, r, *step, is_last); break;
      case PlanOp::kClfDate: read = do_step_every<Scan, PlanOp::kClfDate>(rd, r, *step, is_last); break;
    }
  }
  return finish_reading(rd, r, read);
}

// ---------------------------------------------------------------- shapes

// A sequence of step operations known when the program is built, read
// straight through with no dispatch between the steps.
template <ShapeStep... kSteps>
struct Shape {
  static constexpr ShapeStep steps[] = {kSteps...};
};

template <typename A, typename B>
struct Joined;
template <ShapeStep... kA, ShapeStep... kB>
struct Joined<Shape<kA...>, Shape<kB...>> {
  using type = Shape<kA..., kB...>;
};
template <typename A, typename B>
using Join = typename Joined<A, B>::type;

template <typename Scan, ShapeStep... kSteps, std::size_t... kIndex>
inline bool read_steps(LogReader& rd, Reading<Scan>& r, const PlanStep* steps, Shape<kSteps...>,
                       std::index_sequence<kIndex...>) {
  constexpr std::size_t kLast = sizeof...(kSteps) - 1;
  return (do_step<Scan, kSteps, false>(rd, r, steps[kIndex], kIndex == kLast) && ...);
}

template <typename Scan, typename S>
inline bool read_shape(LogReader& rd, std::FILE* stream, const FormatPlan& plan) {
  Reading<Scan> r;
  start_reading(r, rd, stream);
  bool read = read_steps<Scan>(rd, r, plan.steps, S{}, std::make_index_sequence<std::size(S::steps)>{});
  return finish_reading(rd, r, read);
}

template <typename S>
[[gnu::flatten]] bool read_shape_native(LogReader& reader, std::FILE* stream, const FormatPlan& plan) {
  return read_shape<NativeScan, S>(reader, stream, plan);
}

[[gnu::flatten]] bool read_general_native(LogReader& reader, std::FILE* stream, const FormatPlan& plan) {
  return read_general<NativeScan>(reader, stream, plan);
}

#if defined(VANTREL_SCAN_X86)
template <typename S>
[[gnu::target("avx2,bmi,bmi2"), gnu::flatten]] bool read_shape_wide(LogReader& reader, std::FILE* stream,
                                                           const FormatPlan& plan) {
  return read_shape<Avx2Scan, S>(reader, stream, plan);
}

[[gnu::target("avx2,bmi,bmi2"), gnu::flatten]] bool read_general_wide(LogReader& reader, std::FILE* stream,
                                                             const FormatPlan& plan) {
  return read_general<Avx2Scan>(reader, stream, plan);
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
constexpr Op F = Op::kField, FS = Op::kFieldToSpace, FQ = Op::kFieldToQuote, FB = Op::kFieldToBlanks,
             W = Op::kBlanks, C = Op::kStatus, B = Op::kBytes, E = Op::kEndOfLine, K = Op::kClfDate;

// A literal of the built-in formats where the shape knows its literals,
// else whatever literal the plan's step holds.
constexpr ShapeStep known(bool literals_known, ShapeStep literal) {
  return literals_known ? literal : ShapeStep(PlanOp::kLiteral);
}

// "%S %j %u [%d/%M/%Y:%h:%n:%j] \"": host, identity, user, the date in
// brackets, and the quote that opens the request.
template <bool k>
using ClfStart = Shape<FS, FS, FS, known(k, literal_of("[")), K, known(k, literal_of(":")), F,
                       known(k, literal_of(" \""))>;
// " %c %b" after the request's closing quote.
template <bool k>
using ClfEnd = Shape<known(k, literal_of(" ")), C, known(k, literal_of(" ")), B>;
// " \"%f\" \"%B\"".
template <bool k>
using Agents = Shape<known(k, literal_of(" \"")), FQ, known(k, literal_of(" \"")), FQ>;
// "%j%w%r%wHTTP%j\"", "%j%w%r\"", "%r\"": the request, whole or in part.
template <bool k>
using FullRequest = Shape<FB, W, FB, W, known(k, literal_of("HTTP")), FQ>;
using MethodAndFile = Shape<FB, W, FQ>;
using FileAlone = Shape<FQ>;

template <bool k>
using Common1 = Join<Join<Join<ClfStart<k>, FullRequest<k>>, ClfEnd<k>>, Shape<E>>;
template <bool k>
using Common2 = Join<Join<Join<ClfStart<k>, MethodAndFile>, ClfEnd<k>>, Shape<E>>;
template <bool k>
using Common3 = Join<Join<Join<ClfStart<k>, FileAlone>, ClfEnd<k>>, Shape<E>>;
template <bool k>
using Combined1 = Join<Join<Join<Join<ClfStart<k>, FullRequest<k>>, ClfEnd<k>>, Agents<k>>, Shape<E>>;
template <bool k>
using Combined2 = Join<Join<Join<Join<ClfStart<k>, MethodAndFile>, ClfEnd<k>>, Agents<k>>, Shape<E>>;
template <bool k>
using Combined3 = Join<Join<Join<Join<ClfStart<k>, FileAlone>, ClfEnd<k>>, Agents<k>>, Shape<E>>;

struct ShapeRow {
  const char* name;
  const ShapeStep* steps;
  std::size_t count;
  PlanReader native;
  PlanReader wide;  // with the 32-byte scans, where the processor has them
};

template <typename S>
constexpr ShapeRow shape_row(const char* name) {
  return {name, S::steps, std::size(S::steps), read_shape_native<S>, read_shape_wide<S>};
}

// The shapes with a straight-line reader: the COMBINED and COMMON variants,
// with the fields they copy and those they skip as pruning leaves them;
// first with the built-in formats' literals, then ("-own") with the
// plan's own (MS-COMMON's first has COMMON's first shape, its literal
// aside).
const ShapeRow kShapes[] = {
    shape_row<Combined1<true>>("combined-1"),  shape_row<Combined2<true>>("combined-2"),
    shape_row<Combined3<true>>("combined-3"),  shape_row<Common1<true>>("common-1"),
    shape_row<Common2<true>>("common-2"),      shape_row<Common3<true>>("common-3"),
    shape_row<Combined1<false>>("combined-1-own"), shape_row<Combined2<false>>("combined-2-own"),
    shape_row<Combined3<false>>("combined-3-own"), shape_row<Common1<false>>("common-1-own"),
    shape_row<Common2<false>>("common-2-own"),     shape_row<Common3<false>>("common-3-own"),
};

// ---------------------------------------------------------------- making

PlanOp field_op(uint8_t separator) {
  if (separator == '\n') return PlanOp::kFieldToLineEnd;
  if (separator == kBlanksFollow) return PlanOp::kFieldToBlanks;
  if (separator == ' ') return PlanOp::kFieldToSpace;
  if (separator == '"') return PlanOp::kFieldToQuote;
  return PlanOp::kField;
}

// The step of one item; literals are merged by the caller.
PlanStep step_for(const FormatItem& item) {
  PlanStep step;
  step.item = &item;
  step.separator = item.arg;
  step.target = item.descriptor->target;
  int row = descriptor_row(item);
  if (carves_string(item)) step.slot = static_cast<uint8_t>(string_slot(step.target));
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
      step.carves = carves_string(item);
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

bool is_date_step(const PlanStep& step, PlanOp op, std::size_t field) {
  return step.op == op && step.target == field;
}

// "%d/%M/%Y:%h:%n", nine steps, becomes the one step that remembers the
// date of the line before.
bool starts_clf_date(const PlanStep* steps, int left) {
  constexpr int kSteps = 9;
  if (left < kSteps) return false;
  return is_date_step(steps[0], PlanOp::kDayOrHour, offsetof(LineFields, day)) &&
         is_one_byte_literal(steps[1], '/') &&
         is_date_step(steps[2], PlanOp::kMonthName, offsetof(LineFields, month)) &&
         is_one_byte_literal(steps[3], '/') && is_date_step(steps[4], PlanOp::kYear4, offsetof(LineFields, year)) &&
         is_one_byte_literal(steps[5], ':') &&
         is_date_step(steps[6], PlanOp::kDayOrHour, offsetof(LineFields, hour)) &&
         is_one_byte_literal(steps[7], ':') &&
         is_date_step(steps[8], PlanOp::kMinute, offsetof(LineFields, minute));
}

void fuse_clf_dates(FormatPlan& plan) {
  constexpr int kFused = 9;
  int kept = 0;
  for (int i = 0; i < plan.count; ++kept) {
    if (starts_clf_date(plan.steps + i, plan.count - i)) {
      PlanStep date = plan.steps[i];
      date.op = PlanOp::kClfDate;
      date.target = kNoField;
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

// Each string the plan keeps is one cut: a view of the line, or a carve.
bool too_many_views(const FormatPlan& plan) {
  int views = 0;
  for (int i = 0; i < plan.count; ++i) {
    const PlanStep& step = plan.steps[i];
    if (step.carves) ++views;
  }
  return views > kMaxLineCuts;
}

// A literal the shape knows must be the step's own.
bool step_fits(const PlanStep& step, const ShapeStep& shape) {
  if (step.op != shape.op) return false;
  return shape.length == 0 || (step.length == shape.length && step.literal == shape.literal);
}

void choose_reader(FormatPlan& plan) {
  plan.read = kWide ? read_general_wide : read_general_native;
  plan.shape = "general";
  for (const ShapeRow& row : kShapes) {
    if (row.count != static_cast<std::size_t>(plan.count)) continue;
    bool same = true;
    for (int i = 0; same && i < plan.count; ++i) same = step_fits(plan.steps[i], row.steps[i]);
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
  if (!ends_line(plan->steps[plan->count - 1]) || too_many_views(*plan)) return nullptr;
  fuse_clf_dates(*plan);
  choose_reader(*plan);
  return plan;
}

