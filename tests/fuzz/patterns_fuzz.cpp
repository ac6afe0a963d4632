// libFuzzer harness for the pattern matchers: wildcards with and without
// captures and over ranges, include lists with the page test, aliases and
// their rewriting, and regular expressions compiled and matched directly.
//
// Input: one flags byte, then the pattern, the name and the alias
// replacement, separated by newlines (a name holds no line end: it comes
// from a logfile line). Besides the sanitizers, the results are checked
// against each other and, for short names, against the matching procedure
// written out step by step; any disagreement aborts.
//
// Nothing here is fatal except running out of memory, which comes back as
// FatalExit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "config/alias_commands.h"
#include "config/include_commands.h"
#include "fuzz_support.h"
#include "process/alias_list.h"
#include "process/include_list.h"
#include "process/pattern_match.h"
#include "process/regex.h"
#include "process/wildcard.h"

namespace {

// The room the harness's matches work in.
RegexMatch& match() {
  static RegexMatch room;
  return room;
}

enum Flag : uint8_t {
  kPage = 1,
  kInclude = 2,
  kStripDot = 4,
  kStripSlash = 8,
  kCaseless = 16,
  kFoldCase = 32,
};

// Names longer than this, or patterns with more runs of stars, are not
// compared with the step-by-step procedure, which takes time growing with a
// power of the name's length.
constexpr std::size_t kReferenceNameLength = 20;
constexpr int kReferenceStarRuns = 4;
constexpr int kUnset = -7;

[[noreturn]] void disagree(const char* what, const std::string& pattern, const std::string& name) {
  std::fprintf(stderr, "patterns_fuzz: %s\n  pattern: \"%s\"\n  name: \"%s\"\n", what, pattern.c_str(),
               name.c_str());
  std::abort();
}

struct Input {
  uint8_t flags = 0;
  std::string pattern;
  std::string name;
  std::string replacement;
};

Input read_input(const uint8_t* data, std::size_t size) {
  Input in;
  if (size == 0) return in;
  in.flags = data[0];
  std::string* fields[] = {&in.pattern, &in.name, &in.replacement};
  std::size_t field = 0;
  for (std::size_t i = 1; i < size; ++i) {
    char c = static_cast<char>(data[i]);
    if (c == '\n' && field < 2) {
      ++field;
      continue;
    }
    *fields[field] += c;
  }
  // The matchers take NUL-terminated text; what follows a NUL is not seen.
  for (std::string* text : fields) text->resize(std::strlen(text->c_str()));
  return in;
}

int star_runs(const std::string& pattern) {
  int runs = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i)
    runs += pattern[i] == '*' && (i + 1 == pattern.size() || pattern[i + 1] != '*');
  return runs;
}

// ---- The wildcard procedure, step by step ----

struct Reference {
  const char* text;
  std::ptrdiff_t length;
  const char* pattern;

  bool fits(std::ptrdiff_t pattern_at, std::ptrdiff_t text_at) const {
    return pattern[pattern_at] == '?' || pattern[pattern_at] == text[text_at];
  }

  bool match(std::ptrdiff_t s, std::ptrdiff_t p, int* vector, int slots) const {
    while (pattern[p] != '*' && text[s] != '\0' && fits(p, s)) {
      ++s;
      ++p;
    }
    if (pattern[p] != '*') return text[s] == '\0' && pattern[p] == '\0';
    std::ptrdiff_t first = p;
    std::ptrdiff_t es = length;
    std::ptrdiff_t ep = p + static_cast<std::ptrdiff_t>(std::strlen(pattern + p));
    while (es >= s && pattern[ep] != '*' && fits(ep, es)) {
      --es;
      --ep;
    }
    auto record = [&](std::ptrdiff_t start, std::ptrdiff_t end) {
      if (slots <= 0) return;
      vector[0] = static_cast<int>(start);
      vector[1] = static_cast<int>(end);
    };
    if (ep == first) {
      record(s, es + 1);
      return true;
    }
    if (pattern[ep] != '*') return false;
    std::ptrdiff_t run_end = first;
    while (run_end < ep && pattern[run_end + 1] == '*') ++run_end;
    if (run_end == ep) {
      record(s, es + 1);
      return true;
    }
    if (es < s) return false;
    for (std::ptrdiff_t r = s; text[r] != '\0'; ++r) {
      if (match(r, run_end + 1, vector + 2, slots - 2)) {
        record(s, r);
        return true;
      }
    }
    return false;
  }
};

void check_wildcards(const Input& in) {
  const char* name = in.name.c_str();
  const char* pattern = in.pattern.c_str();
  int vector[kMatchVectorSize];
  std::fill(vector, vector + kMatchVectorSize, kUnset);
  bool with_vector = wildmatch(name, pattern, vector);
  if (with_vector != wildmatch(name, pattern, nullptr))
    disagree("wildmatch differs with a vector", in.pattern, in.name);
  if (with_vector != wildmatch_range(name, name + in.name.size(), pattern))
    disagree("wildmatch_range differs from wildmatch", in.pattern, in.name);
  if (with_vector != pattern_match(name, pattern, nullptr, nullptr, match()))
    disagree("pattern_match differs from wildmatch", in.pattern, in.name);

  int runs = std::min(star_runs(in.pattern), kMatchPairs);
  if (with_vector) {
    for (int k = 0; k < runs; ++k) {
      int start = vector[2 * k];
      int end = vector[2 * k + 1];
      if (start < 0 || end < start || static_cast<std::size_t>(end) > in.name.size())
        disagree("capture outside the name", in.pattern, in.name);
    }
  }

  if (in.name.size() > kReferenceNameLength || star_runs(in.pattern) > kReferenceStarRuns) return;
  int expected[kMatchVectorSize];
  std::fill(expected, expected + kMatchVectorSize, kUnset);
  Reference reference{name, static_cast<std::ptrdiff_t>(in.name.size()), pattern};
  bool matches = reference.match(0, 0, expected, kMatchVectorSize);
  if (matches != with_vector) disagree("wildmatch differs from the procedure", in.pattern, in.name);
  if (matches && !std::equal(vector, vector + 2 * runs, expected))
    disagree("captures differ from the procedure", in.pattern, in.name);
}

// ---- Include lists ----

void check_include(const Input& in) {
  bool include = (in.flags & kInclude) != 0;
  bool page = (in.flags & kPage) != 0;
  std::string argument = in.pattern;
  IncludeEntry* list = nullptr;
  include_add(&list, include ? "FILEINCLUDE" : "FILEEXCLUDE", argument.data(), nullptr, 1, include,
              (in.flags & kStripDot) != 0, (in.flags & kStripSlash) != 0);
  if (in.flags & kFoldCase) fold_list_case(list);
  bool included = is_included(in.name.c_str(), page, list, match());
  is_page(in.name.c_str(), list, kFileItem, match());

  // One plain wildcard: it decides when it matches; otherwise, being the
  // first command, it sets the opposite as the default.
  bool plain = list != nullptr && list->next == nullptr && list->regex == nullptr &&
               std::strcmp(list->pattern, "pages") != 0;
  if (plain && included != (wildmatch(in.name.c_str(), list->pattern, nullptr) == include))
    disagree("one include pattern decided wrongly", in.pattern, in.name);
  release_include_list(list);
}

// ---- Aliases ----

// The rewrite a validated replacement asks for: its text with "$$" as "$",
// and for "$n" or "*" what capture n (or 1) took, as the vector holds it.
std::string expected_rewrite(const std::string& name, const std::string& to, const int* vector, bool is_regex) {
  std::string out;
  for (std::size_t i = 0; i < to.size(); ++i) {
    int n = 0;
    if (to[i] == '$' && i + 1 < to.size() && to[i + 1] == '$') {
      out += '$';
      ++i;
      continue;
    }
    if (to[i] == '$') {
      n = to[++i] - '0';
    } else if (to[i] == '*') {
      n = 1;
    } else {
      out += to[i];
      continue;
    }
    int slot = is_regex ? 2 * n : 2 * (n - 1);
    int start = vector[slot];
    int end = vector[slot + 1];
    if (start >= 0 && end >= start)
      out.append(name, static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
  }
  return out;
}

void check_alias(const Input& in) {
  std::string from = in.pattern;
  std::string to = in.replacement;
  AliasEntry* list = nullptr;
  alias_add(&list, "FILEALIAS", from.data(), to.data(), 2);
  if (list == nullptr) return;
  if (in.flags & kFoldCase) fold_alias_case(list, true);

  std::vector<char> buffer(kAliasLengthLimit + 2, '\0');
  std::size_t kept = std::min(in.name.size(), buffer.size() - 1);
  std::memcpy(buffer.data(), in.name.data(), kept);
  std::string name(buffer.data());
  bool applied = alias_apply(buffer.data(), list, match());

  int vector[kMatchVectorSize];
  std::fill(vector, vector + kMatchVectorSize, -1);
  bool matched = pattern_match(name.c_str(), list->from, list->regex, vector, match());
  std::string expected = expected_rewrite(name, in.replacement, vector, list->is_regex != 0);
  bool fits = name.size() + expected.size() <= kAliasLengthLimit;
  if (applied != (matched && fits))
    disagree("alias applied when it should not, or not when it should", in.pattern, name);
  // Folding lower-cases the template's text as well.
  bool folded = (in.flags & kFoldCase) != 0;
  if (applied && !folded && expected != buffer.data()) disagree("alias rewrote wrongly", in.pattern, name);
  if (!applied && name != buffer.data()) disagree("alias changed a name it did not rewrite", in.pattern, name);
  release_alias_list(list);
}

// ---- Regular expressions ----

void check_regex(const Input& in) {
  char error[256];
  CompiledRegex* regex = regex_compile(in.pattern.c_str(), (in.flags & kCaseless) != 0, error, sizeof error);
  if (regex == nullptr) {
    if (std::strlen(error) >= sizeof error) disagree("error text not ended", in.pattern, in.name);
    return;
  }
  if (regex_capture_count(regex) < 0) disagree("negative capture count", in.pattern, in.name);
  int vector[kMatchVectorSize];
  std::fill(vector, vector + kMatchVectorSize, kUnset);
  bool found = regex_search(regex, in.name.data(), in.name.size(), vector, match());
  if (found != regex_search(regex, in.name.data(), in.name.size(), nullptr, match()))
    disagree("regex_search differs with a vector", in.pattern, in.name);
  if (found) {
    for (int k = 0; k < kMatchPairs; ++k) {
      int start = vector[2 * k];
      int end = vector[2 * k + 1];
      if (start == -1 && end == -1) continue;
      if (start < 0 || end < 0 || static_cast<std::size_t>(std::max(start, end)) > in.name.size())
        disagree("regex capture outside the name", in.pattern, in.name);
    }
  }
  if (found != pattern_match_range(in.name.data(), in.name.data() + in.name.size(), in.pattern.c_str(), regex, match()))
    disagree("pattern_match_range differs from regex_search", in.pattern, in.name);
  regex_free(regex);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzRun& run = FuzzRun::get();
  Input in = read_input(data, size);
  ends_in_exit([&] {
    check_wildcards(in);
    check_include(in);
    check_alias(in);
    check_regex(in);
  });
  run.restore();
  return 0;
}
