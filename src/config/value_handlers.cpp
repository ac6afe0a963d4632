/*
 * Turns the text arguments of configuration commands into stored settings. Each handler casts the
 * untyped target to the type listed beside its declaration, so the target must point to a field or
 * array of that type. Control runs the same way in most handlers: check the argument count, report
 * surplus text, parse into a local value, then store. A rejected argument produces a message and
 * leaves the target as it was, while surplus text is reported and the usable part is still stored.
 * The helpers in the unnamed namespace hold these shared rules.
 */
#include "config/value_handlers.h"

#include <cstdlib>
#include <cmath>
#include <cstring>
#include <string>

#include "base/ascii.h"
#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "config/arg_messages.h"
#include "config/languages.h"
#include "records/date_codes.h"
#include "records/report_tables.h"
#include "records/run_values.h"

namespace {

// ---- word tables ----

struct WordCode {
  const char* word;
  // One byte, like the fields it is stored in; code_of_word widens it to int so that -1 can mean
  // no match.
  uint8_t code;
};

constexpr WordCode kOnOffWords[] = {{"ON", 1}, {"TRUE", 1}, {"OFF", 0}, {"FALSE", 0}};

// Unlike the plain switch this has a third state: FEW and SOME both give 2.
constexpr WordCode kGotosWords[] = {
    {"ON", 1}, {"TRUE", 1}, {"ALL", 1}, {"OFF", 0}, {"FALSE", 0}, {"NONE", 0}, {"FEW", 2}, {"SOME", 2},
};

constexpr WordCode kCaseWords[] = {{"INSENSITIVE", 1}, {"SENSITIVE", 0}};

constexpr WordCode kWeekdayWords[] = {
    {"SUNDAY", 0},   {"MONDAY", 1}, {"TUESDAY", 2},  {"WEDNESDAY", 3},
    {"THURSDAY", 4}, {"FRIDAY", 5}, {"SATURDAY", 6},
};

constexpr WordCode kOutputWords[] = {
    {"HTML", kOutputHtml},         {"PLAIN", kOutputPlain},     {"ASCII", kOutputAscii},
    {"LATEX", kOutputLatex},       {"COMPUTER", kOutputComputer}, {"PREFORMATTED", kOutputComputer},
    {"CRO", kOutputComputer},      {"CACHE", kOutputNone},      {"NONE", kOutputNone},
};

constexpr WordCode kDnsWords[] = {{"NONE", 0}, {"OFF", 0}, {"READ", 1}, {"LOOKUP", 2}, {"WRITE", 3}};

constexpr WordCode kSortWords[] = {
    {"REQUESTS", kSortRequests},  {"REQUESTS7", kSortRequests7},     {"PAGES", kSortPages},
    {"PAGES7", kSortPages7},      {"LASTDATE", kSortLastDate},       {"DATE", kSortLastDate},
    {"FIRSTDATE", kSortFirstDate}, {"BYTES", kSortBytes},            {"BYTES7", kSortBytes7},
    {"ALPHABETICAL", kSortAlphabetical}, {"RANDOM", kSortRandom},
};

// Sort criteria and chart choices share one byte here, so the kChart values must stay distinct
// from the kSort values used in this table.
constexpr WordCode kChartWords[] = {
    {"ON", kChartBySort},       {"TRUE", kChartBySort},   {"SORTBY", kChartBySort}, {"OFF", kChartOff},
    {"FALSE", kChartOff},       {"NONE", kChartOff},      {"REQUESTS", kSortRequests},
    {"REQUESTS7", kSortRequests7}, {"PAGES", kSortPages}, {"PAGES7", kSortPages7},
    {"BYTES", kSortBytes},      {"BYTES7", kSortBytes7},
};

// Just the switch words: a named criterion such as REQUESTS, which handle_chart takes, is rejected
// when it is meant for the whole group.
constexpr WordCode kAllChartWords[] = {
    {"ON", kChartBySort}, {"TRUE", kChartBySort}, {"SORTBY", kChartBySort},
    {"OFF", kChartOff},   {"FALSE", kChartOff},   {"NONE", kChartOff},
};

struct WordTable {
  const WordCode* rows;
  std::size_t count;
};

// The row count is deduced from the array, so adding a word to a table needs no other change.
template <std::size_t N>
constexpr WordTable table_of(const WordCode (&rows)[N]) {
  return WordTable{rows, N};
}

// A linear search that returns the code of the first matching row, or -1, which no uint8_t code
// can equal.
int code_of_word(WordTable table, const char* word) {
  for (std::size_t i = 0; i < table.count; ++i) {
    if (same_word(word, table.rows[i].word)) return table.rows[i].code;
  }
  return -1;
}

// Floor criteria named by the last letter of a FLOOR argument.
struct FloorLetter {
  char letter;
  uint8_t criterion;
  bool is_date;
  bool takes_size;  // may carry a k, M, G, ... qualifier
};

constexpr FloorLetter kFloorLetters[] = {
    {'R', kSortRequests, false, false}, {'S', kSortRequests7, false, false}, {'P', kSortPages, false, false},
    {'Q', kSortPages7, false, false},   {'B', kSortBytes, false, true},      {'C', kSortBytes7, false, true},
    {'D', kSortLastDate, true, false},  {'E', kSortFirstDate, true, false},
};

// Searched with strchr and therefore case-sensitive: k is accepted, K is not.
constexpr const char* kSizeQualifiers = "kMGTPEZY";
constexpr const char* kAllLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// Both cases are listed because the letter is stored as typed, so R and r remain different
// choices.
constexpr const char* kGraphLetters = "RPBrpb";
// Offsets are counted in minutes: 28 * 24 * 60 = 40320, and 25 * 60 = 1500 for the limit below.
constexpr int32_t kLargestOffset = 40320;   // 28 days
constexpr int32_t kLargeOffset = 1500;      // 25 hours
constexpr int32_t kOffsetGranularity = 30;  // time zones differ by whole half hours


// ---- argument rules shared by the families ----

// An argument is there (non-empty when the family needs that); otherwise the
// too-few message and false. Internal calls are not checked.
bool argument_present(const char* keyword, char* arg1, int arg_count, bool non_empty) {
  if (arg_count == kInternalCall) return arg1 != nullptr;
  if (arg_count == 0 || arg1 == nullptr || (non_empty && arg1[0] == '\0')) {
    too_few_args(keyword, arg1, arg_count);
    return false;
  }
  return true;
}

bool has_second_argument(int arg_count) { return arg_count >= 2; }

// The usual rule for a command of one argument: a second one is reported
// and ignored.
bool one_argument(const char* keyword, char* arg1, char* arg2, int arg_count, bool non_empty) {
  if (!argument_present(keyword, arg1, arg_count, non_empty)) return false;
  if (has_second_argument(arg_count)) too_many_args(keyword, arg1, arg2, arg_count);
  return true;
}

// Characters left over inside argument 1; said once, so not again when a
// second argument has been reported already.
void leftover_in_argument(const char* keyword, char* arg1, int arg_count) {
  if (!has_second_argument(arg_count)) too_many_args(keyword, arg1, nullptr, arg_count);
}

// Names the second argument in the message only when there is one; otherwise null is passed in its
// place.
void reject(const char* keyword, char* arg1, char* arg2, int arg_count) {
  bad_arg(keyword, kStyleNormal, arg1, has_second_argument(arg_count) ? arg2 : nullptr, arg_count);
}

// Word families: the code of the word, or -1 after the bad-argument message.
int chosen_word(WordTable table, const char* keyword, char* arg1, char* arg2, int arg_count) {
  if (!one_argument(keyword, arg1, arg2, arg_count, false)) return -1;
  int code = code_of_word(table, arg1);
  if (code < 0) reject(keyword, arg1, arg2, arg_count);
  return code;
}

// The target must be a single byte. It is written only when a word matched, so a bad word keeps
// the earlier setting.
void store_word(WordTable table, void* target, const char* keyword, char* arg1, char* arg2, int arg_count) {
  int code = chosen_word(table, keyword, arg1, arg2, arg_count);
  if (code >= 0) *static_cast<uint8_t*>(target) = static_cast<uint8_t>(code);
}

// The word is looked up once before the loop, so a bad word gives one message and changes no
// element. The group must have at least size elements.
void store_word_in_all(WordTable table, uint8_t* group, int size, const char* keyword, char* arg1, char* arg2,
                       int arg_count) {
  int code = chosen_word(table, keyword, arg1, arg2, arg_count);
  if (code < 0) return;
  for (int i = 0; i < size; ++i) group[i] = static_cast<uint8_t>(code);
}

// The graph letter of GRAPH and ALLGRAPH, or 0 after the message.
char graph_letter(const char* keyword, char* arg1, char* arg2, int arg_count) {
  if (!one_argument(keyword, arg1, arg2, arg_count, true)) return 0;
  // Extra characters are reported but do not reject the command: "Rx" still selects R.
  if (arg1[1] != '\0') leftover_in_argument(keyword, arg1, arg_count);
  // strchr also matches the terminating zero, so this test relies on one_argument having turned
  // away an empty argument.
  if (std::strchr(kGraphLetters, arg1[0]) == nullptr) {
    reject(keyword, arg1, arg2, arg_count);
    return 0;
  }
  return arg1[0];
}

// ---- columns ----

bool already_listed(const uint8_t* codes, int count, int code) {
  for (int i = 0; i < count; ++i) {
    if (codes[i] == code) return true;
  }
  return false;
}

// A time column shown as a date next to the same column shown as a time
// would print twice: the time wins.
bool superseded(int code, const char* argument) {
  return (code == kColLastDate && std::strchr(argument, column_row(kColLastTime).letter) != nullptr) ||
         (code == kColFirstDate && std::strchr(argument, column_row(kColFirstTime).letter) != nullptr);
}

// Collects the column codes in a local buffer in the order typed, then replaces the whole list at
// once. Unknown and repeated letters are skipped with one warning of each kind per call, and the
// remaining columns are still stored.
void read_columns(ColumnList& list, const char* keyword, char* arg1, char* arg2, int arg_count) {
  const std::string shown = quote_arg(arg1);
  uint8_t codes[kMaxColumns];
  int stored = 0;
  int taken = 0;
  bool told_unknown = false;
  bool told_repeated = false;
  const char* c = arg1;
  for (; *c != '\0' && taken < kMaxColumns; ++c) {
    ColumnCode code = column_of_letter(*c);
    if (code == kNoColumn) {
      if (!told_unknown) warning('C', kStyleNormal, "Ignoring unknown columns in\n%s %s", keyword, shown.c_str());
      told_unknown = true;
      continue;
    }
    // Counted before the repeat test, so a repeated letter uses up room but an unknown one does
    // not. As stored never exceeds taken, the buffer cannot overrun.
    ++taken;
    if (already_listed(codes, stored, code) || superseded(code, arg1)) {
      if (!told_repeated)
        warning('C', kStyleNormal, "Ignoring repeated columns in configuration command\n%s %s", keyword,
                shown.c_str());
      told_repeated = true;
      continue;
    }
    codes[stored++] = code;
  }
  // Text left after kMaxColumns known letters and a second argument are covered by a single
  // message.
  if (*c != '\0' || has_second_argument(arg_count))
    too_many_args(keyword, arg1, has_second_argument(arg_count) ? arg2 : nullptr, arg_count);
  // An empty argument ends here with stored at 0 and gives a list holding just the end mark. The
  // list needs room for kMaxColumns codes plus that mark.
  std::memcpy(list.codes, codes, static_cast<std::size_t>(stored));
  list.codes[stored] = kColumnEnd;
}

// ---- floors ----

const FloorLetter* floor_letter(char last) {
  for (const FloorLetter& row : kFloorLetters) {
    if (row.letter == to_upper(last)) return &row;
  }
  return nullptr;
}

// Length of the plain decimal number (sign, digits, point, exponent) that
// starts `text`; 0 when there is none. Hexadecimal, infinities and NaNs are
// not numbers here.
std::size_t decimal_length(const char* text) {
  const char* p = text;
  if (*p == '+' || *p == '-') ++p;
  const char* mantissa = p;
  while (is_digit(*p)) ++p;
  // Digits are needed on at least one side of the point: "5." and ".5" are numbers, "." alone is
  // not.
  bool has_digits = p > mantissa;
  if (*p == '.') {
    const char* fraction = ++p;
    while (is_digit(*p)) ++p;
    has_digits = has_digits || p > fraction;
  }
  if (!has_digits) return 0;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    // The exponent is taken only when a digit follows. "1e3B" has length 3, but "-5E" has length
    // 2, which leaves the E to be the criterion letter.
    if (is_digit(*q)) {
      while (is_digit(*q)) ++q;
      p = q;
    }
  }
  return static_cast<std::size_t>(p - text);
}

// Converts a copy of just the measured characters, because strtod on the full text could read
// further, for instance into a hexadecimal number.
double decimal_value(const char* text, std::size_t length) {
  return std::strtod(std::string(text, length).c_str(), nullptr);
}

// A negative number takes no qualifier. The signs % and : go with any count criterion, the size
// letters only with the two byte criteria.
bool qualifier_allowed(char qualifier, double value, const FloorLetter& criterion) {
  if (value < 0) return false;
  if (qualifier == '%' || qualifier == ':') return true;
  return criterion.takes_size && std::strchr(kSizeQualifiers, qualifier) != nullptr;
}

// Count criteria: a number, then optionally one qualifier just before the
// criterion letter.
bool read_count_floor(const char* arg, std::size_t arg_length, const FloorLetter& criterion, FloorSpec& floor) {
  std::size_t number_length = decimal_length(arg);
  if (number_length == 0) return false;
  floor.value = decimal_value(arg, number_length);
  floor.qualifier = 0;
  // True when exactly one character stands between number and criterion letter: "5kB" has 1 + 2 ==
  // 3, so k is the qualifier, while "5B" has length 2 and none is read.
  if (number_length + 2 == arg_length) {
    char qualifier = arg[number_length];
    if (!qualifier_allowed(qualifier, floor.value, criterion)) return false;
    floor.qualifier = qualifier;
  }
  return true;
}

// Date criteria: -N (N not starting with 0) is the top N items; anything
// else is a FROM-style date, relative to the start of the run.
bool read_date_floor(const char* arg, FloorSpec& floor) {
  floor.qualifier = 0;
  if (arg[0] == '-' && arg[1] >= '1' && arg[1] <= '9') {
    // The minus sign is kept, so "-5D" stores -5.
    floor.value = decimal_value(arg, decimal_length(arg));
    return true;
  }
  DateCode code = 0;
  // A nonzero result means the text could not be read as a date, and the caller then rejects the
  // whole argument.
  if (parse_date_bound(g_run.now, arg, code, true, false) != 0) return false;
  floor.value = code;
  return true;
}

// ---- numbers ----

// Reads the digits at *p, saturating at the largest value.
template <typename T>
T read_digits(const char*& p, T largest) {
  T value = 0;
  for (; is_digit(*p); ++p) {
    T digit = static_cast<T>(*p - '0');
    // The test comes before the multiplication, so nothing overflows. With UINT32_MAX, 429496729
    // followed by 5 gives exactly 4294967295; followed by 6 it exceeds the bound 428496728 +
    // 1000000 and saturates.
    value = (value > (largest - digit) / 10) ? largest : static_cast<T>(value * 10 + digit);
  }
  return value;
}

// ---- letter sets ----

std::string upper_case(const char* text) {
  std::string out(text);
  for (char& c : out) c = to_upper(c);
  return out;
}

// Works out the new set from the current one, where null counts as empty. With "ABC" stored, "-B"
// gives "AC", "+AD" gives "ABCD" and "xy" replaces it with "XY". The words are tested first, so
// "ALL" is not taken as the letters A and L.
std::string changed_letter_set(const char* current, const char* argument) {
  if (same_word(argument, "ON") || same_word(argument, "TRUE") || same_word(argument, "ALL")) return kAllLetters;
  if (same_word(argument, "OFF") || same_word(argument, "FALSE") || same_word(argument, "NONE")) return "";
  std::string change = upper_case(argument);
  std::string set = current != nullptr ? current : "";
  if (change[0] == '-') {
    for (std::size_t i = 1; i < change.size(); ++i) std::erase(set, change[i]);
    return set;
  }
  if (change[0] == '+') {
    for (std::size_t i = 1; i < change.size(); ++i) {
      if (set.find(change[i]) == std::string::npos) set.push_back(change[i]);
    }
    return set;
  }
  // Without a sign the argument becomes the set as typed, in upper case; an empty argument arrives
  // here too and empties the set.
  return change;
}

// ---- report order ----

const char* report_order_name(int arg_count) {
  return arg_count == kFromDefaults ? "REPORTORDER in quorixhead" : "REPORTORDER";
}

}  // namespace

VALUE_HANDLER(handle_onoff) {
  (void)s;
  store_word(table_of(kOnOffWords), target, keyword, arg1, arg2, arg_count);
}

VALUE_HANDLER(handle_all_reports) {
  (void)s;
  int code = chosen_word(table_of(kOnOffWords), keyword, arg1, arg2, arg_count);
  if (code < 0) return;
  auto* report_on = static_cast<OnOff*>(target);
  for (int id = 0; id < kReportCount; ++id) {
    // The general summary is left out, so switching the whole group leaves its own setting alone.
    if (id != kGeneralSummary) report_on[id] = static_cast<OnOff>(code);
  }
}

VALUE_HANDLER(handle_allback) {
  (void)s;
  store_word_in_all(table_of(kOnOffWords), static_cast<OnOff*>(target), kTimeReportCount, keyword, arg1, arg2,
                    arg_count);
}

VALUE_HANDLER(handle_gotos) {
  (void)s;
  store_word(table_of(kGotosWords), target, keyword, arg1, arg2, arg_count);
}

VALUE_HANDLER(handle_case) {
  (void)s;
  store_word(table_of(kCaseWords), target, keyword, arg1, arg2, arg_count);
}

VALUE_HANDLER(handle_weekbeginson) {
  (void)s;
  store_word(table_of(kWeekdayWords), target, keyword, arg1, arg2, arg_count);
}

VALUE_HANDLER(handle_output) {
  (void)s;
  store_word(table_of(kOutputWords), target, keyword, arg1, arg2, arg_count);
}

VALUE_HANDLER(handle_dns) {
  (void)s;
  store_word(table_of(kDnsWords), target, keyword, arg1, arg2, arg_count);
}

VALUE_HANDLER(handle_sortby) {
  (void)s;
  store_word(table_of(kSortWords), target, keyword, arg1, arg2, arg_count);
}

VALUE_HANDLER(handle_chart) {
  (void)s;
  store_word(table_of(kChartWords), target, keyword, arg1, arg2, arg_count);
}

VALUE_HANDLER(handle_allchart) {
  (void)s;
  store_word_in_all(table_of(kAllChartWords), static_cast<uint8_t*>(target), kGenericReportCount, keyword, arg1,
                    arg2, arg_count);
}

VALUE_HANDLER(handle_language) {
  (void)s;
  if (!one_argument(keyword, arg1, arg2, arg_count, false)) return;
  auto* rep = static_cast<ReportSettings*>(target);
  int code = language_code_of(arg1);
  // Both fields change only for a known language; an untranslated or unknown name leaves language
  // and langfile as they were.
  if (code >= 0) {
    rep->language = static_cast<uint8_t>(code);
    set_owned_string(&rep->langfile, nullptr);
  } else if (language_is_untranslated(arg1)) {
    bad_arg(keyword, kStyleNoHelp, arg1, has_second_argument(arg_count) ? arg2 : nullptr, arg_count);
    // Continues the message just given by bad_arg, so the two calls must stay together and in this
    // order.
    warning('C', kStyleContinuation, "  (language not yet translated for version 5)");
  } else {
    reject(keyword, arg1, arg2, arg_count);
  }
}

VALUE_HANDLER(handle_string) {
  (void)s;
  if (!one_argument(keyword, arg1, arg2, arg_count, false)) return;
  // An empty argument is accepted and passed on as an empty string.
  set_owned_string(static_cast<char**>(target), arg1);
}

VALUE_HANDLER(handle_char) {
  (void)s;
  if (!one_argument(keyword, arg1, arg2, arg_count, false)) return;
  auto* field = static_cast<uint8_t*>(target);
  // Must precede the leftover check, or "none" would be stored as the character n with a complaint
  // about the rest.
  if (arg1[0] == '\0' || same_word(arg1, "none")) {
    *field = 0;
    return;
  }
  if (arg1[1] != '\0') leftover_in_argument(keyword, arg1, arg_count);
  *field = static_cast<uint8_t>(arg1[0]);
}

VALUE_HANDLER(handle_barstyle) {
  (void)s;
  if (!one_argument(keyword, arg1, arg2, arg_count, true)) return;
  if (arg1[1] != '\0') leftover_in_argument(keyword, arg1, arg_count);
  // Either case is accepted, but the stored style is lower case, from a to h.
  char style = to_lower(arg1[0]);
  if (style < 'a' || style > 'h') {
    reject(keyword, arg1, arg2, arg_count);
    return;
  }
  *static_cast<uint8_t*>(target) = static_cast<uint8_t>(style);
}

VALUE_HANDLER(handle_graph) {
  (void)s;
  char letter = graph_letter(keyword, arg1, arg2, arg_count);
  if (letter != 0) *static_cast<uint8_t*>(target) = static_cast<uint8_t>(letter);
}

VALUE_HANDLER(handle_allgraph) {
  (void)s;
  char letter = graph_letter(keyword, arg1, arg2, arg_count);
  if (letter == 0) return;
  auto* graph = static_cast<uint8_t*>(target);
  for (int i = 0; i < kTimeReportCount; ++i) graph[i] = static_cast<uint8_t>(letter);
}

VALUE_HANDLER(handle_unsigned) {
  (void)s;
  if (!one_argument(keyword, arg1, arg2, arg_count, true)) return;
  // Refuses signs as well as words, since the first character must be a digit. "12x" passes,
  // stores 12 and has its x reported.
  if (!is_digit(arg1[0])) {
    reject(keyword, arg1, arg2, arg_count);
    return;
  }
  const char* end = arg1;
  // A number beyond 32 bits is stored as UINT32_MAX rather than wrapping round.
  uint32_t value = read_digits<uint32_t>(end, UINT32_MAX);
  if (*end != '\0') leftover_in_argument(keyword, arg1, arg_count);
  *static_cast<uint32_t*>(target) = value;
}

VALUE_HANDLER(handle_lowmem) {
  (void)s;
  if (!one_argument(keyword, arg1, arg2, arg_count, true)) return;
  // Only the first character decides the level: "12" stores 1 and reports the rest.
  if (arg1[0] < '0' || arg1[0] > '3') {
    reject(keyword, arg1, arg2, arg_count);
    return;
  }
  if (arg1[1] != '\0') leftover_in_argument(keyword, arg1, arg_count);
  *static_cast<uint8_t*>(target) = static_cast<uint8_t>(arg1[0] - '0');
}

VALUE_HANDLER(handle_timeoffset) {
  (void)s;
  if (!one_argument(keyword, arg1, arg2, arg_count, true)) return;
  const char* p = arg1;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  // Checked after the sign is skipped, so a lone "+" or "-" is rejected.
  if (!is_digit(*p)) {
    reject(keyword, arg1, arg2, arg_count);
    return;
  }
  // Anything beyond the 28-day limit is refused below, so saturating there
  // keeps the arithmetic in range.
  int32_t magnitude = read_digits<int32_t>(p, kLargestOffset + 1);
  if (*p != '\0') leftover_in_argument(keyword, arg1, arg_count);
  const std::string shown = quote_arg(arg1);
  if (magnitude > kLargestOffset) {
    warning('C', kStyleNormal, "Ignoring offset of more than 28 days in configuration command\n%s %s", keyword,
            shown.c_str());
    return;
  }
  // The two checks below only warn; the offset is already stored. 45 leaves remainder 15 and draws
  // the first warning, 1530 is a multiple of 30 but above 1500 and draws the second, and -90 draws
  // none.
  int32_t offset = negative ? -magnitude : magnitude;
  *static_cast<int32_t*>(target) = offset;
  if (offset % kOffsetGranularity != 0)
    warning('D', kStyleNormal, "Offset not a multiple of 30 in configuration command\n%s %s", keyword,
            shown.c_str());
  else if (magnitude > kLargeOffset)
    warning('D', kStyleNormal, "Offset more than 25 hours in configuration command\n%s %s", keyword,
            shown.c_str());
}

VALUE_HANDLER(handle_cols) {
  (void)s;
  // one_argument is not used here because read_columns reports a second argument itself, together
  // with any surplus columns.
  if (!argument_present(keyword, arg1, arg_count, false)) return;
  read_columns(*static_cast<ColumnList*>(target), keyword, arg1, arg2, arg_count);
}

VALUE_HANDLER(handle_timecols) {
  if (!one_argument(keyword, arg1, arg2, arg_count, false)) return;
  auto* cols = static_cast<ColumnList*>(target);
  // The argument has been checked and a second one reported above, so each call passes null and
  // kInternalCall to skip those checks.
  for (int i = 0; i < kTimeReportCount; ++i) handle_cols(s, &cols[i], keyword, arg1, nullptr, kInternalCall);
}

VALUE_HANDLER(handle_floor) {
  (void)s;
  if (!one_argument(keyword, arg1, arg2, arg_count, true)) return;
  std::size_t length = std::strlen(arg1);
  // Reading the last character depends on the argument being non-empty, which one_argument was
  // asked to ensure.
  const FloorLetter* criterion = floor_letter(arg1[length - 1]);
  FloorSpec floor;
  // The null test must come first, since both branches use the criterion. The floor is filled in
  // locally, so a failed parse cannot leave the target half changed.
  bool read = criterion != nullptr &&
              (criterion->is_date ? read_date_floor(arg1, floor) : read_count_floor(arg1, length, *criterion, floor));
  // A number too large for a double is no floor any report could use.
  if (!read || !std::isfinite(floor.value)) {
    reject(keyword, arg1, arg2, arg_count);
    return;
  }
  floor.criterion = criterion->criterion;
  *static_cast<FloorSpec*>(target) = floor;
}

VALUE_HANDLER(handle_letterset) {
  (void)s;
  if (!one_argument(keyword, arg1, arg2, arg_count, false)) return;
  auto* field = static_cast<char**>(target);
  // The new set is built as a separate string before the field is replaced, so the old text can be
  // read while the change is worked out.
  set_owned_string(field, changed_letter_set(*field, arg1).c_str());
}

VALUE_HANDLER(handle_reportorder) {
  (void)s;
  if (!argument_present(keyword, arg1, arg_count, false)) return;
  const char* name = report_order_name(arg_count);
  // One element more than there are reports, for the end mark.
  ReportId order[kReportCount + 1];
  // Holds 0 for unseen, 1 for placed and 2 for already warned about, so a letter typed five times
  // is placed once and warned about once.
  uint8_t times_seen[kReportCount] = {};
  int placed = 0;
  const char* c = arg1;
  // Stops once each report has a place; letters or punctuation still to come are then reported as
  // too many.
  for (; *c != '\0' && placed < kReportCount; ++c) {
    // Other characters, such as commas or spaces, are skipped without a warning and can serve as
    // separators.
    if (!is_letter_or_digit(*c)) continue;
    int id = report_of_letter(*c);
    if (id < 0) {
      warning('C', kStyleNormal, "Spurious character %c in %s: ignoring it", *c, name);
    } else if (times_seen[id] == 0) {
      order[placed++] = static_cast<ReportId>(id);
    } else if (times_seen[id] == 1) {
      warning('C', kStyleNormal, "Character %c used more than once in %s: ignoring later occurrences", *c, name);
    }
    if (id >= 0 && times_seen[id] < 2) ++times_seen[id];
  }
  if (*c != '\0' || has_second_argument(arg_count))
    too_many_args(keyword, arg1, has_second_argument(arg_count) ? arg2 : nullptr, arg_count);
  // Adds the reports not named, in order of their ids, so the finished order holds each report
  // exactly once.
  for (int id = 0; id < kReportCount; ++id) {
    if (times_seen[id] != 0) continue;
    warning('C', kStyleNormal, "Character %c not used in %s: adding it at end", kReportLetters[id], name);
    order[placed++] = static_cast<ReportId>(id);
  }
  order[placed] = kReportOrderEnd;
  // Copies the full array with its end mark, so the target must have kReportCount + 1 elements.
  std::memcpy(target, order, sizeof order);
}
