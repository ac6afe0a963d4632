// Bump allocation for names and records that live for the whole run, and
// the plain allocation that ends the run when memory runs out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

inline constexpr std::size_t kPoolBlockSize = 32768;

// Makes running out of memory in a C++ allocation (a string or a map that
// cannot grow) the same fatal error as in xalloc, not an abort.
void catch_memory_exhaustion();
// Never returns null: exhaustion is fatal ("Ran out of memory: cannot continue").
void* xalloc(std::size_t n);
void* xrealloc(void* block, std::size_t n);
// A copy of `text` from xalloc.
char* xstrdup(const char* text);
// Replaces the owned string *field by a copy of `value` (null clears it).
void set_owned_string(char** field, const char* value);

struct PoolBlock {
  char* block;
  PoolBlock* next;
};

struct MemPool {
  char* block_end = nullptr;
  char* carve_start = nullptr;  // most recent carve; null before the first
  char* carve_end = nullptr;    // next free byte
  PoolBlock* blocks = nullptr;
  PoolBlock* last_block = nullptr;
  uint16_t alignment = 1;
};

void pool_init(MemPool& pool, uint16_t alignment);
void* pool_carve(MemPool& pool, std::size_t n);
// Gives back the most recent carve, once.
void pool_undo(MemPool& pool);
// Where a pool stood, to give back everything carved after it at once.
struct PoolMark {
  PoolBlock* block = nullptr;
  char* carve_end = nullptr;
};
inline PoolMark pool_mark(const MemPool& pool) { return PoolMark{pool.last_block, pool.carve_end}; }
// Gives back every carve made since `mark`. When the pool has taken a fresh
// block since then, it goes on from the start of that newest block instead,
// and `mark` moves there: a pool reset after every line thus stops growing
// once its block holds the largest line.
inline void pool_reset(MemPool& pool, PoolMark& mark) {
  if (pool.last_block == nullptr) return;
  if (pool.last_block != mark.block) mark = PoolMark{pool.last_block, pool.last_block->block};
  pool.carve_start = mark.carve_end;
  pool.carve_end = mark.carve_end;
}
// A NUL-terminated copy of [text, text + length) carved from the pool.
// Inline, since the line's fields are copied this way: most fit the pool's
// current block and need no call.
inline char* pool_copy(MemPool& pool, const char* text, std::size_t length) {
  char* copy;
  if (pool.alignment == 1 && pool.carve_start != nullptr &&
      static_cast<std::size_t>(pool.block_end - pool.carve_end) > length) {
    copy = pool.carve_end;
    pool.carve_start = copy;
    pool.carve_end = copy + length + 1;
  } else {
    copy = static_cast<char*>(pool_carve(pool, length + 1));
  }
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}
// Gives back every block: the pool is empty again, with its alignment, and
// whatever was carved from it is gone.
void pool_release(MemPool& pool);

// The long-lived pools of the run, created by global_init.
extern MemPool entry_pool;
extern MemPool name_pool;
// The names of a cache file's items as the file gives them: the item tables
// keep them for the run. Unaligned, as strings need no more.
extern MemPool cache_name_pool;
// Releases them all, as before global_init (tests start each case from here).
void run_pools_reset();
