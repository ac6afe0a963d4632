// The values of the logfile line being parsed, and the pools that hold its
// strings: one reader's, never shared.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/mem_pool.h"
#include "records/settings.h"

// The strings of a line: the item kinds, then two that only help to make
// them (the query joins the file, the secondary host stands in for the host).
enum LineString : int {
  kQueryString = kItemKinds,
  kSecondaryHostString,
  kLineStrings,
};

// The status a status word gives when it means "no status": the line is
// counted as having none.
inline constexpr int32_t kNoStatusCode = 1000;

// Each string is the most recent carve of its own pool, pools[slot]. The
// pools hold nothing but the strings of the line being read: every line
// gives them back to the marks when it is done with, so memory stays flat
// over any number of lines.
struct LineFields {
  char* strings[kLineStrings] = {};
  int32_t year = 0;  // full year
  int32_t month = 0; // 0 = January
  int32_t day = 0;
  int32_t hour = 0;
  int32_t minute = 0;
  char am_pm = 0;    // 'a' or 'p'
  uint32_t unix_time = 0;
  uint32_t proc_time = 0;  // milliseconds
  int32_t status = 0;      // kNoStatusCode: a status word that means no status
  double bytes = 0;
  // What a header line (%x) made the logfile's formats.
  FormatList* header_formats = nullptr;

  MemPool pools[kLineStrings];
  PoolMark marks[kLineStrings];
  bool marked = false;

  LineFields() = default;
  LineFields(const LineFields&) = delete;
  LineFields& operator=(const LineFields&) = delete;
  ~LineFields();
};

// Where a compiled format item puts what it reads: the offset of a member
// of LineFields, the same for every reader's fields.
using FieldAt = uint16_t;
inline constexpr FieldAt kNoField = 0xFFFF;

template <typename T>
inline T& field_at(LineFields& fields, FieldAt at) {
  return *reinterpret_cast<T*>(reinterpret_cast<char*>(&fields) + at);
}

inline constexpr FieldAt string_field(int slot) {
  return static_cast<FieldAt>(offsetof(LineFields, strings) + sizeof(char*) * static_cast<std::size_t>(slot));
}
inline constexpr int string_slot(FieldAt at) {
  return static_cast<int>((at - offsetof(LineFields, strings)) / sizeof(char*));
}

// The pools as they stand before a logfile's first line: every line goes
// back to here.
void mark_line_pools(LineFields& fields);
// The line is done with: its strings go back to the marks. The query and
// the secondary host have no presence slot, so they are also forgotten: a
// format without them must find them empty, not left over from a line of
// another format.
void release_line_strings(LineFields& fields);
// Gives the string's latest carve back to its pool, and the field forgets it.
inline void give_back_string(LineFields& fields, int slot) {
  pool_undo(fields.pools[slot]);
  fields.strings[slot] = nullptr;
}
