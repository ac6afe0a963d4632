#include "records/line_fields.h"

LineFields::~LineFields() {
  for (MemPool& pool : pools) pool_release(pool);
}

void mark_line_pools(LineFields& fields) {
  for (int i = 0; i < kLineStrings; ++i) fields.marks[i] = pool_mark(fields.pools[i]);
  fields.marked = true;
}

void release_line_strings(LineFields& fields) {
  fields.strings[kQueryString] = nullptr;
  fields.strings[kSecondaryHostString] = nullptr;
  if (!fields.marked) return;
  for (int i = 0; i < kLineStrings; ++i) pool_reset(fields.pools[i], fields.marks[i]);
}
