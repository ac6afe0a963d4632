// The nodes of a sub-item tree as sorted paths, for comparing trees in tests:
// each node is written as the names from the top level down to it, joined
// by '|', with the names of pattern nodes (bucket 0) in braces.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "base/hash_table.h"

inline void list_tree_paths(const HashTable* table, const std::string& above, std::vector<std::string>& out) {
  if (table == nullptr) return;
  for (uint32_t bucket = 0; bucket < table->size; ++bucket) {
    for (const HashEntry* node = table->buckets[bucket]; node != nullptr; node = node->next) {
      std::string name = bucket == 0 ? "{" + std::string(node->name) + "}" : std::string(node->name);
      std::string path = above.empty() ? name : above + "|" + name;
      out.push_back(path);
      list_tree_paths(static_cast<const HashTable*>(node->extra), path, out);
    }
  }
}

inline std::vector<std::string> tree_paths(const HashTable* table) {
  std::vector<std::string> out;
  list_tree_paths(table, "", out);
  std::sort(out.begin(), out.end());
  return out;
}
