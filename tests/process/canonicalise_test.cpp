/*
 * Checks the rules that bring names from a log into one standard form, so that different spellings
 * of the same thing are counted together. Each rule rewrites a name in place in a buffer of
 * kNameWorkSize bytes and reports whether the name is accepted; run_rule supplies that buffer for
 * the tests of single rules. The last tests run canonicalise_name as a whole: the rule for the
 * kind comes first, then the aliases, and the result is carved from the pool only if it differs
 * from the raw name.
 */
#include "process/canonicalise.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/alias_commands.h"
#include "process/alias_list.h"
#include "process/regex.h"
#include "test_support.h"

namespace {

// A rule run over a name in a buffer of the size the rules are given.
template <typename Rule>
std::pair<bool, std::string> run_rule(const std::string& name, Rule rule) {
  std::vector<char> buffer(kNameWorkSize, '\0');
  // At most size - 1 bytes are copied into the zeroed buffer, so the name is terminated whatever
  // its length.
  std::memcpy(buffer.data(), name.data(), std::min(name.size(), kNameWorkSize - 1));
  bool accepted = rule(buffer.data());
  return {accepted, buffer.data()};
}

struct NameCase {
  const char* raw;
  const char* suffix;
  const char* canonical;
};

TEST(CanonFile, PathsEscapesAndSuffixes) {
  // In the first row // shrinks to /, /./ goes, c/../ cancels out, %41 becomes A and #top is cut.
  // Escapes of ?, &, =, % and a newline stay, as decoding them would change the meaning. The
  // suffix comes off only after a slash, so /xindex.html keeps it. Colons turn into slashes only
  // when the name begins with one. Dots are resolved after decoding, so %2E%2E acts as .. too.
  const NameCase cases[] = {
      {"/a//b/./c/../d%41.html#top", "", "/a/b/dA.html"},
      {"/x/index.html", "index.html", "/x/"},
      {"/index.html", "index.html", "/"},
      {"/docs/index.html?x", "index.html", "/docs/?x"},
      {"index.html", "index.html", "index.html"},
      {"/xindex.html", "index.html", "/xindex.html"},
      {"/x/index.html", "", "/x/index.html"},
      // The suffix only comes off the path, never the query.
      {"/a?index.html", "index.html", "/a?index.html"},
      {"/a%3Fb%26c%3Dd%25e%7Ef%0Ag", "", "/a%3Fb%26c%3Dd%25e~f%0Ag"},
      // A decoded '%' is not decoded again, and bad escapes stay as written.
      {"/%2541/%4/%zz/%", "", "/%2541/%4/%zz/%"},
      {"/%25%34%31", "", "/%2541"},
      {":dir:sub\\file", "", "/dir/sub/file"},
      {"\\a\\b", "", "/a/b"},
      {"/a:b", "", "/a:b"},
      {"/../b", "", "/b"},
      {"/a/../b", "", "/b"},
      {"a/../b", "", "/b"},
      {"/a/b/../c", "", "/a/c"},
      {"x/a/../b", "", "x/b"},
      {"/a/b/c/../../d", "", "/a/d"},
      {"/a/..", "", "/a/.."},
      {"///a////b", "", "/a/b"},
      {"//other.host/x", "", "/other.host/x"},
      {"http://host//a", "", "http://host/a"},
      {"http:///a", "", "http://a"},
      // The query string is left as it is.
      {"/a/./b?c//d/../e", "", "/a/b?c//d/../e"},
      {"/a/%2E%2E/b", "", "/b"},
      {"", "", ""},
  };
  for (const NameCase& c : cases) {
    auto [accepted, name] = run_rule(c.raw, [&](char* n) { return canon_file(n, c.suffix, std::strlen(c.suffix)); });
    EXPECT_TRUE(accepted) << c.raw;
    EXPECT_EQ(name, c.canonical) << c.raw;
  }
}

// Words are looked at a word of eight bytes at a time: each byte a rule
// acts on is found wherever it stands, in the first word, across the
// words, in the overlapping last one, and in words shorter than eight;
// the bytes just past the length are not looked at.
TEST(CanonFileKeeps, EveryRuleByteAtEveryPlace) {
  for (std::size_t length = 1; length <= 20; ++length) {
    std::string words(length, 'w');
    // Beyond the length, a byte a rule would act on.
    std::string padded = words + "/#%";
    EXPECT_TRUE(canon_file_keeps(padded.data(), length)) << length;
    for (char rule_byte : {'\0', '#', '%', '\\', '/'}) {
      for (std::size_t at = 0; at < length; ++at) {
        std::string text = padded;
        text[at] = rule_byte;
        EXPECT_FALSE(canon_file_keeps(text.data(), length)) << length << " " << int(rule_byte) << " at " << at;
      }
    }
    // Every other byte is kept, a ':' only after the first byte.
    std::string others;
    // Starts at 1 because strchr also finds the terminating NUL, which is a rule byte and was
    // tried above.
    for (int c = 1; c < 256; ++c) {
      if (std::strchr("#%\\/", c) == nullptr) others += static_cast<char>(c);
    }
    for (std::size_t from = 0; from + length <= others.size(); from += length) {
      std::string text = others.substr(from, length);
      // The colon is at index 54 of the kept bytes. Pieces of length 3 have one starting there,
      // which must be refused; with length 4 it falls inside a piece and is kept.
      EXPECT_EQ(canon_file_keeps(text.data(), length), text[0] != ':') << length << " from " << from;
    }
  }
  EXPECT_TRUE(canon_file_keeps("", 0));
}

struct ReferrerCase {
  const char* raw;
  const char* canonical;  // null: rejected
};

TEST(CanonReferrer, SchemesHostsAndPorts) {
  // In the first row scheme and host are lowered, the host's last dot goes, 0080 is read as 80 and
  // dropped as the http default, and a slash is put before the query. The default depends on the
  // scheme, so ftp keeps port 80 but loses 21. Other ports only lose leading zeros, and an empty
  // port stays as written.
  const ReferrerCase cases[] = {
      {"HTTP://WWW.Example.COM.:0080?q=A", "http://www.example.com/?q=A"},
      {"http://host:80/a", "http://host/a"},
      {"http://host:0080/a", "http://host/a"},
      {"http://host:81/a", "http://host:81/a"},
      {"http://host:0081", "http://host:81/"},
      {"ftp://Host:21/f", "ftp://host/f"},
      {"ftp://host:80/f", "ftp://host:80/f"},
      {"gopher://h:70", "gopher://h/"},
      {"http://host", "http://host/"},
      {"http://host?x", "http://host/?x"},
      {"http://h/Path/Upper#frag", "http://h/Path/Upper"},
      {"http:\\\\host\\a", "http://host/a"},
      {"http://h/%7Euser/%3F", "http://h/~user/%3F"},
      {"MailTo:Someone@Example.com", "mailto:Someone@Example.com"},
      {"news:comp.lang\\x", "news:comp.lang/x"},
      // Schemes not in the table keep everything but their case.
      {"HTTPS://Host:443/a", "https://Host:443/a"},
      {"javascript:alert(1)", "javascript:alert(1)"},
      {"file:///etc/passwd", nullptr},
      {"FILE://x", nullptr},
      {"no colon here", nullptr},
      {"", nullptr},
      {"http:/one-slash", nullptr},
      {"http:host", nullptr},
      {"http://host:/a", "http://host:/a"},
  };
  for (const ReferrerCase& c : cases) {
    auto [accepted, name] = run_rule(c.raw, canon_referrer);
    EXPECT_EQ(accepted, c.canonical != nullptr) << c.raw;
    // For a rejected name only the refusal is checked; what the rule left in the buffer does not
    // matter.
    if (accepted && c.canonical != nullptr) {
      EXPECT_EQ(name, c.canonical) << c.raw;
    }
  }
}

TEST(CanonReferrer, NoSlashIsAddedToANameThatFillsTheBuffer) {
  std::string longest = "http://" + std::string(kNameWorkSize - 1 - 7, 'h');
  auto [accepted, name] = run_rule(longest, canon_referrer);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(name, longest);
  std::string one_short = "http://" + std::string(kNameWorkSize - 2 - 7, 'h');
  auto [ok, slashed] = run_rule(one_short, canon_referrer);
  EXPECT_TRUE(ok);
  EXPECT_EQ(slashed, one_short + "/");
}

struct OtherKindCase {
  uint8_t kind;
  uint8_t usercase;
  const char* raw;
  const char* canonical;  // null: rejected
};

TEST(CanonOtherKinds, VirtualHostsUsersBrowsersHosts) {
  // A host loses one final dot, not all of them, so two dots leave one. A browser is cut at " via
  // " and loses trailing spaces, and is rejected if fewer than two characters remain: "X  " leaves
  // one and " via a" none, while ab passes.
  const OtherKindCase cases[] = {
      {kVirtualHost, 1, "WWW.Site.ORG", "www.site.org"},
      {kUserItem, 1, "DOMAIN\\Fred", "domain/fred"},
      {kUserItem, 0, "DOMAIN\\Fred", "DOMAIN/Fred"},
      {kHostItem, 1, "Host.Example.COM..", "host.example.com."},
      {kHostItem, 1, "host.", "host"},
      {kHostItem, 1, "", ""},
      {kBrowserItem, 1, "Mozilla/4.0 (x) via proxy.example.com:3128", "Mozilla/4.0 (x)"},
      {kBrowserItem, 1, "Lynx/2.8   ", "Lynx/2.8"},
      {kBrowserItem, 1, "X", nullptr},
      {kBrowserItem, 1, "X  ", nullptr},
      {kBrowserItem, 1, " via a", nullptr},
      {kBrowserItem, 1, "ab", "ab"},
  };
  for (const OtherKindCase& c : cases) {
    auto rule = [&](char* n) {
      switch (c.kind) {
        case kVirtualHost: return canon_vhost(n);
        case kUserItem: return canon_user(n, c.usercase);
        case kHostItem: return canon_host(n);
        default: return canon_browser(n);
      }
    };
    auto [accepted, name] = run_rule(c.raw, rule);
    EXPECT_EQ(accepted, c.canonical != nullptr) << c.raw;
    if (accepted && c.canonical != nullptr) {
      EXPECT_EQ(name, c.canonical) << c.raw;
    }
  }
}

class CanonicaliseName : public ::testing::Test {
 protected:
  void SetUp() override {
    fresh_settings();
    pool_init(pool_, 8);
  }
  MemPool pool_;
  // The 10 is the length of index.html and must change with it.
  CanonParams params_{"index.html", 10, 1, 0, false};
  std::vector<char> work_ = std::vector<char>(kNameWorkSize);
  RegexMatch match_;
};

// The result is -1 for a rejected name, 0 for one that is already in standard form and 1 for a
// changed one.
struct WholeCase {
  uint8_t kind;
  const char* raw;
  int result;
  const char* name;  // the carve when result is 1
};

// For /old/x%41 the rule first gives /old/xA, then the alias gives /new/xA. A name made only of
// separators, such as +, in a search query, is rejected.
TEST_F(CanonicaliseName, RuleThenAliasThenCarveOnlyWhenChanged) {
  AliasEntry* aliases = nullptr;
  std::string from = "/old/*";
  std::string to = "/new/$1";
  alias_add(&aliases, "FILEALIAS", from.data(), to.data(), 2);

  const WholeCase cases[] = {
      {kFileItem, "/a/b.html", 0, nullptr},
      {kFileItem, "/a/index.html", 1, "/a/"},
      {kFileItem, "/old/x%41", 1, "/new/xA"},
      {kReferrerItem, "nothing", -1, nullptr},
      {kBrowserItem, "Q", -1, nullptr},
      {kHostItem, "Host", 1, "host"},
      {kSearchQueryKind, "Cheap+Flights", 1, "cheap flights"},
      {kInternalSearchQueryKind, "a", 0, nullptr},
      {kSearchQueryKind, "+,", -1, nullptr},
      // Codes without rules still go through the aliases.
      {99, "/old/y", 1, "/new/y"},
      {99, "Mixed Case", 0, nullptr},
  };
  for (const WholeCase& c : cases) {
    // An unmoved end of the last carve shows that no pool memory was spent on a rejected or
    // unchanged name.
    char* before = pool_.carve_end;
    int result = static_cast<int>(canonicalise_name(c.raw, pool_, aliases, params_, c.kind, work_.data(), match_));
    EXPECT_EQ(result, c.result) << c.raw;
    if (result == 1) {
      EXPECT_STREQ(pool_.carve_start, c.name) << c.raw;
    } else {
      EXPECT_EQ(pool_.carve_end, before) << c.raw << ": carved although unchanged";
    }
  }
}

// No rule alters a row of a's, so the cut alone must count as a change; reporting it as unchanged
// would leave the caller with the overlong raw name.
TEST_F(CanonicaliseName, OverlongNamesAreCutToTheBuffer) {
  std::string raw(kNameWorkSize + 10, 'a');
  EXPECT_EQ(canonicalise_name(raw.c_str(), pool_, nullptr, params_, kFileItem, work_.data(), match_),
            NameChange::kChanged);
  EXPECT_EQ(std::strlen(pool_.carve_start), kNameWorkSize - 1);
}

}  // namespace
