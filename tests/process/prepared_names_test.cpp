#include "process/prepared_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "process/canonicalise.h"
#include "process/regex.h"
#include "process/search_query.h"
#include "records/line_fields.h"
#include "test_support.h"

namespace {

// A line's fields, its file a view of `text` as the plan leaves it (ended
// where it stands), or the latest carve of its pool as the chain leaves it.
struct Line {
  LineFields fields;
  std::string text;

  void view(const std::string& file) {
    text = file + " rest of the line";
    char* start = text.data();
    end_view_at(fields, kFileItem, start, start + file.size());
  }
  void carve(const std::string& file) { carve_line_string(fields, kFileItem, file.data(), file.size()); }
  std::string file() const { return fields.strings[kFileItem]; }
};

struct Tables {
  PreparedFiles files;
  CanonicalFiles canonical;
  SearchTerms terms;
  RegexMatch match;
  char work[kNameWorkSize];
  char direct_work[kNameWorkSize];  // the direct way's own
};

class PreparedNames : public ::testing::Test {
 protected:
  void SetUp() override {
    s_ = &fresh_settings();
    tables_ = std::make_unique<Tables>();
  }

  // The file prepared the direct way, from a carve of its own.
  std::string afresh(const std::string& file, const FileContext& context, const char* vhost, int& result) {
    auto line = std::make_unique<Line>();
    mark_line_pools(line->fields);
    line->carve(file);
    result = prepare_field(line->fields, kFileItem, context, vhost, nullptr, nullptr, tables_->match);
    return result == 0 ? line->file() : std::string();
  }
  // The same through the table, from a view of the line.
  std::string remembered(const std::string& file, const FileContext& context, const char* vhost, int& result) {
    auto line = std::make_unique<Line>();
    mark_line_pools(line->fields);
    line->view(file);
    result = prepare_file(tables_->files, line->fields, context, vhost, nullptr, tables_->match);
    // A view is never written to: a changed name is a copy.
    EXPECT_EQ(line->text.substr(0, file.size()), file);
    return result == 0 ? line->file() : std::string();
  }

  Settings* s_ = nullptr;
  std::unique_ptr<Tables> tables_;
};

FileContext folding() { return FileContext{true, nullptr, 0, -1, nullptr}; }

// Capitals before, at and after every place of names of a word and less,
// a word, and more; a '?' before them or not: the table's answer, first
// worked out and then remembered, is the direct one each time.
TEST_F(PreparedNames, AFileIsFoldedUpToItsQueryStringAsTheDirectWayFoldsIt) {
  for (std::size_t length : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 30u}) {
    for (std::size_t capital = 0; capital < length; ++capital) {
      for (std::size_t mark = 0; mark <= length; ++mark) {
        std::string file(length, 'a');
        file[capital] = 'Q';
        if (mark < length && mark != capital) file[mark] = '?';
        int direct_result = -1;
        int table_result = -1;
        std::string direct = afresh(file, folding(), nullptr, direct_result);
        for (int round = 0; round < 2; ++round) {
          ASSERT_EQ(remembered(file, folding(), nullptr, table_result), direct) << file << " round " << round;
          ASSERT_EQ(table_result, direct_result) << file;
        }
      }
    }
  }
}

// A prefix, one that puts in the line's virtual host, none, and the case
// rule: each answer is remembered for its own inputs, so the same file
// under another prefix or virtual host is worked out again.
TEST_F(PreparedNames, EachPrefixAndVirtualHostHasItsOwnAnswer) {
  std::string site = "http://site";
  std::string with_host = "http://%v/in";
  const struct {
    FileContext context;
    const char* vhost;
    const char* prepared;  // null: the line is corrupt, no virtual host for the prefix
  } cases[] = {
      {{true, nullptr, 0, -1, nullptr}, nullptr, "/dir/a.html"},
      {{false, nullptr, 0, -1, nullptr}, nullptr, "/Dir/A.html"},
      {{true, site.data(), 11, -1, nullptr}, nullptr, "http://site/dir/a.html"},
      {{true, with_host.data(), 12, 7, nullptr}, "one.example", "http://one.example/in/dir/a.html"},
      {{true, with_host.data(), 12, 7, nullptr}, "two.example", "http://two.example/in/dir/a.html"},
      {{true, with_host.data(), 12, 7, nullptr}, "", "http:///in/dir/a.html"},
      {{true, with_host.data(), 12, 7, nullptr}, nullptr, nullptr},
      {{true, nullptr, 0, -1, nullptr}, nullptr, "/dir/a.html"},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      int result = -1;
      std::string file = remembered("/Dir/A.html", c.context, c.vhost, result);
      if (c.prepared == nullptr) {
        EXPECT_EQ(result, kNoVirtualHost) << "round " << round;
      } else {
        EXPECT_EQ(result, 0) << c.prepared;
        EXPECT_EQ(file, c.prepared) << "round " << round;
      }
    }
  }
}

// A separate query field varies line by line: the table is passed by, and
// each line gets its own.
TEST_F(PreparedNames, ALineWithItsOwnQueryFieldIsPreparedForThatField) {
  for (const char* query : {"x=1", "y=2", "-", "x=1"}) {
    auto line = std::make_unique<Line>();
    mark_line_pools(line->fields);
    line->view("/a");
    ASSERT_EQ(prepare_file(tables_->files, line->fields, folding(), nullptr, query, tables_->match), 0);
    EXPECT_EQ(line->file(), std::strcmp(query, "-") == 0 ? std::string("/a") : std::string("/a?") + query);
  }
}

// A name too long for a slot's key is worked out every time, and right.
TEST_F(PreparedNames, ANameLongerThanAKeyIsWorkedOutEveryTime) {
  std::string file = "/" + std::string(PreparedFiles::kLongestKey + 10, 'A');
  std::string folded = "/" + std::string(PreparedFiles::kLongestKey + 10, 'a');
  for (int round = 0; round < 2; ++round) {
    int result = -1;
    EXPECT_EQ(remembered(file, folding(), nullptr, result), folded);
  }
  std::string words(SearchTerms::kLongestKey + 10, 'w');
  for (int round = 0; round < 2; ++round) {
    const char* term = search_term(*s_, tables_->terms, tables_->work, words.data(), words.data() + words.size());
    ASSERT_NE(term, nullptr);
    EXPECT_EQ(std::string(term), words);
  }
}

// Search words, repeated and not, with escapes, punctuation and nothing
// left: the remembered term is the one worked out afresh, and a change of
// the rules that clean it makes the table forget.
TEST_F(PreparedNames, SearchTermsAreRememberedForTheRulesThatCleanedThem) {
  const char* words[] = {"Cheap+Flights", "cheap%20flights", "+++", "-minus word", "a.b.c", "Cheap+Flights", "+++"};
  for (int floor : {0, 128}) {
    s_->searchchar_floor = static_cast<uint8_t>(floor);
    for (int round = 0; round < 2; ++round) {
      for (const char* w : words) {
        std::string text = w;
        const char* direct = search_term_afresh(*s_, tables_->direct_work, text.data(), text.data() + text.size());
        std::string expected = direct != nullptr ? direct : "(none)";
        const char* term = search_term(*s_, tables_->terms, tables_->work, text.data(), text.data() + text.size());
        EXPECT_EQ(term != nullptr ? std::string(term) : "(none)", expected) << w << " floor " << floor;
        EXPECT_EQ(text, w) << "the words are left as they are";
      }
    }
  }
}

// Every string of up to four bytes from the bytes that the file rules and
// the cleaning act on (capitals, punctuation, spaces, a tab, an escape, a
// slash, a fragment, a colon, a NUL, a byte above ASCII), under each floor,
// case rule and directory suffix: the term is the one the file rules and
// then the cleaning make, whether the words stand apart or at the start
// of the buffer the term is made in.
TEST_F(PreparedNames, ASearchTermIsWhatTheFileRulesAndTheCleaningMakeOfTheWords) {
  const char alphabet[] = {'a', 'Z', '1', '-', '.', '+', ' ', '"', '\t', '%', '2', '/', '#', ':', '?', '\0', '\xe9'};
  std::vector<std::string> all{""};
  for (std::size_t from = 0, length = 1; length <= 4; ++length) {
    std::size_t to = all.size();
    for (std::size_t i = from; i < to; ++i) {
      for (char c : alphabet) all.push_back(all[i] + c);
    }
    from = to;
  }
  std::string suffix = "a";
  auto reference = [](const std::string& words, const Settings& s, char* work) -> std::string {
    std::memcpy(work, words.data(), words.size());
    work[words.size()] = '\0';
    canon_file(work, s.dirsuffix != nullptr ? s.dirsuffix : "", s.dirsuffix_len);
    return clean_search_query(work, s.searchchar_floor, s.rep.multibyte != 0) ? work : "(none)";
  };
  for (int setting = 0; setting < 4; ++setting) {
    s_->searchchar_floor = (setting & 1) != 0 ? 128 : 0;
    s_->rep.multibyte = (setting & 2) != 0;
    s_->dirsuffix = setting == 3 ? suffix.data() : nullptr;
    s_->dirsuffix_len = setting == 3 ? 1 : 0;
    for (const std::string& words : all) {
      std::string expected = reference(words, *s_, tables_->direct_work);
      std::string text = words;
      const char* apart = search_term_afresh(*s_, tables_->work, text.data(), text.data() + text.size());
      ASSERT_EQ(apart != nullptr ? std::string(apart) : "(none)", expected) << "setting " << setting;
      ASSERT_EQ(text, words);
      std::memcpy(tables_->work, words.data(), words.size());
      const char* in_place = search_term_afresh(*s_, tables_->work, tables_->work, tables_->work + words.size());
      ASSERT_EQ(in_place != nullptr ? std::string(in_place) : "(none)", expected) << "in place, setting " << setting;
    }
  }
}

TEST_F(PreparedNames, CanonicalFilesAreRememberedForTheDirectorySuffix) {
  std::string suffix = "index.html";
  for (int with_suffix = 0; with_suffix < 2; ++with_suffix) {
    s_->dirsuffix = with_suffix != 0 ? suffix.data() : nullptr;
    s_->dirsuffix_len = with_suffix != 0 ? static_cast<uint32_t>(suffix.size()) : 0;
    for (const char* file : {"/a/index.html", "/a/./b/../c.html", "/a/index.html", "/%7Ex/"}) {
      std::string expected = canonical_file_afresh(*s_, tables_->direct_work, file, tables_->match);
      for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(canonical_file(*s_, tables_->canonical, tables_->work, file, tables_->match), expected)
            << file << " suffix " << with_suffix;
      }
    }
  }
}

}  // namespace
