#include "base/mem_pool.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/diagnostics.h"

MemPool entry_pool;
MemPool name_pool;
MemPool cache_name_pool;

namespace {

[[noreturn]] void out_of_memory() { fatal_error("Ran out of memory: cannot continue"); }

// Kept back so that the fatal error, whose stream may still need a buffer,
// has some memory left to end with.
constexpr std::size_t kReserveSize = 256 * 1024;
void* reserve = nullptr;

void on_failed_allocation() {
  // A second failure on the way out ends in the default way, not here again.
  std::set_new_handler(nullptr);
  std::free(reserve);
  reserve = nullptr;
  out_of_memory();
}

}  // namespace

void catch_memory_exhaustion() {
  if (reserve == nullptr) reserve = std::malloc(kReserveSize);
  std::set_new_handler(on_failed_allocation);
}

void* xalloc(std::size_t n) {
  void* block = std::malloc(n == 0 ? 1 : n);
  if (block == nullptr) out_of_memory();
  return block;
}

void* xrealloc(void* block, std::size_t n) {
  void* grown = std::realloc(block, n == 0 ? 1 : n);
  if (grown == nullptr) out_of_memory();
  return grown;
}

char* xstrdup(const char* text) {
  std::size_t length = std::strlen(text);
  char* copy = static_cast<char*>(xalloc(length + 1));
  std::memcpy(copy, text, length + 1);
  return copy;
}

void set_owned_string(char** field, const char* value) {
  if (value == nullptr) {
    std::free(*field);
    *field = nullptr;
    return;
  }
  std::size_t length = std::strlen(value);
  // The value may point into the old string; copy through a fresh block.
  char* copy = static_cast<char*>(xalloc(length + 1));
  std::memcpy(copy, value, length + 1);
  std::free(*field);
  *field = copy;
}

void pool_init(MemPool& pool, uint16_t alignment) {
  pool = MemPool{};
  pool.alignment = alignment;
}

void* pool_carve(MemPool& pool, std::size_t n) {
  std::size_t rounded = ((n + pool.alignment - 1) / pool.alignment) * pool.alignment;
  char* start;
  if (pool.carve_start != nullptr && static_cast<std::size_t>(pool.block_end - pool.carve_end) >= rounded) {
    start = pool.carve_end;
  } else {
    // A request larger than a block gets a block of its own size.
    std::size_t size = rounded > kPoolBlockSize ? rounded : kPoolBlockSize;
    start = static_cast<char*>(xalloc(size));
    auto* node = static_cast<PoolBlock*>(xalloc(sizeof(PoolBlock)));
    *node = PoolBlock{start, nullptr};
    if (pool.last_block != nullptr)
      pool.last_block->next = node;
    else
      pool.blocks = node;
    pool.last_block = node;
    pool.block_end = start + size;
  }
  pool.carve_start = start;
  pool.carve_end = start + rounded;
  return start;
}

void pool_undo(MemPool& pool) { pool.carve_end = pool.carve_start; }

void pool_release(MemPool& pool) {
  for (PoolBlock* node = pool.blocks; node != nullptr;) {
    PoolBlock* next = node->next;
    std::free(node->block);
    std::free(node);
    node = next;
  }
  pool_init(pool, pool.alignment);
}

void run_pools_reset() {
  pool_release(entry_pool);
  pool_release(name_pool);
  pool_release(cache_name_pool);
}

