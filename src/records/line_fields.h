// The values of the logfile line being parsed, and the pools that hold its
// strings: one reader's, never shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// The most bytes of a line that a reading may turn into NULs to end its
// fields where they stand.
inline constexpr int kMaxLineCuts = 24;

// A string is either a view of the line buffer, ended by a NUL that the
// plan wrote over its separator once the whole line was read (the byte it
// replaced kept in `cuts`), or the most recent carve of its own pool,
// pools[slot]. The pools hold nothing but the strings of the line being
// read: every line gives them back to the marks when it is done with, so
// memory stays flat over any number of lines.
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
  // The length of each string, where it was measured as it was made: for
  // the text that measured[slot] points at, while it stays as made.
  uint32_t lengths[kLineStrings] = {};
  const char* measured[kLineStrings] = {};

  MemPool pools[kLineStrings];
  PoolMark marks[kLineStrings];
  bool marked = false;
  // Something of this line was carved from the pools (carve_line_string):
  // only then do they go back to their marks.
  bool pooled = false;

  // The separators of the line buffer that views of it end on, and the
  // bytes they held, so that the line can be shown as it was read (and,
  // while a plan reads the line, with no place, the strings it carved).
  struct Cut {
    char* at;
    char byte;
    uint8_t slot;  // the string that ends there
  };
  Cut cuts[kMaxLineCuts];
  uint8_t cut_count = 0;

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
void release_pooled_strings(LineFields& fields);
inline void release_line_strings(LineFields& fields) {
  fields.strings[kQueryString] = nullptr;
  fields.strings[kSecondaryHostString] = nullptr;
  fields.cut_count = 0;
  // A later carve may come back to the same place with another length.
  for (const char*& text : fields.measured) text = nullptr;
  if (fields.marked && fields.pooled) release_pooled_strings(fields);
}
// A copy of [text, text + length) as the string of `slot`, carved from its pool.
inline char* carve_line_string(LineFields& fields, int slot, const char* text, std::size_t length) {
  fields.pooled = true;
  char* copy = pool_copy(fields.pools[slot], text, length);
  fields.strings[slot] = copy;
  fields.lengths[slot] = static_cast<uint32_t>(length);
  fields.measured[slot] = copy;
  return copy;
}
// The length of the string of `slot`: as measured when it was made, unless
// it has been changed or replaced since.
inline std::size_t field_length(const LineFields& fields, int slot) {
  const char* text = fields.strings[slot];
  if (text == fields.measured[slot]) return fields.lengths[slot];
  return std::strlen(text);
}
// The string of `slot` is being changed where it stands: its length is no
// longer known.
inline void forget_length(LineFields& fields, int slot) { fields.measured[slot] = nullptr; }
// The string of `slot` ends at `stop` in the line buffer, where it stands:
// the byte there becomes its NUL.
inline void end_view_at(LineFields& fields, int slot, char* start, char* stop) {
  fields.cuts[fields.cut_count++] = LineFields::Cut{stop, *stop, static_cast<uint8_t>(slot)};
  *stop = '\0';
  fields.strings[slot] = start;
  fields.lengths[slot] = static_cast<uint32_t>(stop - start);
  fields.measured[slot] = start;
}
// The line buffer as it was read: the separators that views ended on are
// put back (the views then run on past their ends). Done only to show a
// line that processing found corrupt.
void restore_line_text(LineFields& fields);
// Whether `text` is the latest carve of the string's pool (and so may be
// extended or moved there), rather than a view of the line.
inline bool is_carved(const LineFields& fields, int slot, const char* text) {
  return text != nullptr && fields.pools[slot].carve_start == text;
}
// Gives the string's latest carve back to its pool, and the field forgets it.
inline void give_back_string(LineFields& fields, int slot) {
  pool_undo(fields.pools[slot]);
  fields.strings[slot] = nullptr;
}
