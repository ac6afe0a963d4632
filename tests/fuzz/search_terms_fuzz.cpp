// libFuzzer harness for search terms: the cutter over any referrer and
// engine rules, then the term a line would count under.
//
// Input: one flags byte (1 multibyte; 2 and 4 pick the floor 0, 128, 160 or
// 200), then the referrer, then up to four rules, one a line, each an
// engine pattern and an argument name separated by a tab. Besides the
// sanitizers: the referrer comes back unchanged, the words lie inside it
// and hold no '&', and a cleaned term has single spaces between words, none
// at its ends, and none of the characters the cleaning turns into spaces;
// words the file rules keep are cleaned in one pass as they are cleaned
// after the file rules.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "process/canonicalise.h"
#include "process/search_query.h"
#include "records/settings.h"

namespace {

constexpr std::size_t kMostRules = 4;
constexpr uint8_t kFloors[] = {0, 128, 160, 200};

[[noreturn]] void broken(const char* what, const std::string& text) {
  std::fprintf(stderr, "search_terms_fuzz: %s\n  text: \"%s\"\n", what, text.c_str());
  std::abort();
}

struct Input {
  uint8_t flags = 0;
  std::string referrer;
  std::vector<std::string> patterns;
  std::vector<std::string> args;
};

Input read_input(const uint8_t* data, std::size_t size) {
  Input in;
  if (size == 0) return in;
  in.flags = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text.resize(std::strlen(text.c_str()));
  std::size_t line_end = text.find('\n');
  in.referrer = text.substr(0, line_end);
  while (line_end != std::string::npos && in.patterns.size() < kMostRules) {
    std::size_t start = line_end + 1;
    line_end = text.find('\n', start);
    std::string line = text.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
    std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    in.patterns.push_back(line.substr(0, tab));
    in.args.push_back(line.substr(tab + 1));
  }
  return in;
}

void check_term(const std::string& words, uint8_t floor, bool multibyte) {
  std::vector<char> buffer(kNameWorkSize, '\0');
  std::memcpy(buffer.data(), words.data(), std::min(words.size(), kNameWorkSize - 1));
  canon_file(buffer.data(), "index.html", 10);
  bool kept = clean_search_query(buffer.data(), floor, multibyte);
  std::string term = buffer.data();
  if (kept == term.empty()) broken("the answer does not say whether a term is left", words);
  if (!kept) return;
  if (term.front() == ' ' || term.back() == ' ') broken("a space at an end of the term", words);
  if (term.find("  ") != std::string::npos) broken("two spaces in the term", words);
  if (term.find_first_of("+\",;()\t\n\v\f\r") != std::string::npos) broken("punctuation left in the term", words);
}

// The one-pass cleaning gives what the file rules and the cleaning give.
void check_one_pass(const std::string& words, uint8_t floor, bool multibyte) {
  std::size_t length = std::min(words.size(), kNameWorkSize - 1);
  std::vector<char> reference(kNameWorkSize, '\0');
  std::memcpy(reference.data(), words.data(), length);
  std::string text(reference.data(), length);
  if (!canon_file_keeps(text.data(), length)) return;
  canon_file(reference.data(), "index.html", 10);
  if (std::memcmp(reference.data(), text.data(), length + 1) != 0) broken("the file rules changed words they keep", words);
  bool kept = clean_search_query(reference.data(), floor, multibyte);
  std::vector<char> one_pass(length + 1);
  std::size_t term_len = clean_search_words(one_pass.data(), text.data(), length, floor, multibyte);
  std::string expected = kept ? std::string(reference.data()) : std::string();
  if (std::string(one_pass.data(), term_len) != expected || one_pass[term_len] != '\0')
    broken("the one-pass cleaning differs", words);
  // Where the words stand.
  term_len = clean_search_words(text.data(), text.data(), length, floor, multibyte);
  if (std::string(text.data(), term_len) != expected) broken("the one-pass cleaning in place differs", words);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzRun& run = FuzzRun::get();
  Input in = read_input(data, size);
  std::vector<PairEntry> rules(in.patterns.size());
  for (std::size_t i = 0; i < rules.size(); ++i)
    rules[i] = PairEntry{in.patterns[i].data(), in.args[i].data(), i + 1 < rules.size() ? &rules[i + 1] : nullptr};

  std::vector<char> referrer(in.referrer.begin(), in.referrer.end());
  referrer.push_back('\0');
  char* start = nullptr;
  char* end = nullptr;
  search_query_cutter(start, end, referrer.data(), rules.empty() ? nullptr : rules.data());
  if (in.referrer != referrer.data()) broken("the referrer was not restored", in.referrer);
  if (start != nullptr) {
    char* last = referrer.data() + in.referrer.size();
    if (start < referrer.data() || end < start || end > last) broken("the words lie outside the referrer", in.referrer);
    std::string words(start, end);
    if (words.find('&') != std::string::npos) broken("the words run over an argument", in.referrer);
    check_term(words, kFloors[(in.flags >> 1) & 3], (in.flags & 1) != 0);
    check_one_pass(words, kFloors[(in.flags >> 1) & 3], (in.flags & 1) != 0);
  }
  check_term(in.referrer, kFloors[(in.flags >> 1) & 3], (in.flags & 1) != 0);
  check_one_pass(in.referrer, kFloors[(in.flags >> 1) & 3], (in.flags & 1) != 0);
  run.restore();
  return 0;
}
