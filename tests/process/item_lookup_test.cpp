/*
 * Looks names up in an item table and checks that whether an item is wanted, and whether it is a
 * page, is decided once and then kept in its entry. The helpers copy a name to the end of a pool
 * and pass the pool, table, lists and page hint to item_lookup. A canonical lookup leaves its
 * record in the entry's data, a raw one in extra. Because decisions are kept, a test that changes
 * a list must use a new name to see the change.
 */
#include "process/item_lookup.h"

#include <gtest/gtest.h>

#include <string>

#include "config/alias_commands.h"
#include "config/include_commands.h"
#include "process/alias_list.h"
#include "process/canonicalise.h"
#include "process/include_list.h"
#include "process/item_data.h"
#include "test_support.h"

namespace {

class ItemLookups : public ::testing::Test {
 protected:
  void SetUp() override {
    s = &fresh_settings();
    pool_init(names, 1);
  }
  HashEntry* lookup(const std::string& name, bool canonical, int8_t hint = kPageUnknown, uint8_t kind = kFileItem) {
    // The name is not an argument of item_lookup: it has to be the latest carve of the pool handed
    // over in the ItemLookup.
    pool_copy(names, name.c_str(), name.size());
    ItemLookup where{&names, &s->item_tables[kind], kItemCounters, include, hint, s->page_include, nullptr,
                     &params, kind};
    return item_lookup(where, canonical);
  }
  void exclude(const char* pattern) {
    std::string copy = pattern;
    include_add(&include, "FILEEXCLUDE", copy.data(), nullptr, 1, false, false, false);
  }
  static ItemData* record_of(const HashEntry* entry, bool canonical) {
    return static_cast<ItemData*>(canonical ? entry->data : entry->extra);
  }
  Settings* s = nullptr;
  MemPool names;
  IncludeEntry* include = nullptr;
  CanonParams params;
};

TEST_F(ItemLookups, ANameFoundAgainGivesItsCarveBackAndKeepsItsDecision) {
  exclude("*.gif");
  HashEntry* first = lookup("/a.html", false);
  ItemData* data = record_of(first, false);
  ASSERT_NE(data, nullptr);
  // unwanted_item is a shared marker compared by address, so a wanted name must hold some other
  // pointer.
  EXPECT_NE(data, unwanted_item);
  EXPECT_EQ(data->ispage, 1);
  // Noted after the first lookup has kept its name. The second lookup must undo its own carve and
  // come back to this point.
  char* carve_end = names.carve_end;
  // A later list would exclude it, but the decision was made the first time.
  exclude("*.html");
  HashEntry* again = lookup("/a.html", false);
  EXPECT_EQ(again, first);
  EXPECT_EQ(record_of(again, false), data);
  EXPECT_EQ(names.carve_end, carve_end);
  EXPECT_EQ(record_of(lookup("/b.gif", false), false), unwanted_item);
}

TEST_F(ItemLookups, CanonicalNamesTestPagesUnlessTheCallerKnows) {
  exclude("*.gif");
  struct Case {
    const char* name;
    int8_t hint;
    bool unwanted;
    uint8_t ispage;
  };
  // Both .gif names match the exclude, but a known hint skips that test, so /y.gif is kept. /plain
  // is a page because its hint says so.
  const Case cases[] = {
      {"/x.gif", kPageUnknown, true, 0},
      {"/y.gif", kNotPage, false, 0},  // the caller has applied the include test
      {"/z.htm", kPageUnknown, false, 1},
      {"/dir/", kPageUnknown, false, 1},
      {"/plain", kIsPage, false, 1},
  };
  for (const Case& c : cases) {
    ItemData* data = record_of(lookup(c.name, true, c.hint), true);
    ASSERT_EQ(data == unwanted_item, c.unwanted) << c.name;
    if (!c.unwanted) {
      EXPECT_EQ(data->ispage, c.ispage) << c.name;
    }
  }
}

TEST_F(ItemLookups, RawAndCanonicalNamesShareOneTable) {
  HashEntry* canonical = lookup("/c.html", true);
  HashEntry* raw = lookup("/c.html", false);
  // Canonicalising leaves /c.html as it is, so the raw lookup lands on the same entry and points
  // extra at the record data already holds.
  EXPECT_EQ(raw, canonical);
  EXPECT_EQ(raw->extra, raw->data);
  EXPECT_EQ(s->item_tables[kFileItem]->count, 1u);
}

TEST_F(ItemLookups, TablesGrowPastTheirBucketCount) {
  for (int i = 0; i < 100; ++i) lookup("/n" + std::to_string(i), true);
  EXPECT_GE(s->item_tables[kFileItem]->size, 64u);
  // The second round must find the entries made before the table grew; a lost one would be added
  // again and push the count past 100.
  for (int i = 0; i < 100; ++i) {
    HashEntry* entry = lookup("/n" + std::to_string(i), true);
    EXPECT_EQ(std::string(entry->name), "/n" + std::to_string(i));
  }
  EXPECT_EQ(s->item_tables[kFileItem]->count, 100u);
}

}  // namespace

namespace {

// Names that canonicalisation changes or rejects: the referrer rules lower
// the host and refuse a name without a scheme.
class RawReferrers : public ItemLookups {
 protected:
  HashEntry* raw(const std::string& name, const AliasEntry* aliases = nullptr) {
    pool_copy(names, name.c_str(), name.size());
    ItemLookup where{&names, &s->item_tables[kReferrerItem], kItemCounters, include, kPageUnknown, nullptr, aliases,
                     &params, kReferrerItem};
    return item_lookup(where, false);
  }
};

TEST_F(RawReferrers, CanonicalisationAndAliasingRunOncePerDistinctName) {
  HashEntry* first = raw("HTTP://WWW.X.COM/a");
  auto* data = static_cast<ItemData*>(first->extra);
  // The raw spelling and the canonical one have separate entries that share one record.
  HashEntry* canonical = plain_entry(s->item_tables[kReferrerItem], "http://www.x.com/a");
  ASSERT_NE(canonical, nullptr);
  EXPECT_EQ(canonical->data, data);
  // An alias given now would send the name elsewhere, had its decision not
  // been kept in its entry.
  AliasEntry* aliases = nullptr;
  std::string from = "http://www.x.com/*", to = "http://elsewhere/";
  alias_add(&aliases, "REFALIAS", from.data(), to.data(), 2);
  HashEntry* again = raw("HTTP://WWW.X.COM/a", aliases);
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->extra, data);
  EXPECT_EQ(plain_entry(s->item_tables[kReferrerItem], "http://elsewhere/"), nullptr);
  // A canonical name met raw for the first time is decided then, with the aliases.
  HashEntry* plain = raw("http://www.x.com/a", aliases);
  // This entry was made as a canonical name, so its extra was still undecided. The raw lookup
  // fills extra from the aliased name and leaves data alone.
  EXPECT_EQ(plain, canonical);
  ASSERT_NE(plain_entry(s->item_tables[kReferrerItem], "http://elsewhere/"), nullptr);
  EXPECT_EQ(plain->extra, plain_entry(s->item_tables[kReferrerItem], "http://elsewhere/")->data);
}

TEST_F(RawReferrers, ARejectedNameCountsUnderNoNameOnlyIfAnEmptyNameWouldCount) {
  // With no list an empty name would be let in, so the rejected name gets the blank record.
  EXPECT_EQ(raw("no-scheme")->extra, blank_item);
  std::string pattern = "";
  include_add(&include, "REFINCLUDE", pattern.data(), nullptr, 1, true, false, false);
  std::string other = "http://*";
  include_add(&include, "REFINCLUDE", other.data(), nullptr, 1, true, false, false);
  EXPECT_EQ(raw("also-no-scheme")->extra, blank_item);
  IncludeEntry* only_http = nullptr;
  include_add(&only_http, "REFINCLUDE", other.data(), nullptr, 1, true, false, false);
  // The list now begins with an include that an empty name does not match, so the rejected name is
  // unwanted.
  include = only_http;
  EXPECT_EQ(raw("still-no-scheme")->extra, unwanted_item);
}

}  // namespace
