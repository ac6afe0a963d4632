/*
 * Checks how search words are cut out of a referrer, then decoded and cleaned into a term. Engines
 * builds the linked rule list, and cut() runs both the plain cutter and the remembering form over
 * it, demanding equal words and an unchanged referrer. Cleaning is tested apart from cutting:
 * term() sends words through canon_file and then clean_search_query. Both helpers return kNoTerm
 * when nothing is found.
 */
#include "process/search_query.h"

#include <gtest/gtest.h>

#include <memory>

#include <cstring>
#include <string>
#include <vector>

#include "process/canonicalise.h"

namespace {

struct Rule {
  const char* pattern;
  const char* arg;
};

// The list as the configuration builds it, in command order.
class Engines {
 public:
  explicit Engines(std::initializer_list<Rule> rules) {
    storage_.reserve(rules.size() * 2);
    entries_.resize(rules.size());
    std::size_t i = 0;
    for (const Rule& r : rules) {
      storage_.emplace_back(r.pattern);
      storage_.emplace_back(r.arg);
      ++i;
    }
    // The links are made only after entries_ has its final size, because growing the vector would
    // move the entries and leave the next pointers dangling.
    for (std::size_t k = 0; k < entries_.size(); ++k) {
      entries_[k] = PairEntry{storage_[2 * k].data(), storage_[2 * k + 1].data(),
                              k + 1 < entries_.size() ? &entries_[k + 1] : nullptr};
    }
  }
  const PairEntry* head() const { return entries_.empty() ? nullptr : &entries_[0]; }

 private:
  // The entries are built from pointers into these strings and link to each other, so a copied
  // Engines would still have links into the original.
  std::vector<std::string> storage_;
  std::vector<PairEntry> entries_;
};

// The words the cutter finds, or null; checks the referrer comes back whole.
const char* kNoTerm = "<none>";
std::string cut(const std::string& referrer, const Engines& engines) {
  // The cutter takes a writable, NUL-terminated buffer, so it works on a copy that can be compared
  // with the referrer afterwards.
  std::vector<char> buffer(referrer.begin(), referrer.end());
  buffer.push_back('\0');
  char* start = nullptr;
  char* end = nullptr;
  search_query_cutter(start, end, buffer.data(), engines.head());
  EXPECT_EQ(std::string(buffer.data()), referrer) << "referrer not restored";
  std::string words = start != nullptr ? std::string(start, end) : kNoTerm;
  auto known_rules = std::make_unique<EngineRuleCache>();
  // Returns before the second-level call below, because passing a null start there would merely
  // repeat the first search.
  if (start == nullptr) {
    char* remembered = nullptr;
    find_search_words(remembered, end, buffer.data(), engines.head(), *known_rules);
    EXPECT_EQ(remembered, nullptr);
    return kNoTerm;
  }
  // A non-null start asks for a further level below the words already found; there is none, so the
  // cutter has to set it to null.
  char* again = start;
  search_query_cutter(again, end, buffer.data(), engines.head());
  EXPECT_EQ(again, nullptr) << "a second level";
  // The line path's remembering form finds the same words, first when it
  // works the rules out and again when it reuses them.
  for (int pass = 0; pass < 2; ++pass) {
    char* remembered = nullptr;
    find_search_words(remembered, end, buffer.data(), engines.head(), *known_rules);
    EXPECT_EQ(std::string(buffer.data()), referrer) << "referrer not restored";
    EXPECT_EQ(remembered != nullptr ? std::string(remembered, end) : kNoTerm, words) << "pass " << pass;
  }
  return words;
}

// The argument name has to match whole and in case: in "?xq=a&q=b" the xq is passed over and b is
// found, while Q=a gives nothing. A value ends at a plain & but not at %26, which stays escaped at
// this stage.
TEST(SearchQueryCutter, FirstMatchingRuleAndFirstArgumentWin) {
  Engines engines{{"http://www.engine.com/*", "q"}, {"*", "query"}};
  struct Case {
    const char* referrer;
    const char* words;
  } cases[] = {
      {"http://www.engine.com/search?hl=en&q=Cheap+Flights", "Cheap+Flights"},
      {"http://other.org/s?query=x", "x"},
      {"http://www.engine.com/search?query=y", "y"},  // the second rule matches too
      {"http://www.engine.com/search?xq=a&q=b", "b"},
      {"http://www.engine.com/search?q=a&q=b", "a"},
      {"http://www.engine.com/search?Q=a", kNoTerm},
      {"http://www.engine.com/search?q=", kNoTerm},
      {"http://www.engine.com/search?q=&query=z", kNoTerm},  // an empty value ends the search
      {"http://www.engine.com/search?q", kNoTerm},
      {"http://www.engine.com/search?", kNoTerm},
      {"http://www.engine.com/search", kNoTerm},
      {"http://www.engine.com/search?q=a%26b&x=1", "a%26b"},
      {"", kNoTerm},
  };
  for (const auto& c : cases) EXPECT_EQ(cut(c.referrer, engines), c.words) << c.referrer;
}

// Empty braces give the constructor an empty list, so head() is null.
TEST(SearchQueryCutter, NoRulesNoTerms) {
  Engines none{};
  EXPECT_EQ(cut("http://a/?q=x", none), kNoTerm);
}

// The term of a line: canonicalised as a file name, then cleaned.
std::string term(const std::string& words, uint8_t floor = 0, bool multibyte = false) {
  // The buffer starts as all zeros, so the copied words are already terminated; they must be
  // shorter than kNameWorkSize.
  std::vector<char> buffer(kNameWorkSize, '\0');
  std::memcpy(buffer.data(), words.data(), words.size());
  canon_file(buffer.data(), "index.html", 10);
  if (!clean_search_query(buffer.data(), floor, multibyte)) return kNoTerm;
  return buffer.data();
}

// A hyphen survives only at the start of a word: "cheap-flights" splits in two, "cheap+-flights"
// keeps "-flights". With a floor, escapes of that value or more are decoded: %A0 is 160, so floor
// 161 leaves it escaped, while %E9 is 233 and passes floor 160. Floor 0 decodes no such
// characters. In multibyte mode capitals are kept, as in "Caf".
TEST(CleanSearchQuery, TermsOfLines) {
  struct Case {
    const char* words;
    uint8_t floor;
    bool multibyte;
    const char* term;
  } cases[] = {
      {"Cheap+Flights", 0, false, "cheap flights"},
      {"%22new+york%22", 0, false, "new york"},
      {"-cheap+flights", 0, false, "-cheap flights"},
      {"cheap-flights", 0, false, "cheap flights"},
      {"cheap+-flights", 0, false, "cheap -flights"},
      {"-+a", 0, false, "a"},
      {"--a", 0, false, "-a"},
      {"-", 0, false, kNoTerm},
      {"a+-", 0, false, "a"},
      {"www.site.com", 0, false, "www.site.com"},
      {".net+x.", 0, false, "net x"},
      {"a..b", 0, false, "a b"},
      {"+,+;(\"", 0, false, kNoTerm},
      {"", 0, false, kNoTerm},
      {"%2B", 0, false, kNoTerm},            // %2B: a plus sign, then a space
      {"a%2Bb", 0, false, "a b"},
      {"a%26b", 0, false, "a&b"},
      {"a%26b", 160, false, "a&b"},
      {"caf%E9", 0, false, "caf%e9"},
      {"caf%E9", 128, false, "caf\xe9"},
      {"caf%E9", 160, false, "caf\xe9"},
      {"caf%A0x", 161, false, "caf%a0x"},
      {"Caf%C9", 128, true, "Caf\xc9"},
      {"100%", 0, false, "100%"},
      {"%4", 0, false, "%4"},
      {"%zz", 0, false, "%zz"},
      {"a%2541", 0, false, "a%41"},
      {"  many   spaces\there  ", 0, false, "many spaces here"},
      {"Multi\nLine", 0, false, "multi line"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(term(c.words, c.floor, c.multibyte), c.term) << c.words << " floor " << int(c.floor);
}

// %41 is 65, so floor 65 decodes it and floor 0 does not, while the query characters are decoded
// at either. Decoding is a single pass, so %2541 stops at %41, and incomplete escapes stay as they
// are.
TEST(DecodeSearchEscapes, QueryCharactersAlwaysAndOthersFromTheFloor) {
  struct Case {
    const char* text;
    uint8_t floor;
    bool multibyte;
    const char* decoded;
  } cases[] = {
      {"%25%26%3d%3F", 0, false, "%&=?"},
      {"%2541", 0, false, "%41"},
      {"%41%7e", 0, false, "%41%7e"},
      {"%41", 65, false, "A"},  // decoded after the lowering
      {"ABC%e9", 128, true, "ABC\xe9"},
      {"%", 128, false, "%"},
      {"%e", 128, false, "%e"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    // Decoding shortens the text in place while the string keeps its old size, so the comparison
    // reads up to the new NUL.
    decode_search_escapes(text.data(), c.floor, c.multibyte);
    EXPECT_STREQ(text.c_str(), c.decoded) << c.text;
  }
}

}  // namespace
