/*
 * Checks the string rules that decide what may be used as a link, by running tables of literal
 * inputs through the functions under test and comparing yes-or-no answers. Targets are judged
 * alone first, as a path on the site or a full web address. The byte scan is then swept over
 * lengths and positions. The last two tests judge a base and a finished href together, tied by one
 * rule: a base that cannot begin a link must make the href check refuse what is built on it. No
 * state is shared, so the tests can run in any order.
 */
#include "process/link_targets.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// No row is true in both columns, and a row false in both is neither kind of target. A space is
// accepted in a path ("/my page.html") but not in a host. Browsers drop tabs when parsing an
// address, so "/\t/evil.example/" would be read as "//evil.example/", which names another host;
// that is why a leading single slash is not enough.
TEST(LinkTargets, SitePathsAndPageAddresses) {
  const struct {
    std::string target;
    bool site_path;
    bool page_address;
  } cases[] = {
      {"/", true, false},
      {"/my page.html", true, false},
      {"/a?next=http://evil.example/", true, false},
      {"//evil.example/x", false, false},
      {"@evil.example/x", false, false},
      {".evil.example/x", false, false},
      {"/\t/evil.example/", false, false},
      {"/a\\b", false, false},
      {"/a\x7f", false, false},
      {"/a\r\n", false, false},
      {"", false, false},
      {"http://example.com/p", false, true},
      {"HTTPS://Example.COM", false, true},
      {"Ftp://files.example/f", false, true},
      {"http://[::1]:8080/", false, true},
      {"http://user@evil.example/", false, false},
      {"http://site.example@evil.example/", false, false},
      {"http://evil.example\\@site.example/", false, false},
      {"http:evil.example", false, false},
      {"http:/evil.example", false, false},
      {"http:///evil.example", false, false},
      {"http://:80/", false, false},
      {"http://evil .example/", false, false},
      {"http://tab\t.example/", false, false},
      {" http://x/", false, false},
      {"httpx://x/", false, false},
      {"javascript:alert(1)", false, false},
      {"JavaScript://%0aalert(1)", false, false},
      {"mailto:a@b", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_site_path(c.target), c.site_path) << c.target;
    EXPECT_EQ(is_page_address(c.target), c.page_address) << c.target;
  }
}

// The href as written, BASEURL already in front of a landing page.
// Every byte value at every place of paths of fewer than eight bytes, of
// eight, and of more (where the last eight overlap those before): a path
// holds an unsafe byte exactly when one of its bytes is a control byte,
// DEL or a backslash, whatever its neighbours.
TEST(LinkTargets, AnUnsafeByteAnywhereIsFound) {
  // With length 9 the last eight bytes start at index 1, and with 19 at index 11, so a byte in the
  // overlap is covered by both reads.
  for (std::size_t length : {1u, 7u, 8u, 9u, 16u, 19u}) {
    for (std::size_t at = 0; at < length; ++at) {
      // The counter is an int because an eight-bit one could never reach 256 and the loop would
      // not end.
      for (int byte = 0; byte < 256; ++byte) {
        // The fillers are themselves acceptable, so the answer hangs on the one byte placed. Space
        // (0x20) sits just above the control bytes and 0x80 just above DEL.
        for (char around : {'a', ' ', '\x80', '\xff'}) {
          std::string path(length, around);
          path[at] = static_cast<char>(byte);
          // Compared as an int: as a signed char, 0x80 to 0xFF would be negative and wrongly count
          // as below 0x20.
          bool unsafe = byte < 0x20 || byte == 0x7F || byte == '\\';
          ASSERT_EQ(has_unsafe_byte(path), unsafe) << "byte " << byte << " at " << at << " of " << length;
        }
      }
    }
  }
}

TEST(LinkTargets, HrefsStayOnTheBaseOrTheWeb) {
  const struct {
    const char* href;
    const char* base;
    bool allowed;
  } cases[] = {
      {"/fares.html", "", true},
      {"page.html?t=a:b", "", true},
      {"#frag:x", "", true},
      {"http://other.example/", "", true},
      {"//evil.example/", "", false},
      {" //evil.example/", "", false},
      {":nothing", "", false},
      {"javascript:alert(1)", "", false},
      {"http://site.example/x", "http://site.example", true},
      {"HTTP://SITE.EXAMPLE/x", "http://site.example/", true},
      {"http://site.example@evil.example/x", "http://site.example", false},
      {"http://site.example.evil.example/x", "http://site.example", false},
      {"http://site.example:8080/x", "http://site.example", false},
      {"https://site.example/x", "http://site.example", false},
      {"http://site.example/\t/evil.example/", "http://site.example", false},
      {"//www.example.com/x", "//www.example.com", true},
      {"//WWW.Example.COM/x?q=a:b", "//www.example.com/", true},
      {"//www.example.com", "//www.example.com", true},
      {"//www.example.com.evil.example/x", "//www.example.com", false},
      {"//www.example.com@evil.example/x", "//www.example.com", false},
      {"//www.example.com:8080/x", "//www.example.com", false},
      {"//www.example.comhttp://evil.example/", "//www.example.com", false},
      {"//www.example.com/\\evil.example/", "//www.example.com", false},
      {"http://www.example.com/x", "//www.example.com", false},
      {"/stats/x.html", "/stats", true},
      {"/stats//evil.example/", "/stats/", true},
      {"//evil.example/", "/", false},
      {"javascript:x", "javascript:", false},
  };
  // The base is printed too, since "//evil.example/" appears under two bases.
  for (const auto& c : cases) EXPECT_EQ(href_allowed(c.href, c.base), c.allowed) << c.href << " on " << c.base;
}

// A base that no landing page can follow: every href made from it is
// refused, whatever the target.
TEST(LinkTargets, BasesThatCanBeginALink) {
  const struct {
    const char* base;
    bool can_begin;
  } cases[] = {
      {"", true},
      {"http://www.example.com", true},
      {"HTTPS://www.example.com/stats/", true},
      {"ftp://files.example", true},
      {"http://[::1]:8080", true},
      {"//www.example.com", true},
      {"//www.example.com/stats/", true},
      {"/stats", true},
      {"/", true},
      {"stats/", true},
      {"javascript:", false},
      {"JavaScript:alert(1)//", false},
      {"mailto:someone@example.com", false},
      {"data:text/html,", false},
      {"httpx://www.example.com", false},
      {"http:", false},
      {"http:/www.example.com", false},
      {"http://", false},
      {"http:///www.example.com", false},
      {"//", false},
      {"///www.example.com", false},
      {"//:80", false},
      {"http://user@www.example.com", false},
      {"//user:secret@www.example.com", false},
      {"http://www.exa mple.com", false},
      {"http://www.example.com/\\x", false},
      {"http://www.example.com\t", false},
      {"//www.example.com\x7f", false},
      {"/stats\r\n", false},
      {" /stats", false},
  };
  const char* const targets[] = {"/", "/fares.html", "/a?next=http://evil.example/", "http://www.example.com/p"};
  for (const auto& c : cases) {
    EXPECT_EQ(base_can_begin_link(c.base), c.can_begin) << c.base;
    // A usable base does not make each target acceptable: "/" followed by "/" gives "//", which
    // has no host, so only refused bases go on to the targets.
    if (c.can_begin) continue;
    for (const char* target : targets) EXPECT_FALSE(href_allowed(std::string(c.base) + target, c.base)) << c.base;
  }
}

}  // namespace
