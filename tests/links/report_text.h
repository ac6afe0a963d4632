// Reports as the analyser writes them, and the state the scanner fills,
// shared by the scanner's and the rewrite stage's tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "process/assoc_maps.h"

// A death-test pattern that matches `text` literally, anywhere.
inline std::string literally(const std::string& text) {
  std::string pattern;
  for (char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

inline constexpr const char* kSearchHeader = "<pre><tt>reqs: search term";
inline constexpr const char* kFailHeader = "<pre><tt>reqs: file";

inline std::string search_section(const std::string& items) {
  return std::string("<h2><a NAME=\"searchq\">Search Query Report</a></h2>\n") + kSearchHeader +
         "\n----  -----------\n" + items + "</tt></pre>\n";
}

inline std::string fail_section(const std::string& items) {
  return std::string("<h2><a NAME=\"fail\">Failure Report</a></h2>\n") + kFailHeader + "\n----  ----\n" + items +
         "</tt></pre>\n";
}

// In byte order, whatever the order of adding.
inline std::vector<std::string> keys_of(const AssocMap& map) {
  std::vector<std::string> keys;
  map.for_each([&](std::string_view key, const TargetCounts&) { keys.emplace_back(key); });
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Every test starts from empty maps.
class ReportScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    assoc_clear(SearchAssoc);
    assoc_clear(FailAssoc);
    SearchLinks.clear();
    FailLinks.clear();
  }
};
