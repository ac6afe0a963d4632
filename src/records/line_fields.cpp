/*
 * Rewinds the per-string pools between lines and undoes the NULs cut into the line buffer, both
 * driven by state kept in LineFields.
 */
#include "records/line_fields.h"

LineFields::~LineFields() {
  for (MemPool& pool : pools) pool_release(pool);
}

void mark_line_pools(LineFields& fields) {
  for (int i = 0; i < kLineStrings; ++i) fields.marks[i] = pool_mark(fields.pools[i]);
  fields.marked = true;
}

void release_pooled_strings(LineFields& fields) {
  fields.pooled = false;
  for (int i = 0; i < kLineStrings; ++i) pool_reset(fields.pools[i], fields.marks[i]);
}

void restore_line_text(LineFields& fields) {
  // Newest first: if one byte was cut twice, the later cut saved a NUL, and the earlier one must
  // win.
  for (int i = fields.cut_count - 1; i >= 0; --i) {
    if (fields.cuts[i].at != nullptr) *fields.cuts[i].at = fields.cuts[i].byte;
  }
  fields.cut_count = 0;
}
