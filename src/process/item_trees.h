// Sub-item trees: one per hierarchical report, each level of a name a node
// whose child table holds the next level. Configuration patterns are kept
// as pattern nodes in bucket 0 of a table and grafted onto the concrete
// nodes they match; data reaches a level only through a node or a pattern.
// Derived items: names cut out of an item's name (search queries) counted
// in tables of their own.
#pragma once

#include <cstdint>

#include "base/hash_table.h"
#include "base/mem_pool.h"
#include "process/cutters.h"
#include "process/item_data.h"

struct TreeSpec {
  HashTable* table;  // pooled scheme; null until the first node
  TreeCutter cutter;
  MemPool pool;      // alignment 8: tables, nodes, node names, private copies
};

TreeSpec* tree_spec_new(TreeCutter cutter);

// How one name is added to a tree.
struct TreeAdd {
  const char* name;  // the full name the levels are cut from
  TreeCutter cutter;  // null: the level added is the last
  bool pattern_mode;
  bool copy_name;  // off: a node that ends with the name keeps the name's own text
  bool share;      // a new node takes the item's record itself instead of a copy
  MemPool* pool;
  const CodeStrings* codes;  // null: nothing is added into found nodes
  uint32_t counters;
};

// Adds the level [start, end) and, through the cutter, every level below
// it; returns the level's node, or null when accumulation found no place
// for it.
HashEntry* tree_add(const char* start, const char* end, HashTable*& table, ItemData* item, const TreeAdd& how);

// Adds a whole name through its tree's cutter.
void tree_add_name(TreeSpec& tree, const char* name, ItemData* item, bool pattern_mode, const CodeStrings* codes,
                   uint32_t counters);

// Copies every node of `source` (patterns included) with private records under `dest`.
void tree_copy(HashTable*& dest, const HashTable* source, MemPool& pool, uint32_t counters);

// Gives every concrete node, at every level, the children of each pattern
// node beside it that matches its name.
void tree_graft(HashTable* table, MemPool& pool, uint32_t counters);

// The record every configuration pattern node shares until grafting or
// data makes a private copy of it.
ItemData* pattern_item();

// Cuts the derived names of an item: the cutter contract above, with the
// descriptor's user value in place of the mode.
using DerivedCutter = void (*)(char*& start, char*& end, char* name, const void* user);

struct DerivedItems {
  HashTable* table;  // plain scheme
  DerivedCutter cutter;
  MemPool pool;      // alignment 1: the derived names
  const void* user;  // set at finalisation
  uint8_t kind;      // canonicalisation rules of the derived names
};

// The derived kinds (kDerivedKinds of the settings), in this order.
enum DerivedIndex : int {
  kDerivedSearchQueries = 0, kDerivedSearchWords, kDerivedIntSearchQueries, kDerivedIntSearchWords,
  kDerivedBrowserSummaries, kDerivedOperatingSystems,
};

DerivedItems* derived_items_new(DerivedCutter cutter, uint8_t kind);

struct CanonParams;
// Counts the entry's record under each derived name of the entry's name.
void derived_add(DerivedItems& derived, HashEntry& entry, const CanonParams& params, const CodeStrings* codes,
                 uint32_t counters);
