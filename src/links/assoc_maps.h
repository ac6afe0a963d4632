// Where each listed report item should link to: weighted counts of the pages
// met with it in the logfiles, and the one target chosen per item at the end.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "config/report_tables.h"
#include "config/settings.h"
#include "input/date_codes.h"

// Keys and targets are byte strings; std::string orders them as unsigned
// bytes, a proper prefix first. The transparent comparator and hash let
// lookups take a string_view without building a string per line.
struct TargetHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
// A listed item can meet thousands of pages, and a line costs one lookup
// among them: hashed, with the order that breaks ties applied only when
// the targets are chosen.
using TargetCounts = std::unordered_map<std::string, uint32_t, TargetHash, std::equal_to<>>;
using AssocMap = std::map<std::string, TargetCounts, std::less<>>;
using LinksMap = std::map<std::string, std::string, std::less<>>;

// Search term -> landing page counts, and failed file -> referring page counts.
extern AssocMap SearchAssoc;
extern AssocMap FailAssoc;
// The chosen target per key.
extern LinksMap SearchLinks;
extern LinksMap FailLinks;

void assoc_clear(AssocMap& map);
// A key already present keeps its counts.
void assoc_add_key(AssocMap& map, std::string_view key);
// Adds 128 >> age to (key, target). Ages above 7 weeks count nothing, and a
// key the report did not list is never created.
void assoc_count(AssocMap& map, std::string_view key, std::string_view target, int64_t age);

// The two halves of assoc_count, for a caller that has work to do only
// once it knows the key is listed: the key's counts or null, and the count.
TargetCounts* assoc_find(AssocMap& map, std::string_view key);
void assoc_count_target(TargetCounts& counts, std::string_view target, int64_t age);

// The age a line is counted with for `report` (Search Query or Failure):
// whole weeks before `week_to` when the report sorts by a last-seven-days
// measure, otherwise 1 whatever the date.
int64_t assoc_age(const Settings& s, ReportId report, DateCode week_to, DateCode line_time);

// Fills `links` with the most-counted target of each key; among equal counts
// the target that sorts first wins. Keys never counted get no entry.
void choose_targets(const AssocMap& assoc, LinksMap& links);
// Joined as they stand: no separator is added or removed.
void prefix_targets(LinksMap& links, std::string_view prefix);
// The chosen target, or null.
const std::string* links_find(const LinksMap& links, std::string_view key);
