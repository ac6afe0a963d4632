/*
 * Holds the values of the current line and the eight pools behind its strings. The pools are
 * initialised once, marked, and then rolled back to those marks after each line, so later lines
 * reuse the same memory. A full reset releases the pools and discards the marks with them, since a
 * mark means nothing in a released pool.
 */
#include "records/line_fields.h"

LineFields g_fields;

MemPool field_pools[kItemKinds];
MemPool args_pool;
MemPool secondary_host_pool;

namespace {

constexpr int kLinePoolCount = kItemKinds + 2;
// Index i here pairs with g_line_marks[i], so marking and rolling back must use the same order.
MemPool* const kLinePools[kLinePoolCount] = {&field_pools[0], &field_pools[1], &field_pools[2], &field_pools[3],
                                             &field_pools[4], &field_pools[5], &args_pool, &secondary_host_pool};
PoolMark g_line_marks[kLinePoolCount];
bool g_line_marks_taken = false;

}  // namespace

void init_field_pools() {
  for (MemPool& pool : field_pools) pool_init(pool, 1);
  pool_init(args_pool, 1);
  pool_init(secondary_host_pool, 1);
}

void mark_line_pools() {
  for (int i = 0; i < kLinePoolCount; ++i) g_line_marks[i] = pool_mark(*kLinePools[i]);
  g_line_marks_taken = true;
}

void release_line_strings() {
  g_fields.query = nullptr;
  g_fields.secondary_host = nullptr;
  if (!g_line_marks_taken) return;
  for (int i = 0; i < kLinePoolCount; ++i) pool_reset(*kLinePools[i], g_line_marks[i]);
}

void line_fields_reset() {
  g_fields = LineFields{};
  for (MemPool& pool : field_pools) pool_release(pool);
  pool_release(args_pool);
  pool_release(secondary_host_pool);
  for (PoolMark& mark : g_line_marks) mark = PoolMark{};
  g_line_marks_taken = false;
}
