#include "config/command_line.h"

#include <cctype>
#include <cstring>
#include <string>

#include "base/diagnostics.h"
#include "base/exit_path.h"
#include "base/mem_pool.h"
#include "config/arg_messages.h"
#include "config/command_table.h"
#include "config/config_line.h"
#include "config/config_reader.h"
#include "config/format_handlers.h"
#include "config/list_handlers.h"
#include "config/usage.h"
#include "config/value_handlers.h"
#include "platform/platform.h"
#include "records/run_values.h"

namespace {

constexpr std::size_t kLongestArgument = 255;
constexpr int kShownPrefix = 70;

bool is_help_word(const char* arg) {
  static const char* const kWords[] = {"-help", "-version", "--help", "--version"};
  for (const char* word : kWords) {
    if (std::strcmp(arg, word) == 0) return true;
  }
  return false;
}

bool is_option(const char* arg) { return arg[0] == '+' || arg[0] == '-'; }

// A modifiable copy of an argument: handlers may split their argument in place.
struct ArgCopy {
  explicit ArgCopy(const char* text) : text_(text) {}
  // The pointer lies inside this object, so the ArgCopy must outlive the handler call.
  char* get() { return text_.data(); }

 private:
  std::string text_;
};

void warn_too_long(const char* arg) {
  warning('C', kStyleNormal, "Command line argument %s too long: ignoring end of it", arg);
}

void warn_no_argument(const char* arg) {
  warning('C', kStyleNormal,
          "No argument specified after %s command line option (or space wrongly left before argument)", arg);
}

// Options that take nothing after the letter warn about any text there but
// still take effect.
void check_no_text(const char* arg) {
  // Reads the third character, so callers must already know that arg[1] is not the terminator.
  if (arg[2] != '\0') warn_too_long(arg);
}

void apply_logfile(Settings& s, const char* keyword, const char* name) {
  ArgCopy copy(name);
  handle_logfile(s, nullptr, keyword, copy.get(), nullptr, kFromCommandLine);
}

// +G/-G: the last one on the line decides whether the default file is read.
bool default_file_wanted(int argc, char** argv) {
  // Searching from the end makes the first match the last one given: "+G -G" yields false.
  // apply_option later skips G, because by then the default file has been dealt with.
  for (int i = argc - 1; i >= 1; --i) {
    const char* arg = argv[i];
    if (is_option(arg) && arg[1] == 'G') {
      check_no_text(arg);
      return arg[0] == '+';
    }
  }
  return true;
}

// FROM and TO: "+F" with a date sets it, "-F" clears it.
void apply_date_bound(Settings& s, const char* arg, char** field) {
  if (arg[0] == '-') {
    check_no_text(arg);
    set_owned_string(field, nullptr);
    return;
  }
  if (arg[2] == '\0') {
    warn_no_argument(arg);
    return;
  }
  ArgCopy copy(arg + 2);
  handle_string(s, field, arg, copy.get(), nullptr, kFromCommandLine);
}

// +V/-V and +q/-q: message classes.
void apply_letter_set(Settings& s, const char* arg, char** field) {
  if (arg[0] == '-') {
    check_no_text(arg);
    set_owned_string(field, "");
    return;
  }
  // A bare "+V" stands for "ALL", while "+VC" passes just "C".
  ArgCopy copy(arg[2] == '\0' ? "ALL" : arg + 2);
  handle_letterset(s, field, arg, copy.get(), nullptr, kFromCommandLine);
}

// Options that name a file or a command in the text after the letter.
void apply_text_option(Settings& s, const char* arg) {
  const char* text = arg + 2;
  if (*text == '\0') {
    warn_no_argument(arg);
    return;
  }
  ArgCopy copy(text);
  switch (arg[1]) {
    case 'g':
      config_file_read(copy.get(), s);
      break;
    case 'O':
      handle_outfile(s, &s.rep.outfile, arg, copy.get(), nullptr, kFromCommandLine);
      break;
    case 'U':
      handle_cachefile(s, nullptr, arg, copy.get(), nullptr, kFromCommandLine);
      break;
    case 'C': {
      char *keyword, *arg1, *arg2;
      int count = config_line_split(copy.get(), &keyword, &arg1, &arg2);
      if (count >= 0) config_dispatch(s, keyword, count >= 1 ? arg1 : nullptr, count >= 2 ? arg2 : nullptr, count);
      break;
    }
  }
}

// Reports that have no sort method or floor: a time report, the General
// Summary, the File Size and the Processing Time Report.
bool is_plain_report(ReportId id) {
  return id < kFirstGenericReport || id == kFileSizeReport || id == kProcessingTimeReport;
}

struct SortLetter {
  char letter;
  uint8_t criterion;
  char floor_letter;  // criterion letter a floor takes when the sort letter stands for it
};

// Alphabetical and random order cannot serve as a floor, so 'a' and 'x' lend the floor 'r'
// instead; each other letter lends itself.
constexpr SortLetter kSortLetters[] = {
    {'a', kSortAlphabetical, 'r'}, {'b', kSortBytes, 'b'},     {'c', kSortBytes7, 'c'},
    {'d', kSortLastDate, 'd'},     {'e', kSortFirstDate, 'e'}, {'p', kSortPages, 'p'},
    {'q', kSortPages7, 'q'},       {'r', kSortRequests, 'r'},  {'s', kSortRequests7, 's'},
    {'x', kSortRandom, 'r'},
};

const SortLetter* find_sort_letter(char c) {
  char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const SortLetter& row : kSortLetters) {
    if (row.letter == lower) return &row;
  }
  return nullptr;
}

bool is_floor_criterion(char c) {
  // strchr also matches the terminating zero, so c must not be '\0'; the caller passes the last
  // character of a non-empty string.
  return std::strchr("bcdepqrs", std::tolower(static_cast<unsigned char>(c))) != nullptr;
}

// +L[sort][floor] for a report with sorting and a floor.
void apply_report_with_sort(Settings& s, const char* arg, ReportId id) {
  int g = generic_index(id);
  // The switch is set before the text is examined, so a bad sort letter after '+' still leaves the
  // report turned on. report_on is indexed by report id, while sortby and floor use the generic
  // index.
  s.rep.report_on[id] = arg[0] == '+';
  const char* text = arg + 2;
  if (*text == '\0') return;
  if (arg[0] == '-') {
    warn_too_long(arg);
    return;
  }
  const SortLetter* sort = nullptr;
  if (std::isalpha(static_cast<unsigned char>(*text))) {
    sort = find_sort_letter(*text);
    if (sort == nullptr) {
      warning('C', kStyleNormal, "Unknown sort method in command line option %s", arg);
      return;
    }
    s.rep.sortby[g] = sort->criterion;
    ++text;
  }
  if (*text == '\0') return;
  std::string floor = text;
  // The floor's criterion is its last letter; without one the sort letter supplies it. "b10" sorts
  // by bytes and gives the floor "10b", "a10" gives "10r", "10p" stays as it is and leaves the
  // sort alone, and a bare "10" is refused.
  if (!is_floor_criterion(floor.back())) {
    if (sort == nullptr) {
      warning('C', kStyleNormal, "No sort method or floor given in command line option %s", arg);
      return;
    }
    floor += sort->floor_letter;
  }
  ArgCopy copy(floor.c_str());
  handle_floor(s, &s.rep.floor[g], arg, copy.get(), nullptr, kFromCommandLine);
}

void apply_report_option(Settings& s, const char* arg, ReportId id) {
  if (is_plain_report(id)) {
    s.rep.report_on[id] = arg[0] == '+';
    check_no_text(arg);
    return;
  }
  apply_report_with_sort(s, arg, id);
}

// Matched whole before the letter switch, or "+settings" would be looked up as the report letter
// 's'.
bool is_settings_option(const char* arg) {
  static const char* const kForms[] = {"+settings", "-settings", "--settings", "+-settings"};
  for (const char* form : kForms) {
    if (std::strcmp(arg, form) == 0) return true;
  }
  return false;
}

// The long options of this program alone; the analyser knows none of them,
// so a command line shared with it never holds them.
struct LongOption {
  const char* word;
  bool RunValues::*flag;
};
constexpr LongOption kLongOptions[] = {
    {"--dry-run", &RunValues::dry_run},
    {"--summary", &RunValues::summary},
};

bool apply_long_option(const char* arg) {
  for (const LongOption& option : kLongOptions) {
    if (std::strcmp(arg, option.word) != 0) continue;
    g_run.*option.flag = true;
    return true;
  }
  return false;
}

void apply_option(Settings& s, const char* arg) {
  if (apply_long_option(arg)) return;
  // A lone '+' or '-' names standard input as a logfile. Returning here also guarantees a second
  // character for the helpers that read arg[2].
  if (arg[1] == '\0') {
    apply_logfile(s, arg, "stdin");
    return;
  }
  if (is_settings_option(arg)) {
    g_run.settings_requested = 1;
    return;
  }
  bool plus = arg[0] == '+';
  switch (arg[1]) {
    case 'G':
      return;
    case 'g':
    case 'C':
    case 'O':
    case 'U':
      apply_text_option(s, arg);
      return;
    case 'A': {
      char word[4];
      std::strcpy(word, plus ? "ON" : "OFF");
      handle_all_reports(s, s.rep.report_on, arg, word, nullptr, kFromCommandLine);
      check_no_text(arg);
      return;
    }
    case 'a':
      s.rep.output = plus ? kOutputPlain : kOutputHtml;
      check_no_text(arg);
      return;
    case 'X':
      s.rep.gotos = plus ? 1 : 0;
      check_no_text(arg);
      return;
    case 'F':
      apply_date_bound(s, arg, &s.from_text);
      return;
    case 'T':
      apply_date_bound(s, arg, &s.to_text);
      return;
    case 'V':
      apply_letter_set(s, arg, &g_diag.debug_classes);
      return;
    case 'q':
      apply_letter_set(s, arg, &g_diag.warning_classes);
      return;
  }
  int id = report_of_letter(arg[1]);
  if (id >= 0) {
    apply_report_option(s, arg, static_cast<ReportId>(id));
    return;
  }
  warning('C', kStyleNormal, "Ignoring unknown command line argument %s", arg);
}

void apply_argument(Settings& s, const char* arg) {
  if (std::strlen(arg) > kLongestArgument) {
    warning('C', kStyleNormal, "Ignoring long command line argument starting\n%.*s", kShownPrefix, arg);
    return;
  }
  // An empty argument would otherwise be taken as a logfile with no name.
  if (*arg == '\0') return;
  if (!is_option(arg)) {
    apply_logfile(s, arg, arg);
    return;
  }
  apply_option(s, arg);
}

// The two lines on standard error are what scripts compare; the usage that
// --help adds goes to standard output, apart from them.
[[noreturn]] void show_version(const char* word) {
  std::fprintf(stderr, "This is VANTREL version %s\n", platform::kVersion);
  std::fprintf(stderr, "For help see readme.txt, and also %s\n", kHomePage);
  if (std::strcmp(word, "--help") == 0) print_usage(stdout);
  flush_standard_output();
  exit_cleanup(0);
}

}  // namespace

void read_command_line(Settings& s, int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    if (is_help_word(argv[i])) show_version(argv[i]);
  }

  // Raised before each of the three stages, so each starts with the reset pending whatever the one
  // before did with the flag.
  g_run.lists_reset_pending = true;
  // The result is ignored, so a default file that does not open does not end the run here, unlike
  // the mandatory one below.
  if (std::strcmp(kDefaultConfigFile, "none") != 0 && default_file_wanted(argc, argv))
    config_file_read(kDefaultConfigFile, s);

  g_run.lists_reset_pending = true;
  for (int i = 1; i < argc; ++i) apply_argument(s, argv[i]);
  // As at the end of each configuration file, a leftover format is reported and then reset, here
  // before the mandatory file is read.
  if (current_format_unused())
    warning('D', kStyleNormal, "LOGFORMAT on command line with no subsequent logfile");
  reset_current_format(s);

  g_run.lists_reset_pending = true;
  if (std::strcmp(kMandatoryConfigFile, "none") != 0 && config_file_read(kMandatoryConfigFile, s) != 0)
    fatal_error("Cannot ignore mandatory configuration file");
}
