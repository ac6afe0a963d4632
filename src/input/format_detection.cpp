/*
 * Chooses a built-in logfile format from a file's first line and, for lines beginning with "#",
 * the line after it. The tests run in a fixed order; each gives a constant row, or null to pass
 * the line on, and the first row given ends the search. That row decides both the message and the
 * name returned. A null name means that no format was recognised or that the order of day and
 * month stayed open; only the latter warns. The line's text must end in NUL, as some tests read it
 * as a C string.
 */
#include "input/format_detection.h"

#include <cstring>
#include <string>

#include "base/ascii.h"
#include "base/diagnostics.h"

namespace {

// What a test on the first line decides: the built-in to use and the text
// that says so, or the warning that the format cannot be told (a null
// warning and a null built-in: nothing to say).
struct Detected {
  const char* builtin;
  const char* text;
  const char* warning;
};

constexpr Detected kWebstar{"WEBSTAR", "  Detect that it's in WebSTAR format", nullptr};
constexpr Detected kMicrosoftNa{"MICROSOFT-NA", "  Detect that it's in Microsoft format (North American dates)", nullptr};
constexpr Detected kMicrosoftInt{"MICROSOFT-INT", "  Detect that it's in Microsoft format (international dates)", nullptr};
constexpr Detected kMicrosoftAmbiguous{
    nullptr, nullptr, "Microsoft logfile with ambiguous dates: use LOGFORMAT MICROSOFT-NA or LOGFORMAT MICROSOFT-INT"};
constexpr Detected kNetscape{"NETSCAPE", "  Detect that it's in Netscape format", nullptr};
constexpr Detected kWebsiteNa{"WEBSITE-NA", "  Detect that it's in WebSite format (North American dates)", nullptr};
constexpr Detected kWebsiteInt{"WEBSITE-INT", "  Detect that it's in Website format (international dates)", nullptr};
constexpr Detected kWebsiteAmbiguous{
    nullptr, nullptr, "WebSite logfile with ambiguous dates: use LOGFORMAT WEBSITE-NA or LOGFORMAT WEBSITE-INT"};
constexpr Detected kReferrer{"REFERRER", "  Detect that it's in referrer log format", nullptr};
constexpr Detected kBrowser{"BROWSER", "  Detect that it's in browser log format", nullptr};
constexpr Detected kMsExtended{"MS-EXTENDED", "  Detect that it's in Microsoft's version of extended format", nullptr};
constexpr Detected kWebstarExtended{"WEBSTAR-EXTENDED", "  Detect that it's in extended format (WebSTAR server)",
                                    nullptr};
constexpr Detected kExtended{"EXTENDED", "  Detect that it's in W3 extended format", nullptr};
constexpr Detected kCommon{"COMMON", "  Detect that it's in common log format", nullptr};
constexpr Detected kMsCommon{"MS-COMMON", "  Detect that it's in Microsoft's broken common log format", nullptr};
constexpr Detected kCombined{"COMBINED", "  Detect that it's in NCSA combined format", nullptr};
// Not the same as a null answer: this row ends the search without a message.
constexpr Detected kUndetected{nullptr, nullptr, nullptr};


bool starts_with(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

std::size_t count_of(const FirstLine& line, std::size_t from, char c) {
  std::size_t count = 0;
  for (std::size_t i = from; i < line.length; ++i) count += line.text[i] == c;
  return count;
}

// A number of one or two digits at `p`.
int small_number(const char*& p) {
  // At most two digits are taken and `p` is left on the byte after them: "7/" gives 7 with `p` at
  // the slash. Without a digit the result is 0 and `p` stays put.
  int value = 0;
  for (int i = 0; i < 2 && is_digit(*p); ++i, ++p) value = value * 10 + (*p - '0');
  return value;
}

// Month first, day first, or no telling: a day above 12 tells.
const Detected* by_date_order(int first, int second, const Detected& month_first, const Detected& day_first,
                              const Detected& ambiguous) {
  // 3 and 25 give month first, 25 and 3 day first; 3 and 4, or two numbers above 12, stay
  // ambiguous.
  if (first <= 12 && second > 12) return &month_first;
  if (first > 12 && second <= 12) return &day_first;
  return &ambiguous;
}

// The line after this one begins with `prefix`; it is read as far as the
// buffer holds it.
bool next_line_starts_with(const FirstLine& line, const char* prefix) {
  // Skipping every CR and LF copes with CR LF pairs, and passes over blank lines too.
  const char* p = line.after;
  while (p < line.data_end && (*p == '\r' || *p == '\n')) ++p;
  std::size_t length = std::strlen(prefix);
  // The length is checked first so that memcmp stays inside the buffer; a prefix cut short by
  // data_end is no match.
  return static_cast<std::size_t>(line.data_end - p) >= length && std::memcmp(p, prefix, length) == 0;
}

// ---- The tests, in the order they are tried ----

const Detected* webstar(const FirstLine& line) { return starts_with(line.text, "!!") ? &kWebstar : nullptr; }

const Detected* microsoft(const FirstLine& line) {
  // The exact count also guarantees that both memchr calls below find a comma.
  if (count_of(line, 0, ',') != 15) return nullptr;
  const char* first_comma = static_cast<const char*>(std::memchr(line.text, ',', line.length));
  const char* second_comma = static_cast<const char*>(std::memchr(first_comma + 1, ',', line.length - 1 -
                                                                    static_cast<std::size_t>(first_comma - line.text)));
  // Past the comma and the space after it; the line goes on to 13 more commas.
  const char* p = second_comma + 2;
  int first = small_number(p);
  // Without a slash the second number is 0, which rules out the month-first answer.
  int second = *p == '/' ? small_number(++p) : 0;
  return by_date_order(first, second, kMicrosoftNa, kMicrosoftInt, kMicrosoftAmbiguous);
}

const Detected* netscape(const FirstLine& line) { return starts_with(line.text, "format=") ? &kNetscape : nullptr; }

const Detected* website(const FirstLine& line) {
  const char* t = line.text;
  // The length test comes first because t[16] is read. "03/25/00 12:34:56" fits: slash at 5, colon
  // at 14, last digit at 16.
  if (line.length < 17 || !is_digit(t[0]) || !is_digit(t[3]) || t[5] != '/' || t[14] != ':' || !is_digit(t[16]))
    return nullptr;
  if (count_of(line, 0, '\t') != 12) return nullptr;
  const char* p = t;
  int first = small_number(p);
  p = t + 3;
  int second = small_number(p);
  return by_date_order(first, second, kWebsiteNa, kWebsiteInt, kWebsiteAmbiguous);
}

// The arrow may stand anywhere in the line, so the tests after this one see only lines without it.
const Detected* referrer(const FirstLine& line) { return std::strstr(line.text, " -> ") != nullptr ? &kReferrer : nullptr; }

const Detected* browser(const FirstLine& line) {
  const char* t = line.text;
  // "[10/Oct/2000:13:55:36]" closes at 21; a zone such as " -0700" adds six bytes and moves the
  // bracket to 27.
  bool closes = (line.length > 21 && t[21] == ']') || (line.length > 27 && t[27] == ']');
  return t[0] == '[' && closes ? &kBrowser : nullptr;
}

const Detected* extended(const FirstLine& line) {
  if (line.text[0] != '#') return nullptr;
  const char* after_hash = line.text + 1;
  if (starts_with(after_hash, "Software: Microsoft Internet Information Serv") ||
      next_line_starts_with(line, "#Software: Microsoft Internet Information Serv"))
    return &kMsExtended;
  if (next_line_starts_with(line, "#Software: WebSTAR") || starts_with(after_hash, "Software: WebSTAR"))
    return &kWebstarExtended;
  return &kExtended;
}

// "host - - [10/Oct/2000:13:55:36 -0700] \"...": the date in its brackets,
// then the quoted request; the quotes after the date tell the kind.
const Detected* common(const FirstLine& line) {
  // Keeps the unsigned length - 6 below from wrapping. Six bytes is the shortest lead-in, as in "h
  // - - ".
  if (line.length <= 6) return nullptr;
  const char* bracket = static_cast<const char*>(std::memchr(line.text + 6, '[', line.length - 6));
  if (bracket == nullptr) return nullptr;
  std::size_t at = static_cast<std::size_t>(bracket - line.text);
  const char* quote = static_cast<const char*>(std::memchr(line.text, '"', line.length));
  // From the opening bracket, the closing one is 27 bytes on and the request's quote 29. `quote`
  // is the line's first, so a quote before the date rejects the line.
  if (at + 29 >= line.length || line.text[at + 27] != ']' || quote != bracket + 29) return nullptr;
  // Two quotes enclose the request alone; six are three quoted fields.
  switch (count_of(line, at + 23, '"')) {
    case 2: return &kCommon;
    case 3: return &kMsCommon;
    case 6: return &kCombined;
    default: return &kUndetected;
  }
}

using DetectionTest = const Detected* (*)(const FirstLine&);

constexpr DetectionTest kDetectionOrder[] = {webstar, microsoft, netscape, website, referrer, browser, extended, common};

}  // namespace

const char* detect_format(const FirstLine& line) {
  const Detected* found = &kUndetected;
  for (DetectionTest test : kDetectionOrder) {
    const Detected* answer = test(line);
    if (answer != nullptr) {
      found = answer;
      break;
    }
  }
  if (found->warning != nullptr) warning('F', kStyleNormal, "%s", found->warning);
  if (found->builtin != nullptr) debug_message('F', "%s", found->text);
  return found->builtin;
}

bool may_begin_with_header(const char* start, std::size_t length) {
  constexpr const char* kHeaderStarts[] = {"#", "!!", "format="};
  for (const char* prefix : kHeaderStarts) {
    std::size_t n = std::strlen(prefix);
    // Compared within `length`, so `start` needs no NUL; a lone "!" is no match.
    if (length >= n && std::memcmp(start, prefix, n) == 0) return true;
  }
  return false;
}
