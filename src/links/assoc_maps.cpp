#include "links/assoc_maps.h"

AssocMap SearchAssoc;
AssocMap FailAssoc;
LinksMap SearchLinks;
LinksMap FailLinks;

namespace {

constexpr int64_t kOldestCountedAge = 7;
constexpr uint32_t kFreshWeight = 128;
// Unless the report sorts by a last-seven-days measure, every line counts
// alike (64), whatever its date.
constexpr int64_t kAgeWhateverTheDate = 1;
constexpr DateCode kMinutesPerWeek = 10080;

// Sort criteria under which recent lines weigh more.
constexpr uint8_t kLastSevenDayCriteria[] = {kSortRequests7, kSortPages7, kSortBytes7};

bool sorts_by_last_seven_days(uint8_t criterion) {
  for (uint8_t c : kLastSevenDayCriteria) {
    if (c == criterion) return true;
  }
  return false;
}

// A busy item over a long run could pass 2^32; wrapping would demote the
// most-counted target, so the count stops at the top instead.
uint32_t saturating_add(uint32_t count, uint32_t weight) {
  return count > UINT32_MAX - weight ? UINT32_MAX : count + weight;
}

}  // namespace

void assoc_clear(AssocMap& map) { map.clear(); }

void assoc_add_key(AssocMap& map, std::string_view key) {
  if (map.find(key) == map.end()) map.emplace(std::string(key), TargetCounts{});
}

TargetCounts* assoc_find(AssocMap& map, std::string_view key) {
  auto entry = map.find(key);
  return entry == map.end() ? nullptr : &entry->second;
}

void assoc_count_target(TargetCounts& counts, std::string_view target, int64_t age) {
  if (age > kOldestCountedAge) return;
  if (age < 0) age = 0;
  const uint32_t weight = kFreshWeight >> age;
  auto found = counts.find(target);
  if (found == counts.end())
    counts.emplace(std::string(target), weight);
  else
    found->second = saturating_add(found->second, weight);
}

void assoc_count(AssocMap& map, std::string_view key, std::string_view target, int64_t age) {
  if (age > kOldestCountedAge) return;
  TargetCounts* counts = assoc_find(map, key);
  if (counts != nullptr) assoc_count_target(*counts, target, age);
}

int64_t assoc_age(const Settings& s, ReportId report, DateCode week_to, DateCode line_time) {
  if (!sorts_by_last_seven_days(s.rep.sortby[generic_index(report)])) return kAgeWhateverTheDate;
  // Unsigned on purpose: a line after week_to wraps to a huge age and is
  // not counted.
  return static_cast<DateCode>(week_to - line_time) / kMinutesPerWeek;
}

void choose_targets(const AssocMap& assoc, LinksMap& links) {
  links.clear();
  for (const auto& [key, counts] : assoc) {
    const std::string* best = nullptr;
    uint32_t best_count = 0;
    // As a walk in target order keeping only strictly greater counts would:
    // among equal counts the target that sorts first.
    for (const auto& [target, count] : counts) {
      if (count > best_count || (count == best_count && best != nullptr && target < *best)) {
        best = &target;
        best_count = count;
      }
    }
    if (best_count > 0) links.emplace_hint(links.end(), key, *best);
  }
}

void prefix_targets(LinksMap& links, std::string_view prefix) {
  for (auto& entry : links) entry.second.insert(0, prefix);
}

const std::string* links_find(const LinksMap& links, std::string_view key) {
  auto found = links.find(key);
  return found == links.end() ? nullptr : &found->second;
}
