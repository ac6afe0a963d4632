#include "process/alias_list.h"

#include <algorithm>
#include <cstring>

#include "process/include_list.h"
#include "process/pattern_match.h"
#include "process/regex.h"

namespace {

// Appends [text, text + length) to the result; false when the rewrite would
// pass the length limit.
bool append(char* result, std::size_t* used, std::size_t budget, const char* text, std::size_t length) {
  if (length > budget - *used) return false;
  std::memcpy(result + *used, text, length);
  *used += length;
  return true;
}

// Builds the rewrite of `name` into `result`; false when it would be too long.
bool substitute(const char* name, std::size_t name_length, const SubstSegment* segment, const int* vector,
                char* result, std::size_t* used) {
  std::size_t budget = kAliasLengthLimit - name_length;
  for (; segment != nullptr; segment = segment->next) {
    if (!append(result, used, budget, segment->text, std::strlen(segment->text))) return false;
    if (segment->capture < 0) continue;
    int start = vector[segment->capture];
    int end = vector[segment->capture + 1];
    // A group that took no part in the match inserts nothing.
    if (start < 0 || end < start || static_cast<std::size_t>(end) > name_length) continue;
    if (!append(result, used, budget, name + start, static_cast<std::size_t>(end - start))) return false;
  }
  return true;
}

}  // namespace

bool alias_apply(char* name, const AliasEntry* list, RegexMatch& match) {
  // The rewrite is built aside because its captures are read from the name.
  static char result[kAliasLengthLimit + 1];
  int vector[kMatchVectorSize];
  std::fill(vector, vector + kMatchVectorSize, -1);
  for (const AliasEntry* alias = list; alias != nullptr; alias = alias->next) {
    if (!pattern_match(name, alias->from, alias->regex, vector, match)) continue;
    std::size_t name_length = std::strlen(name);
    std::size_t used = 0;
    if (name_length > kAliasLengthLimit || !substitute(name, name_length, alias->to, vector, result, &used))
      return false;
    std::memcpy(name, result, used);
    name[used] = '\0';
    return true;
  }
  return false;
}

void fold_alias_case(AliasEntry* list, bool fold_templates) {
  for (AliasEntry* alias = list; alias != nullptr; alias = alias->next) {
    if (alias->regex != nullptr)
      refold_regex(alias->from, &alias->regex);
    else
      fold_text_before_query(alias->from);
    if (!fold_templates) continue;
    for (SubstSegment* segment = alias->to; segment != nullptr; segment = segment->next)
      fold_text_before_query(segment->text);
  }
}
