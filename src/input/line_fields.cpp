/*
 * Defines the shared line window, the current line's fields and the pools behind their strings,
 * reset together so that no field points into a released pool.
 */
#include "input/line_fields.h"

LineBuffer g_line;
LineFields g_fields;

MemPool field_pools[kItemKindCount];
MemPool args_pool;
MemPool secondary_host_pool;

void init_field_pools() {
  for (MemPool& pool : field_pools) pool_init(pool, 1);
  pool_init(args_pool, 1);
  pool_init(secondary_host_pool, 1);
}

void line_fields_reset() {
  g_line = LineBuffer{};
  g_fields = LineFields{};
  for (MemPool& pool : field_pools) pool_release(pool);
  pool_release(args_pool);
  pool_release(secondary_host_pool);
}
